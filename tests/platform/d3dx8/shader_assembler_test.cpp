/*
 * Checks the vertex shader assembler and its buffer object, then runs the shipped shader files
 * through assembly, translation to GLSL and execution on the GPU. The in-memory checks go through
 * Assemble, which calls D3DXAssembleShader and copies the code, constants and error text into an
 * Assembled value, releasing each buffer. ShaderFiles moves the current folder to the data
 * directory for each test and restores it afterwards, so the game's relative backslash paths
 * resolve. ShippedShaderLighting builds on it with one hidden GL 3.3 core context per suite, runs
 * one vertex through each translated shader and reads its outputs back by transform feedback.
 */
#include "platform/d3dx8/shader_assembler.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d8/shader_tokens.h"
#include "platform/d3d8/vs_translate.h"
#include "platform/d3dx8/buffer.h"
#include "platform/d3dx8/shader.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace {

using Tokens = std::vector<DWORD>;
using Vec4 = std::array<float, 4>;

// Assembles from memory; the tokens, or the error text when it fails.
struct Assembled {
    // Starts as E_FAIL, so a value never filled in reads as a failure.
    HRESULT hr = E_FAIL;
    Tokens tokens;
    // The constants buffer, kept apart from the code; in the first test one def fills five DWORDs
    // of it.
    Tokens constants;
    std::string errors;
};

// Copies the buffer's whole DWORDs and releases it, so this call uses up the buffer; a null
// buffer, such as a failed assembly leaves, gives an empty vector.
Tokens TokensOf(ID3DXBuffer* buffer) {
    Tokens out;
    if (!buffer) return out;
    const auto* p = static_cast<const DWORD*>(buffer->GetBufferPointer());
    out.assign(p, p + buffer->GetBufferSize() / sizeof(DWORD));
    buffer->Release();
    return out;
}

Assembled Assemble(const std::string& source) {
    Assembled a;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* constants = nullptr;
    ID3DXBuffer* errors = nullptr;
    a.hr = D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, &constants, &code, &errors);
    a.tokens = TokensOf(code);
    a.constants = TokensOf(constants);
    if (errors) {
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        // The error text must end with a NUL inside the reported size, because it is then read as
        // a C string.
        EXPECT_EQ(text[errors->GetBufferSize() - 1], '\0');
        a.errors = text;
        errors->Release();
    }
    return a;
}

// Covers def, a matrix op, negation with a swizzle and a write mask, relative addressing through
// a0, and output registers; ';' and '//' both start comments that leave no tokens.
TEST(ShaderAssembler, WritesTheDirect3DTokensOfEachStatement) {
    const Assembled a = Assemble(
        "vs.1.1\n"
        "def c20, 1.0, 0.5, -2.0, 0\n"
        "m4x4 oPos, v0, c0          ; position\n"
        "mov r0.xz, -v3.yzxw        // negated, swizzled\n"
        "mov a0.x, r0.y\n"
        "mad r1, r0.x, c[a0.x + 5], r0\n"
        "dp3 oD0.w, r1, c13\n"
        "mov oT3.xy, v7\n");
    ASSERT_EQ(a.hr, S_OK) << a.errors;
    const Tokens expected = {
        0xFFFE0101,                                                             // vs.1.1
        0x00000051, 0xA00F0014, 0x3F800000, 0x3F000000, 0xC0000000, 0x00000000,  // def c20
        0x00000014, 0xC00F0000, 0x90E40000, 0xA0E40000,                         // m4x4 oPos, v0, c0
        0x00000001, 0x80050000, 0x91C90003,                                     // mov r0.xz, -v3.yzxw
        0x00000001, 0xB0010000, 0x80550000,                                     // mov a0.x, r0.y
        0x00000004, 0x800F0001, 0x80000000, 0xA0E42005, 0x80E40000,             // mad with c[a0.x + 5]
        0x00000008, 0xD0080000, 0x80E40001, 0xA0E4000D,                         // dp3 oD0.w, r1, c13
        0x00000001, 0xE0030003, 0x90E40007,                                     // mov oT3.xy, v7
        0x0000FFFF,
    };
    EXPECT_EQ(a.tokens, expected);
    // The def also appears in the constants buffer, with the same four values as in the code
    // stream.
    const Tokens constants = {0x82000014, 0x3F800000, 0x3F000000, 0xC0000000, 0x00000000};
    EXPECT_EQ(a.constants, constants);
}

