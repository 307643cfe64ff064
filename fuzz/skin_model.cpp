// Hierarchical models from a .x file: frames, meshes with their bone weights and animation sets,
// then the model animated over its time line.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "graphics/skin_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Device();
    if (!fuzz::WriteScratchFile("model.x", data, size)) return 0;
    static SKIN_MODEL model;
    model.LoadModel("model.x");
    if (model.m_pdeHead) {
        const float times[] = {0.0f, 0.5f, 1.0f, 4800.0f, 1e9f};
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (float t : times) {
            model.SetModelTime(t);
            if (model.m_pdeHead->m_pframeRoot) model.ComputeCombinedMatrices(model.m_pdeHead->m_pframeRoot, &identity);
        }
    }
    model.DeleteAll();
    return 0;
}
