/*
 * Turns vs.1.0 or vs.1.1 assembly text into Direct3D 8 shader tokens. SplitStatements strips
 * comments and yields one trimmed statement per source line. Assembler::Run hands each statement
 * to Line, which requires the version first and then sends def to Def and instructions to
 * Instruction; Instruction parses its operands through ParseDest, Sources and ParseSource, all
 * built on ParseRegister. An Assembler keeps the version, tokens, def constants, written
 * temporaries, oPos and slot use across statements, so statements must come in source order and
 * Run is called once. Faults gather as "name(line): error: message" lines; Finish wraps the
 * outcome in buffers, and FirstError condenses the faults into a load reason.
 */
#include "platform/d3dx8/shader_assembler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>

#include "platform/d3d8/shader_tokens.h"
#include "platform/d3dx8/shader.h"
#include "platform/win32/bridge.h"

namespace d3dx8 {
namespace {

using namespace d3d8::shader;

// One source line's trimmed text after comments are removed, with its 1-based line number for
// messages.
struct Statement {
    int line = 0;
    std::string text;
};

// Splits the source into statements, one a line, with comments removed.
std::vector<Statement> SplitStatements(std::string_view src) {
    // Comments become nothing, or a space where a block comment closes, and each line becomes at
    // most one statement.
    std::vector<Statement> out;
    if (src.size() >= 3 && std::memcmp(src.data(), "\xEF\xBB\xBF", 3) == 0) src.remove_prefix(3);
    std::string current;
    int line = 1;
    bool block = false;
    // Trims surrounding whitespace and drops a line left empty, so blank and comment-only lines
    // give no statement while still counting toward the line numbers.
    const auto flush = [&] {
        const auto begin = current.find_first_not_of(" \t\r\f\v");
        if (begin != std::string::npos) {
            const auto end = current.find_last_not_of(" \t\r\f\v");
            out.push_back({line, current.substr(begin, end - begin + 1)});
        }
        current.clear();
    };
    for (size_t i = 0; i < src.size(); ++i) {
        const char ch = src[i];
        // A newline ends the statement even inside a block comment. Line numbers stay accurate,
        // and a block comment spanning lines leaves the text before it and the text after it as
        // separate statements.
        if (ch == '\n') {
            flush();
            ++line;
            continue;
        }
        if (block) {
            if (ch == '*' && i + 1 < src.size() && src[i + 1] == '/') {
                block = false;
                ++i;
                current += ' ';
            }
            continue;
        }
        // ';' and '//' comment out the rest of the line. The loop stops before the newline, so the
        // newline still ends the statement.
        if (ch == ';' || (ch == '/' && i + 1 < src.size() && src[i + 1] == '/')) {
            while (i + 1 < src.size() && src[i + 1] != '\n') ++i;
            continue;
        }
        if (ch == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            block = true;
            ++i;
            continue;
        }
        current += ch;
    }
    flush();
    return out;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Operands are compared with every whitespace character removed, so "c[ a0.x + 2 ]" reads as
// "c[a0.x+2]".
std::string WithoutSpaces(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
}

// Accepts one to four decimal digits and nothing else: from_chars takes no sign for an unsigned
// value, and the whole text must be consumed. Values therefore run from 0 to 9999, and "07" is 7.
std::optional<DWORD> ParseIndex(std::string_view s) {
    if (s.empty() || s.size() > 4) return std::nullopt;
    DWORD v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

struct InstructionInfo {
    const char* name;
    Opcode op;
    int sources;
    DWORD defaultMask;  // the write mask when none is given, and the widest allowed
    int slots;          // instruction slots it takes
};

constexpr DWORD kXYZ = kWriteMaskX | kWriteMaskY | kWriteMaskZ;
constexpr DWORD kXY = kWriteMaskX | kWriteMaskY;

constexpr std::array<InstructionInfo, 26> kInstructions{{
    {"nop", Opcode::Nop, 0, kWriteMaskAll, 1},   {"mov", Opcode::Mov, 1, kWriteMaskAll, 1},
    {"add", Opcode::Add, 2, kWriteMaskAll, 1},   {"sub", Opcode::Sub, 2, kWriteMaskAll, 1},
    {"mad", Opcode::Mad, 3, kWriteMaskAll, 1},   {"mul", Opcode::Mul, 2, kWriteMaskAll, 1},
    {"rcp", Opcode::Rcp, 1, kWriteMaskAll, 1},   {"rsq", Opcode::Rsq, 1, kWriteMaskAll, 1},
    {"dp3", Opcode::Dp3, 2, kWriteMaskAll, 1},   {"dp4", Opcode::Dp4, 2, kWriteMaskAll, 1},
    {"min", Opcode::Min, 2, kWriteMaskAll, 1},   {"max", Opcode::Max, 2, kWriteMaskAll, 1},
    {"slt", Opcode::Slt, 2, kWriteMaskAll, 1},   {"sge", Opcode::Sge, 2, kWriteMaskAll, 1},
    {"exp", Opcode::Exp, 1, kWriteMaskAll, 10},  {"log", Opcode::Log, 1, kWriteMaskAll, 10},
    {"lit", Opcode::Lit, 1, kWriteMaskAll, 1},   {"dst", Opcode::Dst, 2, kWriteMaskAll, 1},
    {"frc", Opcode::Frc, 1, kWriteMaskAll, 3},   {"m4x4", Opcode::M4x4, 2, kWriteMaskAll, 4},
    {"m4x3", Opcode::M4x3, 2, kXYZ, 3},          {"m3x4", Opcode::M3x4, 2, kWriteMaskAll, 4},
    {"m3x3", Opcode::M3x3, 2, kXYZ, 3},          {"m3x2", Opcode::M3x2, 2, kXY, 2},
    {"expp", Opcode::Expp, 1, kWriteMaskAll, 1}, {"logp", Opcode::Logp, 1, kWriteMaskAll, 1},
}};

// Exact match against lower-case names; Line lowers the mnemonic first.
const InstructionInfo* FindInstruction(std::string_view name) {
    for (const InstructionInfo& info : kInstructions)
        if (name == info.name) return &info;
    return nullptr;
}

// Returns how many registers the second source of a matrix instruction covers, one per output
// component: m4x3 reads three rows for xyz. Every other instruction reads one.
int MatrixRows(Opcode op) {
    switch (op) {
        case Opcode::M4x4: return 4;
        case Opcode::M4x3: return 3;
        case Opcode::M3x4: return 4;
        case Opcode::M3x3: return 3;
        case Opcode::M3x2: return 2;
        default: return 1;
    }
}

// A register as written, before it becomes a token.
struct Register {
    RegType type = RegType::Temp;
    DWORD index = 0;
    bool relative = false;  // c[a0.x + index]
};

// Components may be named xyzw or rgba. Anything else gives -1, which callers reject.
int ComponentOf(char c) {
    switch (c) {
        case 'x':
        case 'r': return 0;
        case 'y':
        case 'g': return 1;
        case 'z':
        case 'b': return 2;
        case 'w':
        case 'a': return 3;
        default: return -1;
    }
}

class Assembler {
public:
    // SKIPVALIDATION turns off only the checks guarded by validate_; syntax, range and version
    // checks still apply.
    Assembler(std::string_view name, DWORD flags) : name_(name), validate_(!(flags & D3DXASM_SKIPVALIDATION)) {}

    bool Run(std::string_view source, AssembledShader* out, std::string* errors);

private:
    // Each parse step returns an error message, empty for success.
    std::string Line(const std::string& text);
    std::string ParseRegister(std::string_view text, Register* reg) const;
    std::string ParseDest(std::string_view text, const InstructionInfo& info, DWORD* token, Register* reg) const;
    std::string ParseSource(std::string_view text, DWORD* token, Register* reg) const;
    std::string Instruction(const InstructionInfo& info, const std::vector<std::string>& operands);
    std::string Sources(const InstructionInfo& info, const std::vector<std::string>& operands,
                        std::vector<DWORD>* tokens) const;
    std::string Def(const std::vector<std::string>& operands);

    std::string name_;
    bool validate_;
    // Stays 0 until the version statement, then holds kVs10Version or kVs11Version, which is also
    // the first token.
    DWORD version_ = 0;
    std::vector<DWORD> tokens_;
    // One D3DVSD_CONST token and four value tokens per def, in source order.
    std::vector<DWORD> constants_;
    // Temporaries written by earlier instructions; when validating, reading any other temporary
    // fails.
    std::array<bool, kTempRegisters> written_{};
    bool wrotePosition_ = false;
    // Running total of InstructionInfo::slots, checked against kMaxInstructions.
    int slots_ = 0;
};

// Matches names lower-cased: fixed names first, then prefixes followed by a decimal index that
// must be below the type's register count. Messages quote the text as written. c[...] may hold an
// a0.x term, which is allowed only in vs.1.1.
std::string Assembler::ParseRegister(std::string_view text, Register* reg) const {
    const std::string s = Lower(text);
    if (s.empty()) return "missing register";
    // Parses the rest as an index below limit; "r" alone or "r1x" is a bad register.
    const auto indexed = [&](std::string_view rest, RegType type, DWORD limit, const char* what) -> std::string {
        const auto n = ParseIndex(rest);
        if (!n) return "bad register '" + std::string(text) + "'";
        if (*n >= limit) return std::string(what) + " register '" + std::string(text) + "' out of range";
        reg->type = type;
        reg->index = *n;
        return {};
    };
    const auto fixed = [&](RegType type, DWORD index) {
        *reg = {type, index, false};
        return std::string();
    };
    if (s == "opos") return fixed(RegType::RastOut, kRastPosition);
    if (s == "ofog") return fixed(RegType::RastOut, kRastFog);
    if (s == "opts") return fixed(RegType::RastOut, kRastPointSize);
    if (s == "a0") return fixed(RegType::Addr, 0);
    if (s.rfind("od", 0) == 0) return indexed(std::string_view(s).substr(2), RegType::AttrOut, 2, "colour output");
    if (s.rfind("ot", 0) == 0)
        return indexed(std::string_view(s).substr(2), RegType::TexCrdOut, kTexCoordOutputs, "texture output");
    if (s[0] == 'r') return indexed(std::string_view(s).substr(1), RegType::Temp, kTempRegisters, "temporary");
    if (s[0] == 'v') return indexed(std::string_view(s).substr(1), RegType::Input, kInputRegisters, "input");
    if (s[0] == 'c') {
        if (s.size() > 1 && s[1] == '[') {
            if (s.back() != ']') return "bad constant register '" + std::string(text) + "'";
            std::string inner = s.substr(2, s.size() - 3);
            long offset = 0;
            bool relative = false;
            // a0.x alone, a0.x+n, n+a0.x, a0.x-n, or a plain n.
            const auto pos = inner.find("a0.x");
            if (pos != std::string::npos) {
                relative = true;
                std::string rest = inner.substr(0, pos) + inner.substr(pos + 4);
                if (!rest.empty()) {
                    bool negative = false;
                    if (pos == 0 && (rest[0] == '+' || rest[0] == '-')) {
                        negative = rest[0] == '-';
                        rest.erase(0, 1);
                    } else if (pos > 0 && rest.back() == '+') {
                        rest.pop_back();
                    } else {
                        return "bad constant index '" + std::string(text) + "'";
                    }
                    const auto n = ParseIndex(rest);
                    if (!n) return "bad constant index '" + std::string(text) + "'";
                    offset = negative ? -static_cast<long>(*n) : static_cast<long>(*n);
                }
                if (version_ == kVs10Version) return "relative addressing needs vs.1.1";
            } else {
                const auto n = ParseIndex(inner);
                if (!n) return "bad constant index '" + std::string(text) + "'";
                offset = static_cast<long>(*n);
            }
            // The offset, relative or not, must lie in 0 to kConstRegisters - 1.
            if (offset < 0 || offset >= kConstRegisters)
                return "constant register '" + std::string(text) + "' out of range";
            *reg = {RegType::Const, static_cast<DWORD>(offset), relative};
            return {};
        }
        return indexed(std::string_view(s).substr(1), RegType::Const, kConstRegisters, "constant");
    }
    return "unknown register '" + std::string(text) + "'";
}

std::string Assembler::ParseDest(std::string_view text, const InstructionInfo& info, DWORD* token,
                                 Register* reg) const {
    if (!text.empty() && text[0] == '-') return "a destination cannot be negated";
    // The mask dot is looked for after any ']', so the '.' inside c[a0.x] is not taken for it.
    const auto dot = text.find('.', text.find(']') == std::string_view::npos ? 0 : text.find(']'));
    if (std::string error = ParseRegister(text.substr(0, dot), reg); !error.empty()) return error;
    // When validating, inputs and constants cannot be destinations.
    if (validate_ && (reg->type == RegType::Input || reg->type == RegType::Const))
        return "register '" + std::string(text.substr(0, dot)) + "' cannot be written";
    DWORD mask = info.defaultMask;
    if (dot != std::string_view::npos) {
        const std::string m = Lower(text.substr(dot + 1));
        if (m.empty() || m.size() > 4) return "bad write mask '" + std::string(text.substr(dot)) + "'";
        mask = 0;
        int last = -1;
        // Letters must name components in rising order without repeats: ".xz" gives X | Z, while
        // ".zx", ".xx" or an unknown letter (-1, never above last) is refused.
        for (char c : m) {
            const int comp = ComponentOf(c);
            if (comp <= last) return "bad write mask '" + std::string(text.substr(dot)) + "'";
            last = comp;
            mask |= kWriteMaskX << comp;
        }
        // When validating, the mask may not reach past the instruction's widest mask, so m3x3
        // cannot write .w.
        if (validate_ && (mask & ~info.defaultMask))
            return std::string(info.name) + " cannot write '" + std::string(text.substr(dot)) + "'";
    }
    // a0 may be loaded only by mov, only into .x, and only in vs.1.1. A missing mask also fails,
    // since the default covers all four components.
    if (reg->type == RegType::Addr) {
        if (info.op != Opcode::Mov) return "a0 can only be written by mov";
        if (dot == std::string_view::npos || mask != kWriteMaskX) return "a0 must be written as a0.x";
        if (version_ == kVs10Version) return "a0 needs vs.1.1";
    }
    *token = ParamToken(reg->type, reg->index) | mask;
    return {};
}

std::string Assembler::ParseSource(std::string_view text, DWORD* token, Register* reg) const {
    bool negate = false;
    if (!text.empty() && text[0] == '-') {
        negate = true;
        text.remove_prefix(1);
    }
    const auto close = text.find(']');
    // As for destinations, the swizzle dot is looked for after any ']'.
    const auto dot = text.find('.', close == std::string_view::npos ? 0 : close);
    if (std::string error = ParseRegister(text.substr(0, dot), reg); !error.empty()) return error;
    const bool output =
        reg->type == RegType::RastOut || reg->type == RegType::AttrOut || reg->type == RegType::TexCrdOut;
    // Output registers and a0 cannot be sources.
    if (output || reg->type == RegType::Addr)
        return "register '" + std::string(text.substr(0, dot)) + "' cannot be read";
    DWORD swizzle = kNoSwizzle;
    if (dot != std::string_view::npos) {
        const std::string s = Lower(text.substr(dot + 1));
        if (s.empty() || s.size() > 4) return "bad swizzle '" + std::string(text.substr(dot)) + "'";
        swizzle = 0;
        int comp = 0;
        // A swizzle shorter than four repeats its last component for the remaining channels: ".x"
        // is xxxx and ".xy" is xyyy. Without a dot the identity swizzle is used.
        for (int channel = 0; channel < 4; ++channel) {
            if (channel < static_cast<int>(s.size())) {
                comp = ComponentOf(s[channel]);
                if (comp < 0) return "bad swizzle '" + std::string(text.substr(dot)) + "'";
            }
            swizzle |= static_cast<DWORD>(comp) << (kSwizzleShift + 2 * channel);
        }
    }
    *token = ParamToken(reg->type, reg->index) | swizzle | (negate ? kSrcModNegate : kSrcModNone) |
             (reg->relative ? kAddressModeRelative : 0);
    return {};
}

// Parses the sources in order, stops at the first fault, and appends each source token. The
// per-instruction limits on constant and input registers are checked after all sources are read.
std::string Assembler::Sources(const InstructionInfo& info, const std::vector<std::string>& operands,
                               std::vector<DWORD>* tokens) const {
    std::set<DWORD> constants, inputs;
    bool relativeConstant = false;
    for (int s = 0; s < info.sources; ++s) {
        DWORD src = 0;
        Register reg;
        if (std::string error = ParseSource(operands[1 + s], &src, &reg); !error.empty()) return error;
        // Only the second source of a matrix instruction spans several registers; in m4x4, c0
        // means c0 to c3.
        const int rows = s == 1 ? MatrixRows(info.op) : 1;
        const DWORD limit = reg.type == RegType::Temp    ? kTempRegisters
                            : reg.type == RegType::Input ? kInputRegisters
                                                         : kConstRegisters;
        // The whole span must lie within the register file. Example: m4x4 reading c5 needs c5 to
        // c8 all below the constant count.
        if (reg.index + rows > limit) return "matrix rows of '" + operands[1 + s] + "' run past the last register";
        if (validate_) {
            if (reg.type == RegType::Temp)
                for (int r = 0; r < rows; ++r)
                    if (!written_[reg.index + r])
                        return "r" + std::to_string(reg.index + r) + " is read before it is written";
            // Distinct constants are counted, so c1 read twice counts once; a relative read counts
            // as one more, whatever its base.
            if (reg.type == RegType::Const) {
                if (reg.relative)
                    relativeConstant = true;
                else
                    constants.insert(reg.index);
            }
            if (reg.type == RegType::Input) inputs.insert(reg.index);
        }
        tokens->push_back(src);
    }
    // When validating, an instruction may read at most one constant register and one input
    // register: "add r0, c1, c1" passes, "add r0, c1, c2" fails.
    if (validate_ && constants.size() + (relativeConstant ? 1 : 0) > 1)
        return "only one constant register can be read by an instruction";
    if (validate_ && inputs.size() > 1) return "only one input register can be read by an instruction";
    return {};
}

std::string Assembler::Instruction(const InstructionInfo& info, const std::vector<std::string>& operands) {
    // nop takes no operands; every other instruction takes a destination plus its sources.
    const size_t expected = info.sources + (info.op == Opcode::Nop ? 0 : 1);
    if (operands.size() != expected)
        return std::string(info.name) + " takes " + std::to_string(expected) + " operands, not " +
               std::to_string(operands.size());
    // Slots are counted even for a statement that then fails.
    slots_ += info.slots;
    if (validate_ && slots_ > kMaxInstructions)
        return "more than " + std::to_string(kMaxInstructions) + " instruction slots";
    std::vector<DWORD> tokens{static_cast<DWORD>(info.op)};
    if (info.op == Opcode::Nop) {
        tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
        return {};
    }
    DWORD dst = 0;
    Register dreg;
    if (std::string error = ParseDest(operands[0], info, &dst, &dreg); !error.empty()) return error;
    tokens.push_back(dst);
    // The sources are checked before the destination counts as written, so "add r0, r0, r1" with
    // r0 unwritten fails on its read. The statement's tokens are built locally and reach tokens_
    // only when every part parsed.
    const std::string error = Sources(info, operands, &tokens);
    // Counted as written even when a source is wrong, so one fault gives one message.
    if (dreg.type == RegType::Temp) written_[dreg.index] = true;
    // Recorded for the closing check that oPos is written.
    if (dreg.type == RegType::RastOut && dreg.index == kRastPosition) wrotePosition_ = true;
    if (!error.empty()) return error;
    tokens_.insert(tokens_.end(), tokens.begin(), tokens.end());
    return {};
}

// Needs a non-relative constant register and four float values. A value may carry one leading '+'
// and one trailing 'f' or 'F', so "+1.5f" reads as 1.5. Def emits a def instruction (opcode,
// destination with all components, four float bit patterns) and the same values as a one-register
// D3DVSD_CONST for the constants buffer.
std::string Assembler::Def(const std::vector<std::string>& operands) {
    if (operands.size() != 5) return "def takes a constant register and four values";
    Register reg;
    if (std::string error = ParseRegister(operands[0], &reg); !error.empty()) return error;
    if (reg.type != RegType::Const || reg.relative) return "def needs a constant register, not '" + operands[0] + "'";
    std::array<DWORD, 4> bits{};
    for (int i = 0; i < 4; ++i) {
        const std::string& text = operands[1 + i];
        const char* begin = text.data();
        const char* end = begin + text.size();
        if (begin != end && *begin == '+') ++begin;
        float value = 0;
        auto [stop, ec] = std::from_chars(begin, end, value);
        if (stop != end && stop + 1 == end && (*stop == 'f' || *stop == 'F')) ++stop;
        // The begin == end test refuses an empty value or a lone "+".
        if (ec != std::errc() || stop != end || begin == end) return "bad value '" + text + "' in def";
        // memcpy keeps each float's exact bit pattern as a DWORD.
        std::memcpy(&bits[i], &value, sizeof value);
    }
    tokens_.push_back(static_cast<DWORD>(Opcode::Def));
    tokens_.push_back(ParamToken(RegType::Const, reg.index) | kWriteMaskAll);
    tokens_.insert(tokens_.end(), bits.begin(), bits.end());
    constants_.push_back(VsdConst(reg.index, 1));
    constants_.insert(constants_.end(), bits.begin(), bits.end());
    return {};
}

// The mnemonic runs to the first space or tab and is lower-cased. The rest, with all whitespace
// removed, is split at commas, and an empty piece, as in "mov r0,,v0" or a trailing comma, is
// refused.
std::string Assembler::Line(const std::string& text) {
    const auto split = text.find_first_of(" \t");
    const std::string mnemonic = Lower(text.substr(0, split));
    std::vector<std::string> operands;
    if (split != std::string::npos) {
        std::string rest = WithoutSpaces(std::string_view(text).substr(split));
        if (!rest.empty()) {
            size_t start = 0;
            for (;;) {
                const auto comma = rest.find(',', start);
                operands.push_back(rest.substr(start, comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            for (const std::string& op : operands)
                if (op.empty()) return "empty operand";
        }
    }
    // Both the dotted and the underscored spelling of each version are accepted.
    const bool isVersion = mnemonic == "vs.1.1" || mnemonic == "vs_1_1" || mnemonic == "vs.1.0" || mnemonic == "vs_1_0";
    if (!version_) {
        if (!isVersion) return "the shader must begin with vs.1.1, not '" + mnemonic + "'";
        if (!operands.empty()) return "the version takes no operands";
        version_ = (mnemonic == "vs.1.0" || mnemonic == "vs_1_0") ? kVs10Version : kVs11Version;
        tokens_.push_back(version_);
        return {};
    }
    if (isVersion) return "a second version statement";
    // def is matched before the instruction table is searched, because the table does not hold it.
    if (mnemonic == "def") return Def(operands);
    const InstructionInfo* info = FindInstruction(mnemonic);
    if (!info) return "unknown instruction '" + mnemonic + "'";
    return Instruction(*info, operands);
}

bool Assembler::Run(std::string_view source, AssembledShader* out, std::string* errors) {
    const std::vector<d3dx8::Statement> statements = SplitStatements(source);
    std::string report;
    // A message quotes the source's bytes as they are; escaped here, once, it stays one line that
    // no terminal takes for a control sequence.
    const auto error = [&](int line, const std::string& message) {
        report += name_ + "(" + std::to_string(line) + "): error: " + win32::EscapeText(message) + "\n";
    };
    // Every statement is tried so that all faults get reported, except that a first statement that
    // does not set the version ends the run.
    for (const d3dx8::Statement& s : statements) {
        const std::string message = Line(s.text);
        if (!message.empty()) error(s.line, message);
        // Without a version nothing after it can be read sensibly.
        if (!version_) break;
    }
    const int lastLine = statements.empty() ? 1 : statements.back().line;
    // The oPos check runs only when validating and nothing else failed, and it is reported at the
    // last statement's line.
    if (statements.empty())
        error(1, "empty shader: the shader must begin with vs.1.1");
    else if (version_ && validate_ && !wrotePosition_ && report.empty())
        error(lastLine, "oPos is never written");
    // On any fault, *out is reset and the messages are appended to *errors.
    if (!report.empty()) {
        if (errors) *errors += report;
        *out = {};
        return false;
    }
    // The end token closes the stream. tokens_ and constants_ are moved out, so an Assembler is
    // spent after one Run.
    tokens_.push_back(kEndToken);
    out->tokens = std::move(tokens_);
    out->constants = std::move(constants_);
    return true;
}

// The first of the messages, "name(line): error: text", as "line <line>: text", with a count of
// the others: the reason a file's load gives beside the caller's line, which names the file.
std::string FirstError(const std::string& name, const std::string& errors) {
    if (errors.empty()) return "does not assemble";
    std::string first = errors.substr(0, errors.find('\n'));
    const std::string head = name + "(";
    if (first.compare(0, head.size(), head) == 0) {
        // 10 is the length of "): error: ".
        const std::size_t close = first.find("): error: ", head.size());
        if (close != std::string::npos)
            first = "line " + first.substr(head.size(), close - head.size()) + ": " + first.substr(close + 10);
    }
    // Every message ends in a newline, so the newline count minus one is the number of further
    // messages.
    const auto more = std::count(errors.begin(), errors.end(), '\n') - 1;
    if (more > 0) first += " (and " + std::to_string(more) + " more)";
    return first;
}

// All three out-pointers are cleared first, so none is left stale on any return. On failure only
// the error text is returned, with its terminating NUL counted in the size. On success both
// buffers are made before either is handed out; a constants buffer is made only when def produced
// values, and if making it fails, the code buffer is released.
HRESULT Finish(bool ok, const AssembledShader& shader, const std::string& errors, LPD3DXBUFFER* constants,
               LPD3DXBUFFER* compiled, LPD3DXBUFFER* compilationErrors) {
    if (constants) *constants = nullptr;
    if (compiled) *compiled = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (!ok) {
        if (compilationErrors) *compilationErrors = CreateBuffer(errors.c_str(), errors.size() + 1);
        return D3DXERR_INVALIDDATA;
    }
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* defs = nullptr;
    if (compiled) {
        code = CreateBuffer(shader.tokens.data(), shader.tokens.size() * sizeof(DWORD));
        if (!code) return E_OUTOFMEMORY;
    }
    if (constants && !shader.constants.empty()) {
        defs = CreateBuffer(shader.constants.data(), shader.constants.size() * sizeof(DWORD));
        if (!defs) {
            if (code) code->Release();
            return E_OUTOFMEMORY;
        }
    }
    if (compiled) *compiled = code;
    if (constants) *constants = defs;
    return S_OK;
}

}  // namespace

// Uses a fresh Assembler for each call, since an Assembler's state lasts for one source.
bool AssembleVertexShader(std::string_view source, std::string_view name, DWORD flags, AssembledShader* out,
                          std::string* errors) {
    Assembler assembler(name, flags);
    return assembler.Run(source, out, errors);
}

}  // namespace d3dx8

HRESULT WINAPI D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags, LPD3DXBUFFER* constants,
                                  LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors) {
    // A null pointer with zero length is read as empty source and fails as an empty shader.
    if (!srcData && srcDataLen) return E_INVALIDARG;
    const std::string_view source(static_cast<const char*>(srcData), srcData ? srcDataLen : 0);
    d3dx8::AssembledShader shader;
    std::string errors;
    const bool ok = d3dx8::AssembleVertexShader(source, "memory", flags, &shader, &errors);
    return d3dx8::Finish(ok, shader, errors, constants, compiledShader, compilationErrors);
}

HRESULT WINAPI D3DXAssembleShaderFromFileA(LPCSTR srcFile, DWORD flags, LPD3DXBUFFER* constants,
                                           LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors) {
    // The pointers are cleared here too, because a read failure returns before Finish runs.
    if (constants) *constants = nullptr;
    if (compiledShader) *compiledShader = nullptr;
    if (compilationErrors) *compilationErrors = nullptr;
    if (!srcFile) return E_INVALIDARG;
    std::string source;
    std::string why;
    // A read failure gives one error line naming the file, returns E_FAIL rather than
    // D3DXERR_INVALIDDATA, and records the reason as the load problem.
    if (win32::ReadWholeFile(srcFile, win32::kLargestTextFile, &source, &why) != win32::FileRead::Whole) {
        if (compilationErrors) {
            const std::string text = std::string(srcFile) + ": error: " + why + "\n";
            *compilationErrors = d3dx8::CreateBuffer(text.c_str(), text.size() + 1);
        }
        win32::SetLoadProblem(srcFile, why);
        return E_FAIL;
    }
    d3dx8::AssembledShader shader;
    std::string errors;
    const bool ok = d3dx8::AssembleVertexShader(source, srcFile, flags, &shader, &errors);
    // The load problem is set on every assembly: an empty reason on success, and the condensed
    // first fault otherwise.
    win32::SetLoadProblem(srcFile, ok ? std::string() : d3dx8::FirstError(srcFile, errors));
    return d3dx8::Finish(ok, shader, errors, constants, compiledShader, compilationErrors);
}
