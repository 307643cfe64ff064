// Handler tables indexed by a state or a type, written as {number, handler} rows that the build
// holds to their order: row i must name number i, so a renumbered state or type fails to compile
// instead of dispatching another handler.
#pragma once

#include <array>
#include <cstddef>

template <typename HANDLER>
struct HANDLER_ROW {
    int nNumber;
    HANDLER pfnHandler;
};

// The handlers of rows in their numbers' order, for a table of slots entries: the slots past the
// last row are empty. Evaluated by the compiler; a row out of place stops the build here.
template <std::size_t SLOTS, typename HANDLER, std::size_t ROWS>
consteval std::array<HANDLER, SLOTS> HandlerTable(const HANDLER_ROW<HANDLER> (&rows)[ROWS]) {
    static_assert(ROWS <= SLOTS, "more rows than the table has slots");
    std::array<HANDLER, SLOTS> table{};
    for (std::size_t i = 0; i < ROWS; ++i) {
        if (rows[i].nNumber != static_cast<int>(i)) throw "row i of a handler table must name number i";
        table[i] = rows[i].pfnHandler;
    }
    return table;
}
