// WAVE and MIDI files through the sound object's load, as the game loads its music and effects;
// a file that starts as MIDI is named as one. The mixer's MIDI synthesisers are switched off: they
// take a second to start for every file, and the loader's own MIDI reading runs without them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/sound.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        for (const char* name : {"SDL_MIXER_DISABLE_FLUIDSYNTH", "SDL_MIXER_DISABLE_TIMIDITY",
                                 "SDL_MIXER_DISABLE_NATIVEMIDI"})
            setenv(name, "1", 1);
        return true;
    }();
    (void)quiet;
    fuzz::StartAudio();
    const bool midi = size >= 4 && std::memcmp(data, "MThd", 4) == 0;
    const char* name = midi ? "sound.mid" : "sound.wav";
    if (!fuzz::WriteScratchFile(name, data, size)) return 0;
    SOUND sound;
    sound.Load(name);
    sound.Release();
    return 0;
}