struct OpcodeCase {
    const char* line;
    DWORD opcode;
    size_t tokens;  // instruction and parameters
};

TEST(ShaderAssembler, KnowsEveryVertexInstruction) {
    const OpcodeCase cases[] = {
        {"mov r1, r0", 1, 3},          {"add r1, r0, c12", 2, 4},     {"sub r1, r0, v0", 3, 4},
        {"mad r1, r0, c12.y, v0", 4, 5}, {"mul r1.xyz, r0, r0.w", 5, 4}, {"rcp r1.w, r0.w", 6, 3},
        {"rsq r1.w, r0.w", 7, 3},      {"dp3 r1.x, r0, c13", 8, 4},   {"dp4 r1.y, r0, c13", 9, 4},
        {"min r1, r0, c12.x", 10, 4},  {"max r1.x, r0.x, c12.x", 11, 4}, {"slt r1, r0, v0", 12, 4},
        {"sge r1, r0, v0", 13, 4},     {"exp r1, r0.w", 14, 3},       {"log r1, r0.w", 15, 3},
        {"lit r1, r0", 16, 3},         {"dst r1, r0, v0", 17, 4},     {"frc r1.xy, r0", 19, 3},
        {"m4x4 r1, v0, c0", 20, 4},    {"m4x3 r1.xyz, v0, c4", 21, 4}, {"m3x4 r1, v3, c4", 22, 4},
        {"m3x3 r1.xyz, v3, c8", 23, 4}, {"m3x2 r1.xy, v3, c8", 24, 4}, {"expp r1, r0.w", 78, 3},
        {"logp r1, r0.w", 79, 3},      {"nop", 0, 1},
    };
    for (const OpcodeCase& c : cases) {
        // Each line is wrapped so that r0 is written before it is read and oPos gets written. The
        // wrapper adds 1 version token, 3 and 3 mov tokens and 1 end token, hence 1 + 3 + c.tokens
        // + 3 + 1, with the tested opcode at index 4.
        const Assembled a = Assemble(std::string("vs.1.1\nmov r0, v0\n") + c.line + "\nmov oPos, r0\n");
        ASSERT_EQ(a.hr, S_OK) << c.line << "\n" << a.errors;
        ASSERT_EQ(a.tokens.size(), 1 + 3 + c.tokens + 3 + 1) << c.line;
        EXPECT_EQ(a.tokens[4], c.opcode) << c.line;
    }
}

TEST(ShaderAssembler, ReadsCaseCommentsAndLineEndingsLikeTheOriginal) {
    // A byte order mark, CRLF endings, upper and mixed case, a block comment spanning lines, and
    // the number forms .5, 1. and 2f are all accepted.
    const Assembled a = Assemble(
        "\xEF\xBB\xBF; leading comment\r\n"
        "VS.1.1\r\n"
        "/* a block\r\n   over lines */ MOV oPos, V0.x   ; trailing\r\n"
        "Mov OD1.RGB, v0.ZW\r\n"
        "DEF c1, .5, 1., -0.25, 2f\r\n");
    ASSERT_EQ(a.hr, S_OK) << a.errors;
    const Tokens expected = {0xFFFE0101, 1,          0xC00F0000, 0x90000000, 1,          0xD0070001, 0x90FE0000,
                             0x51,       0xA00F0001, 0x3F000000, 0x3F800000, 0xBE800000, 0x40000000, 0xFFFF};
    EXPECT_EQ(a.tokens, expected);
    // Only the size of the constants is checked here: one def, five DWORDs.
    EXPECT_EQ(a.constants.size(), 5u);
}

