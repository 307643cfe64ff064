/*
 * Checks TranslateVertexShader in two ways. First it checks the declaration and function tokens:
 * their parsing into attributes, stream sizes and constant loads, the refusal of malformed input,
 * and the output and constant counts it reports. Then it compiles the generated GLSL on a hidden
 * GL 3.3 core context and runs it on one vertex. The token helpers below build programs; Program
 * wraps a body in the version and end tokens, and MustTranslate turns a translation failure into a
 * test failure. VertexShaderOnGl makes its context once per suite; Capture compiles, links with
 * transform feedback varyings, uploads constants, draws one point with rasterization off and reads
 * the outputs back.
 */
#include "platform/d3d8/vs_translate.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d8/shader_tokens.h"
#include "platform/win32/bridge.h"

namespace {

using namespace d3d8::shader;
using Vec4 = std::array<float, 4>;
using O = Opcode;

// Each component selector takes two bits with x lowest, so Swz(0,0,0,0) repeats x into all four
// and Swz(3,2,1,0) reverses the order to w,z,y,x; the result is shifted into the swizzle field.
constexpr DWORD Swz(DWORD x, DWORD y, DWORD z, DWORD w) {
    return (x | (y << 2) | (z << 4) | (w << 6)) << kSwizzleShift;
}
// The write mask defaults to all four components; a narrower mask such as kWriteMaskX leaves the
// other components of the destination as they were.
constexpr DWORD Dst(RegType type, DWORD n, DWORD mask = kWriteMaskAll) { return ParamToken(type, n) | mask; }
// The extra bits are ORed in as they are, which is how the cases add kSrcModNegate or
// kAddressModeRelative.
constexpr DWORD Src(RegType type, DWORD n, DWORD swizzle = kNoSwizzle, DWORD extra = 0) {
    return ParamToken(type, n) | swizzle | extra;
}
constexpr DWORD Op(Opcode op) { return static_cast<DWORD>(op); }
// Ready-made parameters for the registers most cases use: oD0 and oT0 with every component
// written, v0 and v1 read unswizzled.
constexpr DWORD kOD0 = ParamToken(RegType::AttrOut, 0) | kWriteMaskAll;
constexpr DWORD kOT0 = ParamToken(RegType::TexCrdOut, 0) | kWriteMaskAll;
constexpr DWORD kV0 = ParamToken(RegType::Input, 0) | kNoSwizzle;
constexpr DWORD kV1 = ParamToken(RegType::Input, 1) | kNoSwizzle;

// Def instructions and declaration constant tokens carry raw IEEE bit patterns, so a float is
// copied into a DWORD bit for bit; memcpy does this without type punning through pointers.
DWORD Bits(float f) {
    DWORD d;
    std::memcpy(&d, &f, sizeof d);
    return d;
}

// The game's declaration: position v0, normal v3, texture coordinates v7 from stream 0.
const std::vector<DWORD> kMeshDecl = {0x20000000, 0x40020000, 0x40020003, 0x40010007, 0xFFFFFFFF};
// v0 and v1 as four floats each.
const std::vector<DWORD> kTwoInputs = {VsdStream(0), VsdReg(0, 3), VsdReg(1, 3), kVsdEnd};

// The body is taken by value, so the caller's vector is left as it was while the copy gets the
// vs.1.1 version token in front and the end token behind.
std::vector<DWORD> Program(std::vector<DWORD> body) {
    body.insert(body.begin(), kVs11Version);
    body.push_back(kEndToken);
    return body;
}

// EXPECT rather than ASSERT keeps a failing case running with a default program, and the
// translator's error text is streamed into the failure message.
d3d8::VertexShaderProgram MustTranslate(const std::vector<DWORD>& decl, const std::vector<DWORD>& function) {
    d3d8::VertexShaderProgram program;
    std::string error;
    EXPECT_TRUE(d3d8::TranslateVertexShader(decl.data(), function.data(), &program, &error)) << error;
    return program;
}

TEST(VertexDeclaration, GivesEachRegisterItsStreamOffsetAndType) {
    d3d8::VertexShaderProgram program;
    std::string error;
    // A null function makes the translator parse the declaration alone, which is why the GLSL is
    // expected to stay empty.
    ASSERT_TRUE(d3d8::TranslateVertexShader(kMeshDecl.data(), nullptr, &program, &error)) << error;
    ASSERT_EQ(program.attributes.size(), 3u);
    // Rows are {register, stream, offset, type}. The offsets step 0, 12, 24 and the stream size is
    // 32, so the two type-2 registers take 12 bytes each and the type-1 register takes the last 8.
    const DWORD expected[3][4] = {{0, 0, 0, 2}, {3, 0, 12, 2}, {7, 0, 24, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(program.attributes[i].reg, expected[i][0]);
        EXPECT_EQ(program.attributes[i].stream, expected[i][1]);
        EXPECT_EQ(program.attributes[i].offset, expected[i][2]);
        EXPECT_EQ(program.attributes[i].type, expected[i][3]);
    }
    EXPECT_EQ(program.streamSizes[0], 32u);
    EXPECT_TRUE(program.glsl.empty());
}

// Stream 0 holds v0 (12 bytes), two skipped DWORDs (8 bytes), then v5 at offset 20; its size of 24
// shows type 4 takes 4 bytes. Stream 1 starts again at offset 0 with v2, and its size of 4 shows
// type 6 takes 4 bytes.
TEST(VertexDeclaration, SkipsDataAndLoadsConstantsAcrossStreams) {
    const float one = 1.0f, half = 0.5f;
    // VsdConst(40, 1) is followed by the four DWORDs of one register, loading c40 with (1, 0.5, 0,
    // 1); the plain 0 is the bit pattern of 0.0f.
    const std::vector<DWORD> decl = {VsdStream(0), VsdReg(0, 2), VsdSkip(2), VsdReg(5, 4),
                                     VsdStream(1), VsdReg(2, 6),
                                     VsdConst(40, 1), Bits(one), Bits(half), 0, Bits(one), kVsdEnd};
    d3d8::VertexShaderProgram program;
    std::string error;
    ASSERT_TRUE(d3d8::TranslateVertexShader(decl.data(), nullptr, &program, &error)) << error;
    ASSERT_EQ(program.attributes.size(), 3u);
    EXPECT_EQ(program.attributes[1].reg, 5u);
    EXPECT_EQ(program.attributes[1].offset, 20u);  // 12 bytes of position, 8 skipped
    EXPECT_EQ(program.attributes[2].stream, 1u);
    EXPECT_EQ(program.attributes[2].offset, 0u);
    EXPECT_EQ(program.streamSizes[0], 24u);
    EXPECT_EQ(program.streamSizes[1], 4u);
    // Constant tokens make no attribute, so the three attributes and the single constant load are
    // counted apart.
    ASSERT_EQ(program.constantLoads.size(), 1u);
    EXPECT_EQ(program.constantLoads[0].reg, 40u);
    EXPECT_EQ(program.constantLoads[0].value[1], 0.5f);
}

// Among the cases are a duplicated v0, v16 (registers stop at v15), type 9, a repeated stream, the
// tessellator token forms, and c94 with three registers, which would need c94 to c96.
TEST(VertexDeclaration, RejectsMalformedTokens) {
    const std::vector<std::vector<DWORD>> cases = {
        {VsdStream(0), VsdReg(0, 2)},                  // no end within the limit
        {VsdReg(0, 2), kVsdEnd},                       // data before a stream
        {VsdStream(0), VsdReg(0, 2), VsdReg(0, 2), kVsdEnd},
        {VsdStream(0), VsdReg(16, 2), kVsdEnd},
        {VsdStream(0), VsdReg(1, 9), kVsdEnd},
        {VsdStream(0), VsdStream(0), kVsdEnd},
        {VsdStream(0) | kVsdStreamTessBit, kVsdEnd},
        {VsdMakeTokenType(VsdToken::Tessellator), kVsdEnd},
        {VsdStream(0), VsdConst(94, 3), kVsdEnd},
        {VsdStream(0), VsdConst(0, 2), 0, 0, 0},       // constants run past the tokens
        {VsdStream(0), 0xC0000000u, kVsdEnd},           // token type 6
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        d3d8::VertexShaderProgram program;
        std::string error;
        // The fifth argument limits how many tokens are read, so a declaration without an end
        // token fails at the vector's end instead of reading past it.
        EXPECT_FALSE(d3d8::TranslateVertexShader(cases[i].data(), nullptr, &program, &error, cases[i].size()))
            << "case " << i;
        EXPECT_FALSE(error.empty()) << "case " << i;
    }
}

// The limits checked include r12, c96 and an m4x4 from c93 whose four rows would reach c96. They
// also include a0 written by add, an output read as a source, relative addressing on an input, an
// empty write mask and a token with its parameter bit cleared.
TEST(VertexShaderTranslation, RejectsMalformedFunctions) {
    const std::vector<std::vector<DWORD>> cases = {
        {0xFFFE0200, kEndToken},                                                  // vs.2.0
        {0xFFFF0101, kEndToken},                                                  // a pixel shader
        Program({0x42, kOD0, kV0}),                                               // unknown opcode
        {kVs11Version, Op(O::Mov), kOD0, kV0},                               // no end token
        Program({Op(O::Mov), Dst(RegType::Input, 0), kV0}),                  // writes an input
        Program({Op(O::Mov), Dst(RegType::Temp, 12), kV0}),                  // r12
        Program({Op(O::Mov), kOD0, Src(RegType::Const, 96)}),                // c96
        Program({Op(O::M4x4), kOD0, kV0, Src(RegType::Const, 93)}),          // rows past c95
        Program({Op(O::Add), Dst(RegType::Addr, 0, kWriteMaskX), kV0, kV0}), // a0 by add
        Program({Op(O::Mov), kOD0, Src(RegType::AttrOut, 0)}),               // reads an output
        Program({Op(O::Mov), kOD0, Src(RegType::Input, 0, kNoSwizzle, kAddressModeRelative)}),
        Program({Op(O::Mov), kOD0 & ~kWriteMaskAll, kV0}),                   // empty mask
        Program({Op(O::Mov), kOD0, kV0 & ~kParamBit}),                       // not a parameter
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        d3d8::VertexShaderProgram program;
        std::string error;
        // Every case uses the same valid two-input declaration, so each failure comes from the
        // function tokens alone.
        EXPECT_FALSE(d3d8::TranslateVertexShader(kTwoInputs.data(), cases[i].data(), &program, &error,
                                                 cases[i].size()))
            << "case " << i;
        EXPECT_FALSE(error.empty()) << "case " << i;
    }
}

TEST(VertexShaderTranslation, ReportsOutputsWrittenAndConstantsRead) {
    const auto program = MustTranslate(
        kMeshDecl, Program({Op(O::M4x4), Dst(RegType::RastOut, kRastPosition), kV0, Src(RegType::Const, 0),
                            Op(O::Mov), Dst(RegType::AttrOut, 1), Src(RegType::Const, 15),
                            Op(O::Mov), Dst(RegType::TexCrdOut, 2, kWriteMaskX | kWriteMaskY),
                            Src(RegType::Input, 7),
                            Op(O::Mov), Dst(RegType::RastOut, kRastFog, kWriteMaskX), kV0}));
    // Outputs are reported per register written; the partial masks on oT2 and fog still count as
    // writes.
    EXPECT_EQ(program.outputs, d3d8::OutputMask(d3d8::OutputBit::Position) |
                                   d3d8::OutputMask(d3d8::OutputBit::Specular) | d3d8::TexCoordOutputMask(2) |
                                   d3d8::OutputMask(d3d8::OutputBit::Fog));
    // The m4x4 reads c0 to c3 and the mov reads c15; the count is one past the highest constant
    // read, 15 + 1 = 16.
    EXPECT_EQ(program.constantsUsed, 16);
    EXPECT_EQ(program.version, kVs11Version);

    const auto indexed = MustTranslate(
        kMeshDecl, Program({Op(O::Mov), Dst(RegType::Addr, 0, kWriteMaskX), kV0, Op(O::Mov), kOD0,
                            Src(RegType::Const, 3, kNoSwizzle, kAddressModeRelative)}));
    // With a0-relative addressing the index is unknown when translating, so the whole array of 96
    // registers counts as used even though the base is only c3.
    EXPECT_EQ(indexed.constantsUsed, 96);
}

// A GL 3.3 core context on a hidden window, and a one-vertex run of a translated shader whose
// outputs come back through transform feedback.
class VertexShaderOnGl : public testing::Test {
protected:
    // Runs once per suite. The context attributes must be set before the window is made; when
    // video or context creation fails, context_ stays null and every SetUp reports the SDL error
    // instead of crashing.
    static void SetUpTestSuite() {
        if (!win32::EnsureVideo()) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("vs", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_) context_ = SDL_GL_CreateContext(window_);
    }
    static void TearDownTestSuite() {
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        context_ = nullptr;
        window_ = nullptr;
    }
    // The context is made current again before each test, so every test runs against the one
    // shared context.
    void SetUp() override {
        ASSERT_NE(context_, nullptr) << "no GL 3.3 core context: " << SDL_GetError();
        ASSERT_EQ(SDL_GL_MakeCurrent(window_, context_), 0);
    }

    // Compiles the translated source; empty string when it compiles, else the log.
    static std::string CompileLog(const std::string& source, GLuint* shaderOut = nullptr) {
        // A failed shader is always deleted here. A compiled one passes to the caller through
        // shaderOut, who must then delete it, and without shaderOut it is deleted at once.
        const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        std::string log;
        if (!ok) {
            char buffer[4096] = {};
            glGetShaderInfoLog(shader, sizeof buffer, nullptr, buffer);
            // A driver can fail without writing a log, so a fixed text stands in, keeping the
            // empty string as the sign of success.
            log = buffer[0] ? buffer : "compile failed";
            glDeleteShader(shader);
        } else if (shaderOut) {
            *shaderOut = shader;
        } else {
            glDeleteShader(shader);
        }
        return log;
    }

    // The fields follow the order of the six varyings Run captures: five vec4s and the fog float,
    // 21 floats.
    struct Outputs {
        Vec4 pos, d0, d1, t0, t1;
        float fog;
    };

    // Runs the program on one vertex with the given inputs (by register) and constants.
    // Runs the program on one vertex with the given inputs (by register) and constants, and
    // returns the named varyings, floats floats in all.
    static std::vector<float> Capture(const d3d8::VertexShaderProgram& program,
                                      const std::vector<const char*>& varyings, size_t floats,
                                      const std::map<int, Vec4>& inputs, const std::map<int, Vec4>& constants) {
        // The result starts as zeros, so a shader that fails to compile yields a zero result and
        // the test goes on, with the failed expectation recorded.
        std::vector<float> out(floats, 0.0f);
        GLuint shader = 0;
        const std::string log = CompileLog(program.glsl, &shader);
        EXPECT_EQ(log, "") << program.glsl;
        if (!shader) return out;
        const GLuint prog = glCreateProgram();
        glAttachShader(prog, shader);
        // Feedback varyings must be named before linking, and interleaved mode writes them one
        // after another in the order given, which is what lets Run slice the result by fixed
        // offsets.
        glTransformFeedbackVaryings(prog, static_cast<GLsizei>(varyings.size()), varyings.data(),
                                    GL_INTERLEAVED_ATTRIBS);
        glLinkProgram(prog);
        GLint linked = 0;
        glGetProgramiv(prog, GL_LINK_STATUS, &linked);
        EXPECT_TRUE(linked);
        glUseProgram(prog);

        // All kConstRegisters registers start at zero and the given ones are copied in by register
        // number. Only the first constantsUsed are uploaded, and nothing is uploaded when the
        // program has no c uniform.
        std::vector<float> c(4 * kConstRegisters, 0.0f);
        for (const auto& [reg, value] : constants) std::memcpy(&c[4 * reg], value.data(), sizeof value);
        const GLint location = glGetUniformLocation(prog, "c");
        if (location >= 0 && program.constantsUsed > 0) glUniform4fv(location, program.constantsUsed, c.data());

        GLuint vao = 0, feedback = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        // No vertex arrays are enabled, so each input comes from the attribute's current value;
        // this relies on the generated GLSL giving v registers attribute locations equal to their
        // numbers.
        for (const auto& [reg, value] : inputs) glVertexAttrib4fv(reg, value.data());
        glGenBuffers(1, &feedback);
        glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, feedback);
        glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, sizeof(float) * floats, nullptr, GL_STATIC_READ);
        glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, feedback);
        // Rasterization is switched off because only the vertex stage's outputs are wanted; the
        // single point yields exactly one record of floats in the feedback buffer.
        glEnable(GL_RASTERIZER_DISCARD);
        glBeginTransformFeedback(GL_POINTS);
        glDrawArrays(GL_POINTS, 0, 1);
        glEndTransformFeedback();
        glDisable(GL_RASTERIZER_DISCARD);
        glGetBufferSubData(GL_TRANSFORM_FEEDBACK_BUFFER, 0, sizeof(float) * floats, out.data());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        glDeleteBuffers(1, &feedback);
        glDeleteVertexArrays(1, &vao);
        glUseProgram(0);
        glDeleteProgram(prog);
        glDeleteShader(shader);
        return out;
    }

    // Slices the interleaved record: position at float 0, oD0 at 4, oD1 at 8, oT0 at 12, oT1 at 16
    // and fog at 20.
    static Outputs Run(const d3d8::VertexShaderProgram& program, const std::map<int, Vec4>& inputs,
                       const std::map<int, Vec4>& constants) {
        const std::vector<float> out = Capture(
            program, {"gl_Position", "vs_oD0", "vs_oD1", "vs_oT0", "vs_oT1", "vs_oFog"}, 21, inputs, constants);
        Outputs result{};
        std::memcpy(result.pos.data(), &out[0], 16);
        std::memcpy(result.d0.data(), &out[4], 16);
        std::memcpy(result.d1.data(), &out[8], 16);
        std::memcpy(result.t0.data(), &out[12], 16);
        std::memcpy(result.t1.data(), &out[16], 16);
        result.fog = out[20];
        return result;
    }

    // Suite-wide statics, set in SetUpTestSuite and cleared in TearDownTestSuite, shared by every
    // test of the fixture.
    static inline SDL_Window* window_ = nullptr;
    static inline SDL_GLContext context_ = nullptr;
};

