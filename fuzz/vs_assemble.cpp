// The vs.1.1 assembler over arbitrary source, with and without the register-use rules, and each
// shader it accepts translated to GLSL as the device's CreateVertexShader does.
#include <cstdint>
#include <string>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/vs_translate.h"
#include "platform/d3dx8/shader.h"

namespace {

// Every input register loaded from one stream, the shipped shaders' layout and more.
const DWORD kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),   D3DVSD_REG(1, D3DVSDT_FLOAT3),  D3DVSD_REG(2, D3DVSDT_FLOAT2),
    D3DVSD_REG(3, D3DVSDT_D3DCOLOR), D3DVSD_REG(4, D3DVSDT_FLOAT4),  D3DVSD_REG(5, D3DVSDT_UBYTE4),
    D3DVSD_REG(6, D3DVSDT_SHORT2),   D3DVSD_REG(7, D3DVSDT_SHORT4),  D3DVSD_REG(8, D3DVSDT_FLOAT1),
    D3DVSD_END(),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (DWORD flags : {DWORD{0}, D3DXASM_SKIPVALIDATION}) {
        ID3DXBuffer* constants = nullptr;
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        const HRESULT hr = D3DXAssembleShader(data, static_cast<UINT>(size), flags, &constants, &code, &errors);
        if (SUCCEEDED(hr)) {
            if (!code || code->GetBufferSize() % 4 != 0) __builtin_trap();
            d3d8::VertexShaderProgram program;
            std::string error;
            d3d8::TranslateVertexShader(kDeclaration, static_cast<const DWORD*>(code->GetBufferPointer()), &program,
                                        &error, code->GetBufferSize() / 4);
        } else if (code) {
            __builtin_trap();
        }
        if (constants) constants->Release();
        if (code) code->Release();
        if (errors) errors->Release();
    }
    return 0;
}