struct ErrorCase {
    // Matched as a substring, so the message may carry more text around it.
    const char* source;
    const char* expected;  // a part of the message, with the line
};

TEST(ShaderAssembler, NamesTheLineOfEachFault) {
    const ErrorCase cases[] = {
        {"", "memory(1): error: empty shader"},
        {"mov oPos, v0\n", "memory(1): error: the shader must begin with vs.1.1"},
        {"vs.1.1\n\nfoo r0, v0\n", "memory(3): error: unknown instruction 'foo'"},
        {"vs.1.1\n; c\n\nmov oPos, v16\n", "memory(4): error: input register 'v16' out of range"},
        {"vs.1.1\nmov oPos, c96\n", "memory(2): error: constant register 'c96' out of range"},
        {"vs.1.1\nmov oPos, c[a0.x + 96]\n", "memory(2): error: constant register"},
        {"vs.1.1\nmov r12, v0\n", "memory(2): error: temporary register 'r12' out of range"},
        {"vs.1.1\nmad oPos, v0, c1, c2\n", "memory(2): error: only one constant register"},
        {"vs.1.1\nadd oPos, v0, v1\n", "memory(2): error: only one input register"},
        {"vs.1.1\nmov oPos, r3\n", "memory(2): error: r3 is read before it is written"},
        {"vs.1.1\nmov v0, c0\n", "memory(2): error: register 'v0' cannot be written"},
        {"vs.1.1\nmov oPos, oD0\n", "memory(2): error: register 'oD0' cannot be read"},
        {"vs.1.1\nmov oPos.yx, v0\n", "memory(2): error: bad write mask '.yx'"},
        {"vs.1.1\nmov oPos, v0.xq\n", "memory(2): error: bad swizzle '.xq'"},
        {"vs.1.1\nadd oPos, v0\n", "memory(2): error: add takes 3 operands, not 2"},
        {"vs.1.1\nmov a0, v0\n", "memory(2): error: a0 must be written as a0.x"},
        {"vs.1.1\nadd a0.x, v0, c0\n", "memory(2): error: a0 can only be written by mov"},
        {"vs.1.1\nm4x3 oPos, v0, c0\nm3x2 r0.xyz, v0, c0\n", "memory(3): error: m3x2 cannot write '.xyz'"},
        {"vs.1.1\nm4x4 oPos, v0, c93\n", "memory(2): error: matrix rows of 'c93' run past the last register"},
        {"vs.1.1\ndef c1, 1.0, zero, 0, 0\n", "memory(2): error: bad value 'zero' in def"},
        {"vs.1.1\ndef r1, 1, 0, 0, 0\n", "memory(2): error: def needs a constant register"},
        {"vs.1.1\nvs.1.1\n", "memory(2): error: a second version statement"},
        {"vs.1.0\nmov a0.x, v0\n", "memory(2): error: a0 needs vs.1.1"},
        {"vs.1.1\nmov oPos, -v0\nmov -r0, v0\n", "memory(3): error: a destination cannot be negated"},
        {"vs.1.1\nmov oD0, v0\n", "memory(2): error: oPos is never written"},
        {"vs.1.1\nmov oPos, v0,\n", "memory(2): error: empty operand"},
        // The source's bytes are quoted escaped: a terminal shows them and acts on none.
        {"vs.1.1\nmov oPos, \x1B]0;title\x07\n", "memory(2): error: unknown register '\\x1B]0'\n"},
        {"vs.1.1\n\x1B[2J\xC4 r0, v0\n", "memory(2): error: unknown instruction '\\x1B[2j\\xC4'\n"},
    };
    for (const ErrorCase& c : cases) {
        const Assembled a = Assemble(c.source);
        // Every fault gives D3DXERR_INVALIDDATA and no tokens at all.
        EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA) << c.source;
        EXPECT_TRUE(a.tokens.empty()) << c.source;
        EXPECT_NE(a.errors.find(c.expected), std::string::npos) << c.source << "\n got: " << a.errors;
    }
}