void ExpectNear(const Vec4& actual, const Vec4& expected, float tolerance, const std::string& what) {
    for (int i = 0; i < 4; ++i) {
        // The tolerance is absolute up to a magnitude of one and relative above it, so an expected
        // FLT_MAX with 1e-6 allows an error of 1e-6 times FLT_MAX. A tolerance of zero demands an
        // exact match.
        const float scale = std::max(1.0f, std::fabs(expected[i]));
        EXPECT_NEAR(actual[i], expected[i], tolerance * scale) << what << " component " << i;
    }
}

// Each listed opcode appears once with results chained through r1, r2 and r3. The program also
// sets a0 by mov and by mova, uses a relative m4x4, point size, a negated swizzled write to oT7, a
// comment, nop and def. Only compilation is checked, not values.
TEST_F(VertexShaderOnGl, EveryInstructionCompiles) {
    std::vector<DWORD> body;
    const Opcode one[] = {Opcode::Mov, Opcode::Rcp, Opcode::Rsq, Opcode::Exp, Opcode::Log, Opcode::Expp,
                          Opcode::Logp, Opcode::Lit, Opcode::Frc};
    const Opcode two[] = {Opcode::Add, Opcode::Sub, Opcode::Mul, Opcode::Dp3, Opcode::Dp4, Opcode::Min,
                          Opcode::Max, Opcode::Slt, Opcode::Sge, Opcode::Dst, Opcode::M4x4, Opcode::M4x3,
                          Opcode::M3x4, Opcode::M3x3, Opcode::M3x2};
    for (Opcode op : one) body.insert(body.end(), {Op(op), Dst(RegType::Temp, 1), kV0});
    for (Opcode op : two)
        body.insert(body.end(), {Op(op), Dst(RegType::Temp, 2), Src(RegType::Temp, 1), Src(RegType::Const, 4)});
    body.insert(body.end(), {Op(O::Mad), Dst(RegType::Temp, 3), kV0, Src(RegType::Const, 1), Src(RegType::Temp, 2)});
    body.insert(body.end(), {Op(O::Mov), Dst(RegType::Addr, 0, kWriteMaskX), Src(RegType::Temp, 3)});
    body.insert(body.end(), {Op(O::Mova), Dst(RegType::Addr, 0, kWriteMaskX), Src(RegType::Temp, 3)});
    body.insert(body.end(), {Op(O::M4x4), Dst(RegType::RastOut, kRastPosition), kV0,
                             Src(RegType::Const, 0, kNoSwizzle, kAddressModeRelative)});
    body.insert(body.end(), {Op(O::Mov), Dst(RegType::RastOut, kRastPointSize, kWriteMaskX), kV0});
    body.insert(body.end(),
                {Op(O::Mov), Dst(RegType::TexCrdOut, 7), Src(RegType::Temp, 3, Swz(3, 2, 1, 0), kSrcModNegate)});
    // CommentToken(2) announces exactly two payload DWORDs, which the translator must step over
    // before reaching the nop.
    body.insert(body.end(), {CommentToken(2), 0x12345678, 0x9ABCDEF0, Op(O::Nop)});
    body.insert(body.end(), {Op(O::Def), Dst(RegType::Const, 5), Bits(1), Bits(2), Bits(3), Bits(4)});
    const auto program = MustTranslate(kMeshDecl, Program(body));
    EXPECT_EQ(CompileLog(program.glsl), "") << program.glsl;
}

