// Writes, for each vertex-shader source named, the input the translation target reads: the
// declaration's length, a declaration loading v0 to v8, and the assembled tokens.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/shader.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s out-folder source.vsh...\n", argv[0]);
        return 2;
    }
    // Stream 0 loading nine registers, each with its own type; with the end token it is 11 words.
    const DWORD declaration[] = {
        D3DVSD_STREAM(0),
        D3DVSD_REG(0, D3DVSDT_FLOAT3),   D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2),
        D3DVSD_REG(3, D3DVSDT_D3DCOLOR), D3DVSD_REG(4, D3DVSDT_FLOAT4), D3DVSD_REG(5, D3DVSDT_UBYTE4),
        D3DVSD_REG(6, D3DVSDT_SHORT2),   D3DVSD_REG(7, D3DVSDT_SHORT4), D3DVSD_REG(8, D3DVSDT_FLOAT1),
        D3DVSD_END(),
    };
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        ID3DXBuffer* code = nullptr;
        // A file that does not assemble is counted and skipped; the others are still written.
        if (FAILED(D3DXAssembleShaderFromFileA(argv[i], 0, nullptr, &code, nullptr)) || !code) {
            std::fprintf(stderr, "%s does not assemble\n", argv[i]);
            ++failures;
            continue;
        }
        std::string base = argv[i];
        // With no '/' in the path, find_last_of gives npos, and npos + 1 wraps to 0, so the whole
        // name is kept.
        base = base.substr(base.find_last_of('/') + 1);
        const std::string out = std::string(argv[1]) + "/" + base + ".tokens";
        std::FILE* file = std::fopen(out.c_str(), "wb");
        // The declaration's length in DWORDs, its end token included, is written first as a 4-byte
        // word.
        const DWORD length = sizeof declaration / sizeof declaration[0];
        bool ok = file && std::fwrite(&length, 4, 1, file) == 1 &&
                  std::fwrite(declaration, sizeof declaration, 1, file) == 1 &&
                  std::fwrite(code->GetBufferPointer(), code->GetBufferSize(), 1, file) == 1;
        // Buffered bytes can fail only at close, so a failing fclose also counts as not written.
        if (file && std::fclose(file) != 0) ok = false;
        if (!ok) {
            std::fprintf(stderr, "%s could not be written\n", out.c_str());
            ++failures;
        }
        code->Release();
    }
    // The exit code is 1 if any source failed, even though every other source was still processed.
    return failures ? 1 : 0;
}