TEST(ShaderAssembler, CountsMatrixInstructionsByTheirSlots) {
    std::string source = "vs.1.1\n";
    for (int i = 0; i < 32; ++i) source += "m4x4 oPos, v0, c0\n";
    EXPECT_EQ(Assemble(source).hr, S_OK);
    source += "m3x2 r0.xy, v0, c0\n";
    const Assembled a = Assemble(source);
    EXPECT_EQ(a.hr, D3DXERR_INVALIDDATA);
    // The whole error text is that one line, ending in a newline.
    EXPECT_EQ(a.errors, "memory(34): error: more than 128 instruction slots\n");
}

TEST(ShaderAssembler, ReportsEveryFaultyLineAndHandsBackNoCode) {
    const std::string source = "vs.1.1\nmov oPos, v0\nbogus r0\nmov oD0, v0\nmov r99, v0\n";
    // Preset to non-null, so the check sees the failure write null.
    ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
    ID3DXBuffer* errors = nullptr;
    EXPECT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, nullptr, &code, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    const std::string text = static_cast<const char*>(errors->GetBufferPointer());
    errors->Release();
    EXPECT_EQ(text,
              "memory(3): error: unknown instruction 'bogus'\n"
              "memory(5): error: temporary register 'r99' out of range\n");
    // Without an error buffer the failure is still reported.
    EXPECT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), 0, nullptr, nullptr, nullptr),
              D3DXERR_INVALIDDATA);
}

TEST(ShaderAssembler, SkipValidationLetsRuleBreakingCodeThrough) {
    const std::string source = "vs.1.1\nmad oD0, v0, c1, c2\n";
    ID3DXBuffer* code = nullptr;
    // D3DXASM_SKIPVALIDATION lets through the two constant registers that the error table refuses;
    // the 7 tokens are the version, the mad with four operands, and the end.
    EXPECT_EQ(D3DXAssembleShader(source.data(), static_cast<UINT>(source.size()), D3DXASM_SKIPVALIDATION, nullptr,
                                 &code, nullptr),
              S_OK);
    EXPECT_EQ(TokensOf(code).size(), 7u);
}

