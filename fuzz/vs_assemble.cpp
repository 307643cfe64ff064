// The vs.1.1 assembler over arbitrary source, with and without the register-use rules, and each
// shader it accepts translated to GLSL as the device's CreateVertexShader does.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/vs_translate.h"
#include "platform/d3dx8/shader.h"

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
            d3d8::TranslateVertexShader(fuzz::kEveryInputDeclaration, static_cast<const DWORD*>(code->GetBufferPointer()), &program,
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