// Each case translates its body against kTwoInputs, feeds v0 and v1, and compares oT0 with the
// expected value.
struct EvalCase {
    const char* name;
    std::vector<DWORD> body;  // writes oT0, which passes values unclamped
    Vec4 v0, v1;
    std::map<int, Vec4> constants;
    Vec4 expected;
    float tolerance;
};

TEST_F(VertexShaderOnGl, InstructionsComputeDirect3DResults) {
    const DWORD r0 = Dst(RegType::Temp, 0);
    const DWORD sr0 = Src(RegType::Temp, 0);
    const DWORD c0 = Src(RegType::Const, 0);
    // xOnly repeats the x component into all four lanes, so a scalar instruction's result can be
    // checked from x.
    const DWORD xOnly = Swz(0, 0, 0, 0);
    const DWORD a0x = Dst(RegType::Addr, 0, kWriteMaskX);
    const Vec4 max = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX};
    // The expp z result keeps only part of the precision, so the expected value is exp2(2.5) with
    // the low eight mantissa bits cleared. Its x is 2^floor(2.5) = 4 and its y is the fraction
    // 0.5.
    const float exp25 = std::exp2(2.5f);
    DWORD exp25Bits = Bits(exp25) & 0xFFFFFF00u;
    float exp25Reduced;
    std::memcpy(&exp25Reduced, &exp25Bits, sizeof exp25Reduced);
    // Traces: dp4 gives 0.5 - 2 + 6 + 1 = 5.5, and dp3 ignores the w of 100 to give 4.5. Lit with
    // (0.5, 0.8, _, 2) gives y = 0.5 and z = 0.8^2 = 0.64, while a negative y zeroes z. Logp of -6
    // gives the exponent 2 and the mantissa 6/4 = 1.5. Rsq of -4 gives 0.5. Frc of -1.25 gives
    // 0.75. The unwritten z and w of oT0 read 0 and 1. A relative read with a0 = floor(-0.5) = -1
    // gives c[3 - 1] = c2, and a0 = 96 reads zero even though c95 is set.
    const std::vector<EvalCase> cases = {
        {"dp4", {Op(O::Dp4), kOT0, kV0, c0}, {1, 2, 3, 4}, {}, {{0, {0.5f, -1, 2, 0.25f}}}, {5.5f, 5.5f, 5.5f, 5.5f},
         1e-6f},
        {"dp3", {Op(O::Dp3), kOT0, kV0, c0}, {1, 2, 3, 4}, {}, {{0, {0.5f, -1, 2, 100}}}, {4.5f, 4.5f, 4.5f, 4.5f},
         1e-6f},
        {"mad", {Op(O::Mad), kOT0, kV0, c0, kV0}, {1, 2, 3, 4}, {}, {{0, {2, 3, 4, 5}}}, {3, 8, 15, 24}, 1e-6f},
        {"sub min max",
         {Op(O::Sub), r0, kV0, kV1, Op(O::Min), Dst(RegType::Temp, 1), sr0, kV1,
          Op(O::Max), kOT0, Src(RegType::Temp, 1), c0},
         {1, 5, -3, 0}, {2, 2, 2, 2}, {{0, {-0.5f, -0.5f, -0.5f, -0.5f}}}, {-0.5f, 2, -0.5f, -0.5f}, 1e-6f},
        {"lit lit", {Op(O::Lit), kOT0, kV0}, {0.5f, 0.8f, 0, 2}, {}, {}, {1, 0.5f, 0.64f, 1}, 1e-5f},
        {"lit unlit", {Op(O::Lit), kOT0, kV0}, {-0.5f, 0.8f, 0, 2}, {}, {}, {1, 0, 0, 1}, 1e-6f},
        {"lit back highlight", {Op(O::Lit), kOT0, kV0}, {0.5f, -0.1f, 0, 2}, {}, {}, {1, 0.5f, 0, 1}, 1e-6f},
        {"lit clamps power", {Op(O::Lit), kOT0, kV0}, {1, 0.99f, 0, 300}, {}, {},
         {1, 1, std::pow(0.99f, 127.9961f), 1}, 1e-4f},
        {"expp", {Op(O::Expp), kOT0, kV0}, {0, 0, 0, 2.5f}, {}, {}, {4, 0.5f, exp25Reduced, 1}, 1e-6f},
        {"exp", {Op(O::Exp), kOT0, kV0}, {0, 0, 0, -1}, {}, {}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
        {"logp", {Op(O::Logp), kOT0, Src(RegType::Input, 0, xOnly)}, {-6, 0, 0, 0}, {}, {},
         {2, 1.5f, std::log2(6.0f), 1}, 1e-5f},
        {"log of zero", {Op(O::Log), kOT0, kV0}, {0, 0, 0, 0}, {}, {}, {-max[0], -max[1], -max[2], -max[3]}, 1e-6f},
        {"rcp", {Op(O::Rcp), kOT0, Src(RegType::Input, 0, xOnly)}, {4, 0, 0, 1}, {}, {}, {0.25f, 0.25f, 0.25f, 0.25f},
         1e-6f},
        {"rcp of zero", {Op(O::Rcp), kOT0, kV0}, {1, 1, 1, 0}, {}, {}, max, 1e-6f},
        {"rsq of negative", {Op(O::Rsq), kOT0, kV0}, {0, 0, 0, -4}, {}, {}, {0.5f, 0.5f, 0.5f, 0.5f}, 1e-6f},
        {"frc", {Op(O::Frc), kOT0, kV0}, {-1.25f, 2.5f, 0, 3}, {}, {}, {0.75f, 0.5f, 0, 0}, 1e-6f},
        {"slt", {Op(O::Slt), kOT0, kV0, kV1}, {1, 2, 3, 4}, {2, 2, 2, 2}, {}, {1, 0, 0, 0}, 0},
        {"sge", {Op(O::Sge), kOT0, kV0, kV1}, {1, 2, 3, 4}, {2, 2, 2, 2}, {}, {0, 1, 1, 1}, 0},
        {"dst", {Op(O::Dst), kOT0, kV0, kV1}, {9, 2, 3, 9}, {9, 6, 9, 8}, {}, {1, 12, 3, 8}, 1e-6f},
        {"m4x4",
         {Op(O::M4x4), kOT0, kV0, Src(RegType::Const, 10)},
         {1, 2, 3, 1}, {},
         {{10, {1, 0, 0, 5}}, {11, {0, 2, 0, 0}}, {12, {0, 0, 1, -1}}, {13, {1, 1, 1, 1}}},
         {6, 4, 2, 7}, 1e-6f},
        {"m4x3 keeps w",
         {Op(O::M4x3), Dst(RegType::TexCrdOut, 0, kWriteMaskX | kWriteMaskY | kWriteMaskZ), kV0, Src(RegType::Const, 10)},
         {1, 2, 3, 1}, {}, {{10, {1, 0, 0, 5}}, {11, {0, 2, 0, 0}}, {12, {0, 0, 1, -1}}}, {6, 4, 2, 1}, 1e-6f},
        {"m3x2", {Op(O::M3x2), Dst(RegType::TexCrdOut, 0, kWriteMaskX | kWriteMaskY), kV0, Src(RegType::Const, 10)},
         {1, 2, 3, 1}, {}, {{10, {1, 1, 1, 50}}, {11, {0, 0, 2, 50}}}, {6, 6, 0, 1}, 1e-6f},
        {"swizzle negate mask",
         {Op(O::Mov), Dst(RegType::TexCrdOut, 0, kWriteMaskY | kWriteMaskW),
          Src(RegType::Input, 0, Swz(3, 2, 1, 0), kSrcModNegate)},
         {1, 2, 3, 4}, {}, {}, {0, -3, 0, -1}, 0},
        {"a0 rounds down",
         {Op(O::Mov), a0x, kV0, Op(O::Mov), kOT0, Src(RegType::Const, 3, kNoSwizzle, kAddressModeRelative)},
         {-0.5f, 0, 0, 0}, {}, {{2, {7, 8, 9, 10}}, {3, {1, 1, 1, 1}}}, {7, 8, 9, 10}, 0},
        {"a0 out of range reads zero",
         {Op(O::Mov), a0x, kV0, Op(O::Mov), kOT0, Src(RegType::Const, 0, kNoSwizzle, kAddressModeRelative)},
         {96.2f, 0, 0, 0}, {}, {{95, {7, 8, 9, 10}}}, {0, 0, 0, 0}, 0},
        {"def overrides the uniform",
         {Op(O::Def), Dst(RegType::Const, 4), Bits(0.25f), Bits(-2), Bits(8), Bits(1), Op(O::Mul), kOT0, kV0,
          Src(RegType::Const, 4)},
         {2, 2, 2, 2}, {}, {{4, {100, 100, 100, 100}}}, {0.5f, -4, 16, 2}, 0},
    };
    // Each case is translated, compiled and linked as its own program, so no register state passes
    // from one case to the next.
    for (const EvalCase& test : cases) {
        const auto program = MustTranslate(kTwoInputs, Program(test.body));
        const Outputs out = Run(program, {{0, test.v0}, {1, test.v1}}, test.constants);
        ExpectNear(out.t0, test.expected, test.tolerance, test.name);
    }
}