TEST(ShaderBuffer, CountsReferencesAndHoldsItsBytes) {
    ID3DXBuffer* buffer = nullptr;
    ASSERT_EQ(D3DXCreateBuffer(12, &buffer), S_OK);
    EXPECT_EQ(buffer->GetBufferSize(), 12u);
    const auto* bytes = static_cast<const unsigned char*>(buffer->GetBufferPointer());
    // A new buffer's bytes read as zero.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(bytes[i], 0);
    void* same = nullptr;
    ASSERT_EQ(buffer->QueryInterface(IID_ID3DXBuffer, &same), S_OK);
    EXPECT_EQ(same, buffer);
    // The successful QueryInterface counted a reference, so AddRef returns 3: one from creation,
    // one from the query and one from AddRef.
    EXPECT_EQ(buffer->AddRef(), 3u);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(buffer->QueryInterface(GUID_NULL, &other), E_NOINTERFACE);
    // A failed QueryInterface writes null to its out pointer.
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(D3DXCreateBuffer(4, nullptr), E_INVALIDARG);

    ID3DXBuffer* empty = d3dx8::CreateBuffer(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    // An empty buffer still has a non-null pointer, with size 0.
    EXPECT_NE(empty->GetBufferPointer(), nullptr);
    EXPECT_EQ(empty->GetBufferSize(), 0u);
    empty->Release();
}

// Runs with the current folder at the shipped data, as the game does.
class ShaderFiles : public testing::Test {
protected:
    void SetUp() override {
        // The old folder is saved and TearDown restores it, so the change does not carry over to
        // later tests.
        saved_ = std::filesystem::current_path();
        // VARNELD_SOURCE_DIR is a compile-time string, and the shipped shaders sit under its data
        // folder.
        std::filesystem::current_path(std::string(VARNELD_SOURCE_DIR) + "/data");
    }
    void TearDown() override { std::filesystem::current_path(saved_); }

    // errors is written only when the assembler hands back messages, so callers pass an empty
    // string; the result must be S_OK, and the tokens come back with the code buffer released.
    static Tokens AssembleFile(const char* name, std::string* errors) {
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* messages = nullptr;
        const HRESULT hr = D3DXAssembleShaderFromFileA(name, 0, nullptr, &code, &messages);
        if (messages) {
            *errors = static_cast<const char*>(messages->GetBufferPointer());
            messages->Release();
        }
        EXPECT_EQ(hr, S_OK) << name;
        return TokensOf(code);
    }

    std::filesystem::path saved_;
};

// Backslash paths as the game names them; FileNamesGoThroughTheMapping shows they resolve even
// when written in another case.
const char* const kShaderFiles[] = {"vsh\\edge.vsh",       "vsh\\diffuse.vsh",  "vsh\\specular.vsh",
                                    "vsh\\normal.vsh",     "vsh\\texspec.vsh",  "vsh\\hemisphere.vsh",
                                    "vsh\\hemi_amb.vsh",   "vsh\\hemi_spec.vsh", "vsh\\soft.vsh"};

// The game's declaration: position v0, normal v3, texture coordinates v7 from stream 0.
const DWORD kMeshDecl[] = {0x20000000, 0x40020000, 0x40020003, 0x40010007, 0xFFFFFFFF};

TEST_F(ShaderFiles, EachShippedShaderAssemblesAndTranslates) {
    for (const char* name : kShaderFiles) {
        std::string errors;
        const Tokens tokens = AssembleFile(name, &errors);
        EXPECT_EQ(errors, "") << name;
        ASSERT_GE(tokens.size(), 2u) << name;
        EXPECT_EQ(tokens.front(), 0xFFFE0101u) << name;
        EXPECT_EQ(tokens.back(), 0x0000FFFFu) << name;
        d3d8::VertexShaderProgram program;
        std::string error;
        // Translated against kMeshDecl, with the token count given as a bound. Every shader must
        // write position and diffuse and use no more than the 21 constants that Light uploads.
        EXPECT_TRUE(d3d8::TranslateVertexShader(kMeshDecl, tokens.data(), &program, &error, tokens.size()))
            << name << ": " << error;
        EXPECT_TRUE(program.outputs & d3d8::OutputMask(d3d8::OutputBit::Position)) << name;
        EXPECT_TRUE(program.outputs & d3d8::OutputMask(d3d8::OutputBit::Diffuse)) << name;
        EXPECT_LE(program.constantsUsed, 21) << name;
    }
}

TEST_F(ShaderFiles, FileNamesGoThroughTheMapping) {
    std::string errors;
    // The name differs from vsh\\diffuse.vsh only in case and still loads.
    EXPECT_FALSE(AssembleFile("VSH\\Diffuse.VSH", &errors).empty());

    ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
    ID3DXBuffer* messages = nullptr;
    // A missing file fails with E_FAIL, not D3DXERR_INVALIDDATA, and the message names the file
    // without a line number.
    EXPECT_EQ(D3DXAssembleShaderFromFileA("vsh\\missing.vsh", 0, nullptr, &code, &messages), E_FAIL);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(messages->GetBufferPointer())),
              "vsh\\missing.vsh: error: cannot be opened (No such file or directory)\n");
    messages->Release();
    // win32_LoadProblem keeps the same reason, without the file name.
    EXPECT_STREQ(win32_LoadProblem("vsh\\missing.vsh"), "cannot be opened (No such file or directory)");
}

