// The effect definitions over arbitrary text.
#include <cstdint>

#include "effects/anim_effect.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzz::Text(data, size);
    if (ParseAnimEffectData(text.c_str(), "fuzz")) {
        if (g_animEffectDataCount < 0 || g_animEffectDataCount > ANIM_EFFECT_DATA_MAX) __builtin_trap();
        volatile float sink = 0.0f;
        for (int i = 0; i < g_animEffectDataCount; ++i) {
            const ANIM_EFFECT_DATA& d = g_animEffectData[i];
            // Each value on its own: a wait may be INT_MAX, which no int sum can take.
            for (int f = 0; f < d.m_nFrames; ++f)
                sink = sink + d.m_pRect[f][3] + static_cast<float>(d.m_pnWait[f]) + static_cast<float>(d.m_pnOrder[f]);
        }
    }
    FreeAnimEffectData();
    return 0;
}
