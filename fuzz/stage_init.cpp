// A stage's start-up file (its script's name, the player's type, the enemies) over arbitrary text.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "game/stage_init.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    STAGE_INIT init{};
    const std::string text = fuzz::Text(data, size);
    if (ParseStageInit(&init, text.c_str(), "fuzz") &&
        std::memchr(init.m_szScript, '\0', sizeof init.m_szScript) == nullptr)
        __builtin_trap();
    return 0;
}
