// Integer patterns from a file of arbitrary text, then every sequence played for a while.
#include <cstdint>

#include "effects/anim_pattern.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!fuzz::WriteScratchFile("pattern.txt", data, size)) return 0;
    PATTERN pattern;
    if (!pattern.Load("pattern.txt")) return 0;
    for (int n = -1; n <= pattern.m_nSequences && n < 64; ++n) {
        pattern.SetSequence(n);
        pattern.Play(0);
        for (int tick = 0; tick < 256; ++tick) pattern.Step();
        pattern.GetValue();
    }
    return 0;
}
