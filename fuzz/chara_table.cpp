// The character table over arbitrary text.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "game/chara_table.h"

// Parses the input as character-table text into one static table, and traps if the resulting count
// falls outside 0 to CHARA_TABLE_SIZE.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CHARA_TABLE table;
    const std::string text = fuzz::Text(data, size);
    ParseCharaTable(&table, text.c_str(), "fuzz");
    if (table.m_nCount < 0 || table.m_nCount > CHARA_TABLE_SIZE) __builtin_trap();
    return 0;
}
