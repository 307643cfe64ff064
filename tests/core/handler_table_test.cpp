/*
 * Builds a five-slot dispatch array at compile time from rows of number and handler, and checks
 * that each handler sits at its number and unlisted slots stay null.
 */
#include <gtest/gtest.h>

#include "core/handler_table.h"

namespace {

using HANDLER = int (*)();
int First() { return 1; }
int Second() { return 2; }

constexpr HANDLER_ROW<HANDLER> ROWS[] = {{0, First}, {1, Second}, {2, First}};

}  // namespace

TEST(HandlerTable, EachRowsHandlerSitsAtItsNumberAndLaterSlotsAreEmpty) {
    constexpr std::array<HANDLER, 5> table = HandlerTable<5>(ROWS);
    EXPECT_EQ(table[0], &First);
    EXPECT_EQ(table[1], &Second);
    EXPECT_EQ(table[2], &First);
    EXPECT_EQ(table[3], nullptr);
    EXPECT_EQ(table[4], nullptr);
}