// The constants act as the rows of the m4x4, each dotted with v0 = (1, -1, 0.5, 1): (2, -3,
// 0.5*0.5 + 0.25, 1) = (2, -3, 0.5, 1). A z of 0.5 coming back shows no remapping into GL's depth
// range.
TEST_F(VertexShaderOnGl, PositionStaysInDirect3DClipSpaceAndOutputsReachTheirVaryings) {
    const auto program = MustTranslate(
        kMeshDecl,
        Program({Op(O::M4x4), Dst(RegType::RastOut, kRastPosition), kV0, Src(RegType::Const, 0),
                 Op(O::Mov), Dst(RegType::AttrOut, 1), Src(RegType::Input, 3),
                 Op(O::Mov), Dst(RegType::TexCrdOut, 1, kWriteMaskX | kWriteMaskY), Src(RegType::Input, 7),
                 Op(O::Mov), Dst(RegType::RastOut, kRastFog, kWriteMaskX), Src(RegType::Input, 3, Swz(2, 2, 2, 2))}));
    // A transposed scale-and-shift matrix: clip = (2x, 3y, 0.5z + 0.25, 1).
    const std::map<int, Vec4> constants = {
        {0, {2, 0, 0, 0}}, {1, {0, 3, 0, 0}}, {2, {0, 0, 0.5f, 0.25f}}, {3, {0, 0, 0, 1}}};
    const Outputs out =
        Run(program, {{0, {1, -1, 0.5f, 1}}, {3, {0.1f, 0.2f, 0.3f, 1}}, {7, {0.25f, 0.75f, 0, 1}}}, constants);
    ExpectNear(out.pos, {2, -3, 0.5f, 1}, 1e-6f, "oPos");
    ExpectNear(out.d1, {0.1f, 0.2f, 0.3f, 1}, 1e-6f, "oD1");
    ExpectNear(out.t1, {0.25f, 0.75f, 0, 1}, 1e-6f, "oT1");
    // oD0 is never written, so it comes back as (0, 0, 0, 1) exactly. The fog value is v3.z
    // replicated, 0.3.
    ExpectNear(out.d0, {0, 0, 0, 1}, 0, "unwritten oD0");
    EXPECT_NEAR(out.fog, 0.3f, 1e-6f);
}

