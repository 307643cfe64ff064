/*
 * Translates a Direct3D 8 vertex declaration and a vs.1.0/vs.1.1 token stream into a GLSL 330
 * vertex shader, together with the vertex layout and the constant loads that feed it.
 * TranslateVertexShader drives a Translator through three calls in a fixed order. Declaration
 * parses the declaration into attributes, stream sizes and constant loads. Function validates each
 * instruction and records it, along with def constants, which inputs are read and how far the
 * constants reach. Emit then writes the GLSL from that recorded state, so it must run only after
 * Function has succeeded.
 */
#include "platform/d3d8/vs_translate.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "platform/d3d8/shader_tokens.h"

namespace d3d8 {
namespace {

using namespace d3d8::shader;

// GLSL helpers carrying Direct3D's rules where GLSL's own differ or leave things undefined.
constexpr const char* kHelpers = R"(const float D3D_FLT_MAX = 3.402823466e38;
float d3d_rcp(float x) { return x == 1.0 ? 1.0 : (x == 0.0 ? D3D_FLT_MAX : 1.0 / x); }
float d3d_rsq(float x) {
    float a = abs(x);
    return a == 1.0 ? 1.0 : (a == 0.0 ? D3D_FLT_MAX : 1.0 / sqrt(a));
}
float d3d_log(float x) { float a = abs(x); return a == 0.0 ? -D3D_FLT_MAX : log2(a); }
vec4 d3d_expp(float w) {
    float f = floor(w);
    uint bits = floatBitsToUint(exp2(w)) & 0xFFFFFF00u;
    return vec4(exp2(f), w - f, uintBitsToFloat(bits), 1.0);
}
vec4 d3d_logp(float x) {
    float a = abs(x);
    if (a == 0.0) return vec4(-D3D_FLT_MAX, 1.0, -D3D_FLT_MAX, 1.0);
    uint bits = floatBitsToUint(a);
    return vec4(float(int(bits >> 23) - 127), uintBitsToFloat((bits & 0x7FFFFFu) | 0x3F800000u), log2(a), 1.0);
}
vec4 d3d_lit(vec4 s) {
    vec4 d = vec4(1.0, 0.0, 0.0, 1.0);
    float power = clamp(s.w, -127.9961, 127.9961);
    if (s.x > 0.0) {
        d.y = s.x;
        if (s.y > 0.0) d.z = pow(s.y, power);
    }
    return d;
}
vec4 d3d_dst(vec4 a, vec4 b) { return vec4(1.0, a.y * b.y, a.z, b.w); }
)";

// One decoded arithmetic instruction. The destination and source parameter tokens are kept raw and
// become GLSL text only in Emit, and sources says how many entries of src are filled (1 to 3).
struct Instruction {
    Opcode op = Opcode::Nop;
    DWORD dst = 0;
    std::array<DWORD, 3> src{};
    int sources = 0;
};

// Number of source parameters that follow the destination for each accepted arithmetic opcode.
// nullopt makes Function report an unknown opcode; Nop, Comment, Def and End are handled before
// this is consulted.
std::optional<int> SourceCount(Opcode op) {
    switch (op) {
        case Opcode::Mov:
        case Opcode::Mova:
        case Opcode::Rcp:
        case Opcode::Rsq:
        case Opcode::Exp:
        case Opcode::Log:
        case Opcode::Expp:
        case Opcode::Logp:
        case Opcode::Lit:
        case Opcode::Frc: return 1;
        case Opcode::Add:
        case Opcode::Sub:
        case Opcode::Mul:
        case Opcode::Dp3:
        case Opcode::Dp4:
        case Opcode::Min:
        case Opcode::Max:
        case Opcode::Slt:
        case Opcode::Sge:
        case Opcode::Dst:
        case Opcode::M4x4:
        case Opcode::M4x3:
        case Opcode::M3x4:
        case Opcode::M3x3:
        case Opcode::M3x2: return 2;
        case Opcode::Mad: return 3;
        default: return std::nullopt;
    }
}

// Rows a matrix instruction reads from its second source; 0 for other instructions.
int MatrixRows(Opcode op) {
    // The count equals the number of components the matrix instruction fills. For example, m3x2
    // reads two rows and fills .xy.
    switch (op) {
        case Opcode::M4x4: return 4;
        case Opcode::M4x3: return 3;
        case Opcode::M3x4: return 4;
        case Opcode::M3x3: return 3;
        case Opcode::M3x2: return 2;
        default: return 0;
    }
}

// Formats v as 0x and eight uppercase hex digits, so 255 becomes 0x000000FF. It serves error
// messages and, with a u suffix, the GLSL uint literals for def values.
std::string Hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Holds the state the phases share. Declaration fills declared_ and out_'s layout; Function fills
// program_, defs_, read_, relative_ and maxConst_; Emit reads all of it.
class Translator {
public:
    // linkage_ is held by reference, so the linkage must outlive the Translator.
    // TranslateVertexShader passes either the caller's linkage or a local default that lives until
    // it returns.
    Translator(VertexShaderProgram* out, std::string* error, size_t maxTokens, const VertexShaderLinkage& linkage)
        : out_(out), error_(error), maxTokens_(maxTokens), linkage_(linkage) {}