TEST_F(ShaderFiles, ErrorsInAFileNameTheFileAndLine) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "varneld_h9_vsh";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "broken.vsh") << "vs.1.1\r\nm4x4 oPos, v0, c0\r\nlit r1, r2\r\n";
    const std::string name = (dir / "broken.vsh").string();
    ID3DXBuffer* messages = nullptr;
    ID3DXBuffer* code = nullptr;
    EXPECT_EQ(D3DXAssembleShaderFromFileA(name.c_str(), 0, nullptr, &code, &messages), D3DXERR_INVALIDDATA);
    ASSERT_NE(messages, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(messages->GetBufferPointer())),
              name + "(3): error: r2 is read before it is written\n");
    messages->Release();
    // The reason left for the caller's line, which names the file itself.
    EXPECT_STREQ(win32_LoadProblem(name.c_str()), "line 3: r2 is read before it is written");
    std::filesystem::remove_all(dir);
}

// The shipped shaders on a GL 3.3 core context: one vertex, outputs read back through transform
// feedback, with the constants the engine sets for an unrotated object at the origin.
class ShippedShaderLighting : public ShaderFiles {
protected:
    static void SetUpTestSuite() {
        // Runs once for the suite. When video, the window or the context cannot be made, context_
        // stays null and each test's SetUp fails with SDL's error.
        if (!win32::EnsureVideo()) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("vsh", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    static void TearDownTestSuite() {
        // The statics are nulled so that a later run of the suite starts afresh.
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        context_ = nullptr;
        window_ = nullptr;
    }
    void SetUp() override {
        ShaderFiles::SetUp();
        ASSERT_NE(context_, nullptr) << "no GL 3.3 core context: " << SDL_GetError();
        // Made current for each test, because the GL calls in Light need a current context.
        ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0);
    }

    struct Outputs {
        // The five vec4 outputs, in the order of the feedback varyings and of the buffer read
        // back.
        Vec4 pos, d0, d1, t0, t1;
    };

    // Assembles, translates, compiles and runs the file on a vertex at the origin with normal n.
    Outputs Light(const char* file, const Vec4& n) {
        Outputs result{};
        std::string errors;
        const Tokens tokens = AssembleFile(file, &errors);
        d3d8::VertexShaderProgram program;
        std::string error;
        // A failed assembly shows up as empty tokens; its messages and the translation error both
        // go into the failure.
        if (tokens.empty() || !d3d8::TranslateVertexShader(kMeshDecl, tokens.data(), &program, &error)) {
            ADD_FAILURE() << file << ": " << errors << error;
            return result;
        }
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        const char* text = program.glsl.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        // On a compile failure the GLSL log is reported and zeroed outputs are returned, so the
        // caller's checks fail as well.
        if (!ok) {
            char log[4096] = {};
            glGetShaderInfoLog(shader, sizeof log, nullptr, log);
            ADD_FAILURE() << file << ": " << log;
            glDeleteShader(shader);
            return result;
        }
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, shader);
        // Names of outputs in the translated GLSL. They must be registered before linking, and
        // interleaved they fill 5 × 4 = 20 floats, the size of the feedback buffer and of out.
        const char* varyings[] = {"gl_Position", "vs_oD0", "vs_oD1", "vs_oT0", "vs_oT1"};
        glTransformFeedbackVaryings(prog, 5, varyings, GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(prog);
        GLint linked = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked) << file;
        glUseProgram(prog);

        // Identity world and view; light straight up; the eye 10 units toward -z, and a clip w of
        // z + 1, whose row is the view axis the shaders take the eye's direction from.
        float c[21][4] = {};
        // c0-c3, c4-c7 and c8-c11 start as identity; c[3][2] = 1 makes row 3 (0, 0, 1, 1), so the
        // origin vertex (0, 0, 0, 1) gets w = 0 + 1 = 1.
        for (int i = 0; i < 4; ++i) c[i][i] = c[4 + i][i] = c[8 + i][i] = 1;
        c[3][2] = 1;
        // These fill c12 to c20 in order; c15, (1, 0.5, 0.25, 0.75), is the colour the lit checks
        // expect, and its 0.75 is the alpha every shader passes through.
        const Vec4 rows[] = {{0, 0.5f, 1, 2}, {0, 1, 0, 0},       {0, 0, -10, 1},     {1, 0.5f, 0.25f, 0.75f},
                             {1, 1, 1, 1},    {0.8f, 0.8f, 0.8f, 1}, {1, 1, 1, 1}, {0.8f, 0.8f, 0.8f, 1}, {0, 1, 0, 0}};
        for (int i = 0; i < 9; ++i) std::memcpy(c[12 + i], rows[i].data(), sizeof(Vec4));
        // All 21 registers go to the uniform array c in one call.
        glUniform4fv(glGetUniformLocation(prog, "c"), 21, &c[0][0]);

        GLuint vao = 0, feedback = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        // With no attribute arrays enabled, these fixed values feed the one drawn vertex at
        // registers 0, 3 and 7, the registers kMeshDecl names.
        glVertexAttrib4f(0, 0, 0, 0, 1);
        glVertexAttrib4f(3, n[0], n[1], n[2], 1);
        glVertexAttrib4f(7, 0.25f, 0.75f, 0, 1);
        glGenBuffers(1, &feedback);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof(float) * 20, nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
        // Discarding rasterization runs only the vertex stage; the outputs reach the buffer
        // through transform feedback and nothing is drawn.
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 1);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        float out[20] = {};
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof out, out);
        // Any GL error raised during the whole run fails the test.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        Vec4* fields[] = {&result.pos, &result.d0, &result.d1, &result.t0, &result.t1};
        for (int i = 0; i < 5; ++i) std::memcpy(fields[i]->data(), out + 4 * i, sizeof(Vec4));
        glDeleteBuffers(1, &feedback);
        glDeleteVertexArrays(1, &vao);
        glUseProgram(0);
        glDeleteProgram(prog);
        glDeleteShader(shader);
        return result;
    }

    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
};

