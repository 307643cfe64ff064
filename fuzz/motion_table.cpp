// The motion table over arbitrary text, then every motion it holds played to its end.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "game/motion_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MOTION_TABLE table{};
    const std::string text = fuzz::Text(data, size);
    if (!table.Parse(text.c_str(), "fuzz")) return 0;
    for (int i = -1; i <= table.GetCount(); ++i) {
        if (!table.Set(i)) continue;
        // A loop never ends; a bounded number of frames covers its wrap.
        for (int frame = 0; frame < 512 && table.Advance(); ++frame) {
            table.AtEnd();
            table.IsHitActive();
        }
    }
    table.SetFrame(-1);
    table.SetFrame(1 << 30);
    return 0;
}