// The linkage renames each output varying and sets only two texture coordinates, so the write to
// oT2 must leave no vTex2. The epilogue runs after the body: from oPos (1, 2, 0.75, 2) it sets
// vEyeZ to w = 2 and z to 0.75*2 - 2 = -0.5.
TEST_F(VertexShaderOnGl, LinkageRenamesOutputsAndRunsTheEpilogue) {
    d3d8::VertexShaderLinkage linkage;
    linkage.diffuse = "vDiffuse";
    linkage.specular = "";
    linkage.texCoord = "vTex";
    linkage.texCoordCount = 2;
    linkage.fog = "vFog";
    linkage.pointSize = "";
    linkage.colourQualifier = "flat ";
    linkage.declarations = "out float vEyeZ;\n";
    linkage.epilogue = "    vEyeZ = oPos.w;\n    oPos.z = oPos.z * 2.0 - oPos.w;\n";
    const auto function = Program({Op(O::Mov), Dst(RegType::RastOut, kRastPosition), kV0, Op(O::Mov), kOD0, kV1,
                                   Op(O::Mov), Dst(RegType::TexCrdOut, 1), kV1,
                                   Op(O::Mov), Dst(RegType::TexCrdOut, 2), kV0});
    d3d8::VertexShaderProgram program;
    std::string error;
    // The token limit is passed explicitly because the linkage is the argument after it.
    ASSERT_TRUE(d3d8::TranslateVertexShader(kTwoInputs.data(), function.data(), &program, &error, 65536, &linkage))
        << error;
    EXPECT_EQ(program.glsl.find("vs_o"), std::string::npos);
    EXPECT_EQ(program.glsl.find("vTex2"), std::string::npos);
    EXPECT_NE(program.glsl.find("flat out vec4 vDiffuse;"), std::string::npos);
    // Five varyings give 4 + 4 + 4 + 1 + 1 = 14 floats. vDiffuse is v1 = (5, 6, 7, 8) clamped to
    // ones, vTex1 keeps v1 unchanged, and vFog is 0 since fog is never written.
    const std::vector<float> out = Capture(program, {"gl_Position", "vDiffuse", "vTex1", "vFog", "vEyeZ"}, 14,
                                           {{0, {1, 2, 0.75f, 2}}, {1, {5, 6, 7, 8}}}, {});
    // The colour leaves clamped; the texture coordinates as written.
    const std::vector<float> expected = {1, 2, -0.5f, 2, 1, 1, 1, 1, 5, 6, 7, 8, 0, 2};
    EXPECT_EQ(out, expected);
}

