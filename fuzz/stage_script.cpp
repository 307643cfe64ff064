// The stage script run over arbitrary text, on a device, with everything it placed freed after.
#include <cstdint>

#include "effects/lake.h"
#include "fuzz/fuzz_support.h"
#include "game/cell_set.h"
#include "game/field_object.h"
#include "game/stage_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Device();
    // Files an earlier run wrote (AddCellDecCreate writes some) would make runs depend on each other.
    fuzz::ClearScratchFolder();
    if (!fuzz::WriteScratchFile("script.txt", data, size)) return 0;
    g_stageScript.Run("script.txt");
    g_fieldObjects.FreeAll();
    g_bumpWaves.FreeAll();
    for (int i = 0; i < CELL_SLOTS; ++i) {
        g_wallCells[i].Release();
        g_heightCells[i].Release();
    }
    ClearScriptFlags();
    fuzz::ForgetMessageBoxes();
    return 0;
}