    bool Declaration(const DWORD* tokens);
    bool Function(const DWORD* tokens);
    void Emit();

private:
    // Stores the message only when an error string was given and always returns false, so each
    // check can end with return Fail(...).
    bool Fail(const std::string& message) {
        if (error_) *error_ = message;
        return false;
    }
    bool CheckDest(DWORD token, Opcode op, size_t at);
    bool CheckSource(DWORD token, int rows, size_t at);
    std::string Source(DWORD token, int row);
    std::string Dest(DWORD token, const std::string& value);
    std::string Expression(const Instruction& in);

    VertexShaderProgram* out_;
    std::string* error_;
    size_t maxTokens_;
    const VertexShaderLinkage& linkage_;
    // declared_ marks registers the declaration loads and read_ marks those the function reads.
    // Emit compares the two to give inputs that are read but never loaded a constant value.
    std::array<bool, kInputRegisters> declared_{};
    std::array<bool, kInputRegisters> read_{};
    // def values as raw bits keyed by constant register. A later def of the same register replaces
    // an earlier one, and the map's order makes Emit write them in ascending register order.
    std::map<DWORD, std::array<DWORD, 4>> defs_;
    std::vector<Instruction> program_;
    // relative_ is set by any read of c[a0.x + n]. maxConst_ is one past the highest constant read
    // directly, counting every row a matrix instruction reads.
    bool relative_ = false;
    int maxConst_ = 0;
};

// Walks tokens until the all-ones end token, never indexing at or past maxTokens_. Stream-data
// tokens append to the stream most recently opened, each at that stream's running byte size.
// Example: stream 0, then v0 as Float3, skip 1, v3 as D3DColor gives v0 at offset 0, v3 at offset
// 16 and a stream size of 20.
bool Translator::Declaration(const DWORD* tokens) {
    if (!tokens) return Fail("no vertex declaration");
    std::array<bool, 16> streamSeen{};
    std::optional<DWORD> stream;
    for (size_t i = 0;;) {
        if (i >= maxTokens_) return Fail("vertex declaration has no end token");
        const DWORD t = tokens[i++];
        // Tested before the type field. The end token's top bits also read as type 7, but any
        // other token with that type reaches the default case and fails.
        if (t == kVsdEnd) break;
        const auto type = static_cast<VsdToken>((t & kVsdTokenTypeMask) >> kVsdTokenTypeShift);
        switch (type) {
            case VsdToken::Nop: break;
            case VsdToken::Stream: {
                if (t & kVsdStreamTessBit) return Fail("tessellator streams are not supported");
                const DWORD n = t & kVsdStreamNumberMask;
                // Only the low four bits name the stream, so streamSeen covers every possible
                // number. Each stream may be opened only once.
                if (streamSeen[n]) return Fail("stream " + std::to_string(n) + " declared twice");
                streamSeen[n] = true;
                stream = n;
                break;
            }
            case VsdToken::StreamData: {
                if (!stream) return Fail("stream data before any stream token");
                if (t & kVsdDataLoadSkipBit) {
                    // A skip grows the stream by its dword count times 4 bytes without creating an
                    // attribute, which leaves a gap in the vertex.
                    out_->streamSizes[*stream] += 4 * ((t & kVsdSkipCountMask) >> kVsdSkipCountShift);
                    break;
                }
                const DWORD reg = t & kVsdVertexRegMask;
                const DWORD dataType = (t & kVsdDataTypeMask) >> kVsdDataTypeShift;
                const DWORD size = VsdTypeSize(dataType);
                // The register field is five bits (0-31), but only v0-v15 exist.
                if (reg >= static_cast<DWORD>(kInputRegisters))
                    return Fail("vertex register v" + std::to_string(reg) + " out of range");
                // VsdTypeSize returns 0 for any code above 7, so a zero size doubles as the
                // unknown-type check.
                if (size == 0) return Fail("unknown vertex data type " + std::to_string(dataType));
                if (declared_[reg]) return Fail("vertex register v" + std::to_string(reg) + " loaded twice");
                declared_[reg] = true;
                // The offset is the stream size before this element is added, so elements pack in
                // declaration order.
                out_->attributes.push_back({reg, *stream, out_->streamSizes[*stream], dataType});
                out_->streamSizes[*stream] += size;
                break;
            }
            case VsdToken::ConstMem: {
                const DWORD count = (t & kVsdConstCountMask) >> kVsdConstCountShift;
                const DWORD address = t & kVsdConstAddressMask;
                // The address field reaches c127 and the count reaches 15. For example, address 90
                // with count 8 would end at c97 and is rejected.
                if (address + count > static_cast<DWORD>(kConstRegisters)) return Fail("declared constants past c95");
                // Each declared constant is followed by four dwords, copied bit for bit into
                // value, so 4 × count tokens must remain.
                if (i + 4 * count > maxTokens_) return Fail("declared constants run past the declaration");
                for (DWORD k = 0; k < count; ++k, i += 4) {
                    ConstantLoad load;
                    load.reg = address + k;
                    std::memcpy(load.value.data(), tokens + i, sizeof load.value);
                    out_->constantLoads.push_back(load);
                }
                break;
            }
            case VsdToken::Ext: {
                const DWORD count = (t & kVsdExtCountMask) >> kVsdExtCountShift;
                // Extension data is skipped unread once its dword count is known to stay within
                // the limit.
                if (i + count > maxTokens_) return Fail("extension data runs past the declaration");
                i += count;
                break;
            }
            case VsdToken::Tessellator: return Fail("tessellator declarations are not supported");
            default: return Fail("unknown declaration token " + Hex(t));
        }
    }
    return true;
}

// Validates a destination for op, where at is the token position quoted in messages. Inputs and
// constants fall to the default case and cannot be written.
bool Translator::CheckDest(DWORD token, Opcode op, size_t at) {
    const std::string where = " at token " + std::to_string(at);
    if (!(token & kParamBit)) return Fail("missing destination parameter" + where);
    if (!(token & kWriteMaskAll)) return Fail("empty write mask" + where);
    if (token & kAddressModeRelative) return Fail("relative destination" + where);
    const DWORD n = RegIndexOf(token);
    switch (RegTypeOf(token)) {
        case RegType::Temp:
            if (n >= static_cast<DWORD>(kTempRegisters)) return Fail("temporary register out of range" + where);
            break;
        case RegType::Addr:
            // Only mov or mova may write a0, and only as register 0. Emit turns these writes into
            // integer assignments.
            if (n != 0 || (op != Opcode::Mov && op != Opcode::Mova))
                return Fail("a0 written by other than mov" + where);
            break;
        case RegType::RastOut:
            if (n > kRastPointSize) return Fail("unknown rasteriser output" + where);
            break;
        case RegType::AttrOut:
            if (n >= 2) return Fail("colour output out of range" + where);
            break;
        case RegType::TexCrdOut:
            if (n >= static_cast<DWORD>(kTexCoordOutputs))
                return Fail("texture-coordinate output out of range" + where);
            break;
        default: return Fail("register cannot be written" + where);
    }
    return true;
}

// Validates a source that reads rows consecutive registers from its index; rows exceeds 1 only for
// a matrix instruction's second source. It also records which inputs are read and how far
// constants are addressed, for Emit.
bool Translator::CheckSource(DWORD token, int rows, size_t at) {
    const std::string where = " at token " + std::to_string(at);
    if (!(token & kParamBit)) return Fail("missing source parameter" + where);
    const DWORD mod = token & kSrcModMask;
    // Only plain and negated reads are translated, and Source writes negation as a unary minus.
    if (mod != kSrcModNone && mod != kSrcModNegate) return Fail("unsupported source modifier" + where);
    const DWORD n = RegIndexOf(token);
    const bool relative = (token & kAddressModeRelative) != 0;
    if (relative && RegTypeOf(token) != RegType::Const) return Fail("only constants can be indexed" + where);
    switch (RegTypeOf(token)) {
        case RegType::Temp:
            // Testing index plus rows keeps the last matrix row in range. For example, m4x4
            // reading from r9 would need r9-r12 and fails.
            if (n + rows > static_cast<DWORD>(kTempRegisters)) return Fail("temporary register out of range" + where);
            break;
        case RegType::Input:
            if (n + rows > static_cast<DWORD>(kInputRegisters)) return Fail("input register out of range" + where);
            for (int r = 0; r < rows; ++r) read_[n + r] = true;
            break;
        case RegType::Const:
            if (n + rows > static_cast<DWORD>(kConstRegisters)) return Fail("constant register out of range" + where);
            // A relative read can reach any constant, so it only sets relative_ and leaves
            // maxConst_ alone. A direct m4x4 read of c4 raises maxConst_ to 8.
            if (relative)
                relative_ = true;
            else
                maxConst_ = std::max(maxConst_, static_cast<int>(n) + rows);
            break;
        default: return Fail("register cannot be read" + where);
    }
    return true;
}

// Parses the function after its version token, keeping arithmetic instructions and defs in order.
// Every bounds check runs against maxTokens_ before the tokens it covers are read.
bool Translator::Function(const DWORD* tokens) {
    if (maxTokens_ < 1) return Fail("empty shader function");
    const DWORD version = tokens[0];
    if (version != kVs11Version && version != kVs10Version)
        return Fail("not a vs.1.0 or vs.1.1 shader: " + Hex(version));
    out_->version = version;
    for (size_t i = 1;;) {
        if (i >= maxTokens_) return Fail("shader function has no end token");
        const size_t at = i;
        const DWORD t = tokens[i++];
        // Parameter tokens always have bit 31 set, so one found here means a previous instruction
        // carried more parameters than SourceCount allows, or the stream is misaligned.
        if (t & kParamBit) return Fail("parameter token where an instruction was due at token " + std::to_string(at));
        const auto op = static_cast<Opcode>(t & kOpcodeMask);
        if (op == Opcode::End) break;
        if (op == Opcode::Nop) continue;
        if (op == Opcode::Comment) {
            // Bits 16-30 give the number of comment dwords that follow, and they are skipped
            // unread.
            const DWORD size = (t & kCommentSizeMask) >> kCommentSizeShift;
            if (i + size > maxTokens_) return Fail("comment runs past the shader function");
            i += size;
            continue;
        }
        if (op == Opcode::Def) {
            // A def takes five tokens: a constant-register destination and four raw values.
            if (i + 5 > maxTokens_) return Fail("def runs past the shader function");
            const DWORD dst = tokens[i];
            if (!(dst & kParamBit) || RegTypeOf(dst) != RegType::Const ||
                RegIndexOf(dst) >= static_cast<DWORD>(kConstRegisters))
                return Fail("def of other than a constant register at token " + std::to_string(at));
            // Values are kept as bits rather than floats, so Emit can rebuild them exactly with
            // uintBitsToFloat.
            std::array<DWORD, 4> bits{tokens[i + 1], tokens[i + 2], tokens[i + 3], tokens[i + 4]};
            defs_[RegIndexOf(dst)] = bits;
            i += 5;
            continue;
        }
        const auto sources = SourceCount(op);
        if (!sources)
            return Fail("unknown opcode " + std::to_string(t & kOpcodeMask) + " at token " + std::to_string(at));
        // The destination and all sources must fit before the limit. For example, mad needs tokens
        // i through i+3 below maxTokens_.
        if (i + 1 + *sources > maxTokens_) return Fail("instruction runs past the shader function");
        Instruction in;
        in.op = op;
        in.dst = tokens[i++];
        // Error positions count from the opcode token: the destination is at+1 and source s is
        // at+2+s.
        if (!CheckDest(in.dst, op, at + 1)) return false;
        in.sources = *sources;
        for (int s = 0; s < *sources; ++s) {
            in.src[s] = tokens[i++];
            // Only the second source of a matrix instruction spans several registers; m3x2's
            // second source covers two.
            const int rows = (s == 1 && MatrixRows(op)) ? MatrixRows(op) : 1;
            if (!CheckSource(in.src[s], rows, at + 1 + s + 1)) return false;
        }
        program_.push_back(in);
    }
    return true;
}

// Renders a source as GLSL, adding row to the register index for matrix rows. Only temps, inputs
// and constants pass CheckSource, so the default case handles constants. Emit runs after Function,
// so a def anywhere in the function turns every direct read of that register into kN, including
// reads that come before the def.
std::string Translator::Source(DWORD token, int row) {
    const DWORD n = RegIndexOf(token) + static_cast<DWORD>(row);
    std::string text;
    switch (RegTypeOf(token)) {
        case RegType::Temp: text = "r" + std::to_string(n); break;
        case RegType::Input: text = "v" + std::to_string(n); break;
        default:
            // A relative read goes through vs_const, which adds a0 at run time and also resolves
            // def'd registers. For example, c[a0.x + 3] at row 1 becomes vs_const(a0 + 4).
            if (token & kAddressModeRelative)
                text = "vs_const(a0 + " + std::to_string(n) + ")";
            else if (defs_.count(n))
                text = "k" + std::to_string(n);
            else
                text = std::string(kConstantUniform) + "[" + std::to_string(n) + "]";
            break;
    }
    // The identity swizzle 0xE4 is omitted and any other is spelled out; all-zero swizzle bits
    // give .xxxx.
    if ((token & kSwizzleMask) != kNoSwizzle) {
        text += '.';
        for (DWORD c = 0; c < 4; ++c) text += "xyzw"[SwizzleComponent(token, c)];
    }
    // Negation wraps the swizzled text, giving forms such as (-r1.yyyy).
    if ((token & kSrcModMask) == kSrcModNegate) text = "(-" + text + ")";
    return text;
}

// Maps a checked destination to the local variable Emit declares for it. Writes to a0 are handled
// in Emit before this is called, so the default case only sees texture-coordinate outputs.
std::string DestName(DWORD token) {
    const DWORD n = RegIndexOf(token);
    switch (RegTypeOf(token)) {
        case RegType::Temp: return "r" + std::to_string(n);
        case RegType::RastOut: return n == kRastPosition ? "oPos" : (n == kRastFog ? "oFog" : "oPts");
        case RegType::AttrOut: return "oD" + std::to_string(n);
        default: return "oT" + std::to_string(n);
    }
}

// A partial mask assigns only the named components, taken from a swizzle of the whole vec4. For
// example, mask X|Z gives r0.xz = (value).xz.
std::string Translator::Dest(DWORD token, const std::string& value) {
    const std::string name = DestName(token);
    const DWORD mask = token & kWriteMaskAll;
    if (mask == kWriteMaskAll) return "    " + name + " = " + value + ";\n";
    std::string comps;
    for (int c = 0; c < 4; ++c)
        if (mask & (kWriteMaskX << c)) comps += "xyzw"[c];
    return "    " + name + "." + comps + " = (" + value + ")." + comps + ";\n";
}

// Builds one vec4 expression per instruction, and Dest applies the write mask afterwards. Scalar
// results are replicated into all four components.
std::string Translator::Expression(const Instruction& in) {
    const std::string s0 = Source(in.src[0], 0);
    const std::string s1 = in.sources > 1 ? Source(in.src[1], 0) : std::string();
    const std::string s2 = in.sources > 2 ? Source(in.src[2], 0) : std::string();
    // Matrix instructions dot the first source with count consecutive rows of the second, over
    // four components or only .xyz, and pad with zeros. For example, m3x2 gives vec4(dot(s0.xyz,
    // row0.xyz), dot(s0.xyz, row1.xyz), 0.0, 0.0).
    const auto rows = [&](int count, bool four) {
        std::string text = "vec4(";
        for (int r = 0; r < count; ++r) {
            const std::string row = Source(in.src[1], r);
            text += four ? "dot(" + s0 + ", " + row + ")" : "dot(" + s0 + ".xyz, " + row + ".xyz)";
            if (r + 1 < count) text += ", ";
        }
        for (int r = count; r < 4; ++r) text += ", 0.0";
        return text + ")";
    };
    switch (in.op) {
        case Opcode::Mov: return s0;
        case Opcode::Add: return "(" + s0 + " + " + s1 + ")";
        case Opcode::Sub: return "(" + s0 + " - " + s1 + ")";
        case Opcode::Mul: return "(" + s0 + " * " + s1 + ")";
        case Opcode::Mad: return "(" + s0 + " * " + s1 + " + " + s2 + ")";
        case Opcode::Dp3: return "vec4(dot(" + s0 + ".xyz, " + s1 + ".xyz))";
        case Opcode::Dp4: return "vec4(dot(" + s0 + ", " + s1 + "))";
        case Opcode::Rcp: return "vec4(d3d_rcp(" + s0 + ".w))";
        case Opcode::Rsq: return "vec4(d3d_rsq(" + s0 + ".w))";
        case Opcode::Min: return "min(" + s0 + ", " + s1 + ")";
        case Opcode::Max: return "max(" + s0 + ", " + s1 + ")";
        // lessThan and greaterThanEqual yield a bvec4, which converts to 1.0 or 0.0 per component.
        case Opcode::Slt: return "vec4(lessThan(" + s0 + ", " + s1 + "))";
        case Opcode::Sge: return "vec4(greaterThanEqual(" + s0 + ", " + s1 + "))";
        case Opcode::Exp: return "vec4(exp2(" + s0 + ".w))";
        case Opcode::Log: return "vec4(d3d_log(" + s0 + ".w))";
        case Opcode::Expp: return "d3d_expp(" + s0 + ".w)";
        case Opcode::Logp: return "d3d_logp(" + s0 + ".w)";
        case Opcode::Lit: return "d3d_lit(" + s0 + ")";
        case Opcode::Dst: return "d3d_dst(" + s0 + ", " + s1 + ")";
        // The fraction is x minus floor(x), so -0.25 gives 0.75.
        case Opcode::Frc: return "(" + s0 + " - floor(" + s0 + "))";
        case Opcode::M4x4: return rows(4, true);
        case Opcode::M4x3: return rows(3, true);
        case Opcode::M3x4: return rows(4, false);
        case Opcode::M3x3: return rows(3, false);
        case Opcode::M3x2: return rows(2, false);
        // Any other opcode accepted by SourceCount copies its first source unchanged.
        default: return s0;
    }
}

// Writes the GLSL: input, uniform, linkage-output and helper declarations, then main, which
// initialises every register, runs one statement per recorded instruction and copies results into
// the linkage outputs. It also sets out_'s output mask and constant count.
void Translator::Emit() {
    std::string g = "#version 330 core\n";
    for (const VertexAttribute& a : out_->attributes)
        g += "layout(location = " + std::to_string(a.reg) + ") in vec4 v" + std::to_string(a.reg) + ";\n";
    for (int r = 0; r < kInputRegisters; ++r)
        if (read_[r] && !declared_[r]) g += "const vec4 v" + std::to_string(r) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
    g += "uniform vec4 " + std::string(kConstantUniform) + "[" + std::to_string(kConstRegisters) + "];\n";
    const VertexShaderLinkage& l = linkage_;
    // Clamping to 0-8 keeps both the declarations and the copies within oT0-oT7.
    const int texCount = std::clamp(l.texCoordCount, 0, kTexCoordOutputs);
    if (!l.diffuse.empty()) g += l.colourQualifier + "out vec4 " + l.diffuse + ";\n";
    if (!l.specular.empty()) g += l.colourQualifier + "out vec4 " + l.specular + ";\n";
    for (int t = 0; t < texCount; ++t) g += "out vec4 " + l.texCoord + std::to_string(t) + ";\n";
    if (!l.fog.empty()) g += "out float " + l.fog + ";\n";
    if (!l.pointSize.empty()) g += "out float " + l.pointSize + ";\n";
    g += l.declarations;
    g += kHelpers;
    // def constants are globals, declared before vs_const because its body names them, and
    // assigned at the top of main before any instruction runs.
    for (const auto& [reg, bits] : defs_) g += "vec4 k" + std::to_string(reg) + ";\n";
    if (relative_) {
        // Indexed reads outside c0-c95 give zero rather than GLSL's undefined result.
        g += "vec4 vs_const(int i) {\n    if (i < 0 || i >= " + std::to_string(kConstRegisters) +
             ") return vec4(0.0);\n";
        // Each def'd register is tested before falling back to the uniform, so an indexed read of
        // it sees the def's value.
        for (const auto& [reg, bits] : defs_)
            g += "    if (i == " + std::to_string(reg) + ") return k" + std::to_string(reg) + ";\n";
        g += "    return " + std::string(kConstantUniform) + "[i];\n}\n";
    }
    g += "void main() {\n";
    for (const auto& [reg, bits] : defs_) {
        // For example, a def of 1.0 in every component emits uvec4(0x3F800000u, 0x3F800000u,
        // 0x3F800000u, 0x3F800000u).
        g += "    k" + std::to_string(reg) + " = uintBitsToFloat(uvec4(";
        for (int c = 0; c < 4; ++c) g += Hex(bits[c]) + "u" + (c < 3 ? ", " : "");
        g += "));\n";
    }
    // Every temp starts at zero and every output at a fixed default, so a read before any write
    // still gives a defined value.
    for (int r = 0; r < kTempRegisters; ++r) g += "    vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
    g += "    int a0 = 0;\n";
    g += "    vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oFog = vec4(0.0);\n    vec4 oPts = vec4(0.0);\n";
    g += "    vec4 oD0 = vec4(0.0, 0.0, 0.0, 1.0);\n    vec4 oD1 = vec4(0.0, 0.0, 0.0, 1.0);\n";
    for (int t = 0; t < kTexCoordOutputs; ++t)
        g += "    vec4 oT" + std::to_string(t) + " = vec4(0.0, 0.0, 0.0, 1.0);\n";

    for (const Instruction& in : program_) {
        // Writes to a0 bypass Expression and Dest, and only the first source's x component sets
        // the address.
        if (RegTypeOf(in.dst) == RegType::Addr) {
            // vs.1.1 mov truncates toward minus infinity; mova rounds to nearest.
            const std::string x = Source(in.src[0], 0) + ".x";
            g +=
                in.op == Opcode::Mova ? "    a0 = int(floor(" + x + " + 0.5));\n" : "    a0 = int(floor(" + x + "));\n";
            continue;
        }
        g += Dest(in.dst, Expression(in));
        const DWORD n = RegIndexOf(in.dst);
        // Marks each output the shader writes in out_->outputs, whatever the write mask.
        switch (RegTypeOf(in.dst)) {
            case RegType::RastOut:
                out_->outputs |= OutputMask(n == kRastPosition ? OutputBit::Position
                                            : n == kRastFog    ? OutputBit::Fog
                                                               : OutputBit::PointSize);
                break;
            case RegType::AttrOut:
                out_->outputs |= OutputMask(n == 0 ? OutputBit::Diffuse : OutputBit::Specular);
                break;
            case RegType::TexCrdOut: out_->outputs |= TexCoordOutputMask(static_cast<int>(n)); break;
            default: break;
        }
    }

    // Direct3D clamps the colours to [0, 1] before they reach the texture stages.
    if (!l.diffuse.empty()) g += "    " + l.diffuse + " = clamp(oD0, 0.0, 1.0);\n";
    if (!l.specular.empty()) g += "    " + l.specular + " = clamp(oD1, 0.0, 1.0);\n";
    // Only the first texCount texture coordinates are copied, unchanged.
    for (int t = 0; t < texCount; ++t)
        g += "    " + l.texCoord + std::to_string(t) + " = oT" + std::to_string(t) + ";\n";
    // Fog and point size take the x component of their registers.
    if (!l.fog.empty()) g += "    " + l.fog + " = oFog.x;\n";
    if (!l.pointSize.empty()) g += "    " + l.pointSize + " = oPts.x;\n";
    g += l.epilogue;
    // gl_PointSize is written only if the shader wrote oPts.
    if (out_->outputs & OutputMask(OutputBit::PointSize)) g += "    gl_PointSize = oPts.x;\n";
    g += "    gl_Position = oPos;\n}\n";
    out_->glsl = std::move(g);
    // With relative addressing any constant may be read, so all 96 count as used.
    out_->constantsUsed = relative_ ? kConstRegisters : maxConst_;
}

}  // namespace

// out is reset first, and the result is built in a local and moved into out only on full success,
// so any failure leaves a default program. A null out returns false without a message, a null
// linkage uses the defaults, and a null function translates only the declaration and emits no
// GLSL.
bool TranslateVertexShader(const DWORD* declaration, const DWORD* function, VertexShaderProgram* out,
                           std::string* error, size_t maxTokens, const VertexShaderLinkage* linkage) {
    if (!out) return false;
    *out = VertexShaderProgram{};
    const VertexShaderLinkage defaults;
    VertexShaderProgram result;
    Translator translator(&result, error, maxTokens, linkage ? *linkage : defaults);
    if (!translator.Declaration(declaration)) return false;
    if (function) {
        if (!translator.Function(function)) return false;
        translator.Emit();
    }
    *out = std::move(result);
    return true;
}

}  // namespace d3d8