void ExpectColour(const Vec4& actual, const Vec4& expected, const std::string& what) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " component " << i;
}
// The sum of red, green and blue; alpha is left out.
float Brightness(const Vec4& v) { return v[0] + v[1] + v[2]; }

const Vec4 kUp = {0, 1, 0, 0};
const Vec4 kDown = {0, -1, 0, 0};
const Vec4 kToEye = {0, 0, -1, 0};
// (0, 1, -1) normalised: the bisector of the upward light and the direction toward the eye.
const Vec4 kHalfway = {0, 0.70710678f, -0.70710678f, 0};  // between the light and the eye

TEST_F(ShippedShaderLighting, EveryShaderPassesPositionTextureAndMaterialAlpha) {
    for (const char* file : kShaderFiles) {
        const Outputs out = Light(file, kUp);
        // The origin must land at (0, 0, 0, 1), and the texture coordinates set on register 7 must
        // come out unchanged.
        ExpectColour(out.pos, {0, 0, 0, 1}, std::string(file) + " oPos");
        ExpectColour(out.t0, {0.25f, 0.75f, 0, 1}, std::string(file) + " oT0");
        EXPECT_NEAR(out.d0[3], 0.75f, 1e-6f) << file;
    }
}

TEST_F(ShippedShaderLighting, DiffuseAndHemisphereGiveHandComputedColours) {
    // A lit face: 0.8 of the light over 0.2 ambient; the dark side keeps the ambient.
    ExpectColour(Light("vsh\\diffuse.vsh", kUp).d0, {1, 0.5f, 0.25f, 0.75f}, "diffuse lit");
    // The dark side is 0.2 × (1, 0.5, 0.25) = (0.2, 0.1, 0.05), with the alpha unchanged.
    ExpectColour(Light("vsh\\diffuse.vsh", kDown).d0, {0.2f, 0.1f, 0.05f, 0.75f}, "diffuse dark");
    // The sky above, the 0.2 ground below, half way at the side.
    ExpectColour(Light("vsh\\hemisphere.vsh", kUp).d0, {1, 0.5f, 0.25f, 0.75f}, "hemisphere sky");
    ExpectColour(Light("vsh\\hemisphere.vsh", kDown).d0, {0.2f, 0.1f, 0.05f, 0.75f}, "hemisphere ground");
    // A sideways normal gets (1 + 0.2) / 2 = 0.6 of the material: (0.6, 0.3, 0.15).
    ExpectColour(Light("vsh\\hemisphere.vsh", kToEye).d0, {0.6f, 0.3f, 0.15f, 0.75f}, "hemisphere side");
    // Wrapped light: full facing the light, nothing straight away from it.
    ExpectColour(Light("vsh\\normal.vsh", kUp).d0, {1, 0.5f, 0.25f, 0.75f}, "normal lit");
    ExpectColour(Light("vsh\\normal.vsh", kDown).d0, {0, 0, 0, 0.75f}, "normal dark");
}

