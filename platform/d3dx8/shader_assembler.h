// The vs.1.0/1.1 assembler behind D3DXAssembleShader: source text to Direct3D 8 shader tokens.
// Internal to the platform; the game sees the face in platform/d3dx8/shader.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace d3dx8 {

struct AssembledShader {
    std::vector<DWORD> tokens;     // version token .. end token
    std::vector<DWORD> constants;  // a D3DVSD_CONST(reg, 1) token and four floats for each def
};

// Assembles source. Comments run from ';' or "//" to the end of the line, or between "/*" and
// "*/". False when anything is wrong, with one line "name(line): error: message\n" per faulty
// statement appended to *errors; out is then left empty.
bool AssembleVertexShader(std::string_view source, std::string_view name, DWORD flags, AssembledShader* out,
                          std::string* errors);

}  // namespace d3dx8
