// The combo table over arbitrary text, then attacks chained through it against a motion table
// with a motion for every number.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "game/combo_table.h"
#include "game/motion_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static COMBO_TABLE combo;
    combo = COMBO_TABLE{};
    const std::string text = fuzz::Text(data, size);
    if (!combo.Parse(text.c_str(), "fuzz")) return 0;
    MOTION_TABLE motion{};
    motion.m_nCount = MOTION_TABLE_SIZE;
    for (int i = 0; i < MOTION_TABLE_SIZE; ++i) motion.m_entries[i] = MOTION_ENTRY{0, 2, false, 1};
    for (int attack = 0; attack < COMBO_LIST_LENGTH + 2; ++attack) {
        combo.Step(motion);
        motion.Advance();
        combo.Reset(motion);
    }
    return 0;
}