TEST_F(VertexShaderOnGl, ColoursLeaveClampedToZeroOneWhileTheOtherOutputsDoNot) {
    const auto program = MustTranslate(
        kTwoInputs, Program({Op(O::Mov), kOD0, kV0, Op(O::Mov), Dst(RegType::AttrOut, 1), kV1, Op(O::Mov), kOT0, kV0,
                             Op(O::Mov), Dst(RegType::RastOut, kRastFog, kWriteMaskX), kV1}));
    struct Case {
        Vec4 v0, v1, d0, d1;
    };
    // In the first case v0 = (-0.5, 0.25, 1.5, 2) leaves oD0 as (0, 0.25, 1, 1), while oT0 gets v0
    // unchanged and fog gets v1.x = -3. The third case shows that ±1e30 clamps to 0 and 1 as well.
    const Case cases[] = {
        {{-0.5f, 0.25f, 1.5f, 2}, {-3, 0, 0.5f, 7}, {0, 0.25f, 1, 1}, {0, 0, 0.5f, 1}},
        {{2, 2, 2, 2}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}},
        {{0, 0.5f, 1, 0.125f}, {-1e30f, 1e30f, 0.75f, -0.25f}, {0, 0.5f, 1, 0.125f}, {0, 1, 0.75f, 0}},
    };
    for (const Case& c : cases) {
        const Outputs out = Run(program, {{0, c.v0}, {1, c.v1}}, {});
        ExpectNear(out.d0, c.d0, 0, "oD0");
        ExpectNear(out.d1, c.d1, 0, "oD1");
        ExpectNear(out.t0, c.v0, 0, "oT0");
        EXPECT_EQ(out.fog, c.v1[0]);
    }
}

}  // namespace
