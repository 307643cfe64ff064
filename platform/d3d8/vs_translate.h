// Translation of a Direct3D 8 vertex declaration and vs.1.0/1.1 token stream into a GLSL 330 core
// vertex shader. Pure: no GL calls, so it runs (and is tested) without a context.
//
// The generated source, for the device to wire up:
//   inputs     `layout(location = N) in vec4 vN;` for each register the declaration loads; the
//              device binds attribute location N from `attributes` (stream, offset, type). A
//              D3DCOLOR attribute is to be bound with size GL_BGRA, GL_UNSIGNED_BYTE, normalised,
//              so the shader reads (R, G, B, A) from the bytes B, G, R, A. UBYTE4 and SHORT2/4 are
//              bound as unnormalised integers converted to float (glVertexAttribPointer,
//              normalized GL_FALSE). Registers the shader reads but the declaration does not load
//              read (0, 0, 0, 1).
//   constants  `uniform vec4 c[96];` (kConstantUniform); upload `constantsUsed` registers from 0.
//              Registers set by `def` read their literal values and ignore the uniform.
//   position   `gl_Position` is oPos as the shader left it: Direct3D clip space (z in [0, w],
//              y up). main() ends with `gl_Position = oPos;`; a device that needs another mapping
//              rewrites oPos in the linkage epilogue, which runs just before.
//   outputs    by default `out vec4 vs_oD0, vs_oD1;` `out vec4 vs_oT0` .. `vs_oT7`; `out float
//              vs_oFog, vs_oPts;` (names and count from VertexShaderLinkage), and gl_PointSize :=
//              oPts when oPts is written. Unwritten registers hold (0, 0, 0, 1) (oFog and oPts 0).
//              The colours oD0 and oD1 leave clamped to [0, 1]; the rest as the shader wrote them.
//              `outputs` tells which the shader writes (OutputBit).
//   registers  inside main() the registers are locals named as in the assembly (r0-r11, a0,
//              oPos, oD0, oD1, oT0-oT7, oFog, oPts; all vec4 but a0, an int), so a linkage
//              epilogue can read them, or rewrite oPos before it reaches gl_Position.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace d3d8 {

constexpr const char* kConstantUniform = "c";

// Bits of VertexShaderProgram::outputs.
enum class OutputBit : DWORD {
    Position = 1u << 0,
    Diffuse = 1u << 1,   // oD0
    Specular = 1u << 2,  // oD1
    Fog = 1u << 3,
    PointSize = 1u << 4,
    TexCoord0 = 1u << 8,  // oTn is TexCoord0 << n
};
constexpr DWORD OutputMask(OutputBit bit) { return static_cast<DWORD>(bit); }
constexpr DWORD TexCoordOutputMask(int n) { return static_cast<DWORD>(OutputBit::TexCoord0) << n; }

// One vertex register loaded from a stream.
struct VertexAttribute {
    DWORD reg = 0;     // vN, the GLSL attribute location
    DWORD stream = 0;
    DWORD offset = 0;  // bytes from the vertex's start in that stream
    DWORD type = 0;    // D3DVSDT_*
};

// Constants a declaration loads (D3DVSD_CONST) into c[reg] when the shader is set.
struct ConstantLoad {
    DWORD reg = 0;
    std::array<float, 4> value{};
};

struct VertexShaderProgram {
    std::string glsl;
    std::vector<VertexAttribute> attributes;
    std::array<DWORD, 16> streamSizes{};  // bytes a vertex takes in each stream, by the declaration
    std::vector<ConstantLoad> constantLoads;
    int constantsUsed = 0;  // c registers the program reads, counted from c0 (96 with a0 indexing)
    DWORD outputs = 0;      // OutputBit set
    DWORD version = 0;      // the function's version token
};

// How the program's outputs meet the device's fragment stage. An empty name leaves that output
// undeclared.
struct VertexShaderLinkage {
    std::string diffuse = "vs_oD0";
    std::string specular = "vs_oD1";
    std::string texCoord = "vs_oT";  // followed by the index
    int texCoordCount = 8;           // oT0 .. oT(count - 1) are passed on
    std::string fog = "vs_oFog";
    std::string pointSize = "vs_oPts";
    std::string colourQualifier;     // e.g. "flat " to match the fragment stage's inputs
    std::string declarations;        // global-scope text after the outputs
    std::string epilogue;            // statements at the end of main(), before gl_Position = oPos;
};

// Decodes the declaration (up to its end token) and the function (up to its end token) and writes
// the program. With function null (a fixed-function declaration) only the attributes are filled
// and glsl stays empty. False with a reason in *error for tokens it cannot accept: an unknown
// opcode or register, a register out of range, a stream or register given twice, a missing end.
// Reads at most maxTokens tokens of each array, so a damaged stream cannot run past its end.
bool TranslateVertexShader(const DWORD* declaration, const DWORD* function, VertexShaderProgram* out,
                           std::string* error, size_t maxTokens = 65536,
                           const VertexShaderLinkage* linkage = nullptr);

}  // namespace d3d8