TEST_F(ShippedShaderLighting, LightFacingSideIsBrighterThanTheFarSide) {
    for (const char* file : {"vsh\\diffuse.vsh", "vsh\\specular.vsh", "vsh\\normal.vsh", "vsh\\texspec.vsh",
                             "vsh\\hemisphere.vsh", "vsh\\hemi_amb.vsh", "vsh\\hemi_spec.vsh"})
        EXPECT_GT(Brightness(Light(file, kUp).d0), Brightness(Light(file, kDown).d0) + 0.3f) << file;
}

TEST_F(ShippedShaderLighting, HighlightsPeakHalfwayBetweenLightAndEye) {
    for (const char* file : {"vsh\\specular.vsh", "vsh\\hemi_spec.vsh"}) {
        const Outputs peak = Light(file, kHalfway);
        ExpectColour(peak.d1, {1, 1, 1, 1}, std::string(file) + " peak");
        // Facing the light alone, the highlight totals under 0.1; facing away, it is exactly zero.
        EXPECT_LT(Brightness(Light(file, kUp).d1), 0.1f) << file;
        EXPECT_EQ(Brightness(Light(file, kDown).d1), 0.0f) << file;
    }
    // The metal ramp is looked up by (n.h)^8 in u.
    EXPECT_NEAR(Light("vsh\\texspec.vsh", kHalfway).t1[0], 1.0f, 1e-4f);
    // With n = kUp, n.h = 0.7071, and 0.7071^8 = 0.5^4 = 0.0625.
    EXPECT_NEAR(Light("vsh\\texspec.vsh", kUp).t1[0], 0.0625f, 1e-4f);
}

TEST_F(ShippedShaderLighting, RampShadersLookUpByTheWrappedLight) {
    EXPECT_NEAR(Light("vsh\\soft.vsh", kUp).t1[0], 1.0f, 1e-5f);
    EXPECT_NEAR(Light("vsh\\soft.vsh", kDown).t1[0], 0.0f, 1e-5f);
    // A sideways normal lands half way along the ramp, at 0.5, between the lit end 1 and the dark
    // end 0.
    EXPECT_NEAR(Light("vsh\\soft.vsh", kToEye).t1[0], 0.5f, 1e-5f);
    // soft.vsh's diffuse output holds the full material even when facing away from the light.
    ExpectColour(Light("vsh\\soft.vsh", kDown).d0, {1, 0.5f, 0.25f, 0.75f}, "soft keeps the material");
    // normal.vsh puts its own lookup in the second component of t1.
    EXPECT_NEAR(Light("vsh\\normal.vsh", kUp).t1[1], 1.0f, 1e-5f);
}

TEST_F(ShippedShaderLighting, EdgeShaderLightsOnlyTheOutline) {
    // A normal facing the eye gives black RGB, and one at right angles to the view gives the full
    // material; alpha stays 0.75 either way.
    ExpectColour(Light("vsh\\edge.vsh", kToEye).d0, {0, 0, 0, 0.75f}, "edge facing the eye");
    ExpectColour(Light("vsh\\edge.vsh", kUp).d0, {1, 0.5f, 0.25f, 0.75f}, "edge at the outline");
}

}  // namespace
