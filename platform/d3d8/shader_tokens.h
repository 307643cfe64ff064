// The Direct3D 8 vertex-shader binary formats as values: vertex-declaration tokens (D3DVSD_*),
// declaration data types (D3DVSDT_*), instruction opcodes (D3DSIO_*), register types (D3DSPR_*)
// and the bit fields of instruction and parameter tokens. Shared by the assembler (which writes
// them) and the translator (which reads them). The names live in a namespace so they can sit beside
// the device header's D3DVSD_ macros without clashing.
#pragma once

#include "platform/win32/types.h"

namespace d3d8::shader {

// ---- Vertex declaration tokens ----
constexpr DWORD kVsdTokenTypeShift = 29;
constexpr DWORD kVsdTokenTypeMask = 7u << kVsdTokenTypeShift;
enum class VsdToken : DWORD { Nop = 0, Stream = 1, StreamData = 2, Tessellator = 3, ConstMem = 4, Ext = 5, End = 7 };

constexpr DWORD kVsdStreamNumberMask = 0xF;
constexpr DWORD kVsdStreamTessBit = 1u << 28;
constexpr DWORD kVsdDataLoadSkipBit = 1u << 28;  // stream data: skip instead of load
constexpr DWORD kVsdVertexRegMask = 0x1F;
constexpr DWORD kVsdDataTypeShift = 16;
constexpr DWORD kVsdDataTypeMask = 0xFu << kVsdDataTypeShift;
constexpr DWORD kVsdSkipCountShift = 16;
constexpr DWORD kVsdSkipCountMask = 0xFu << kVsdSkipCountShift;
constexpr DWORD kVsdConstCountShift = 25;
constexpr DWORD kVsdConstCountMask = 0xFu << kVsdConstCountShift;
constexpr DWORD kVsdConstAddressMask = 0x7F;
constexpr DWORD kVsdExtCountShift = 24;
constexpr DWORD kVsdExtCountMask = 0x1Fu << kVsdExtCountShift;
constexpr DWORD kVsdEnd = 0xFFFFFFFF;

constexpr DWORD VsdMakeTokenType(VsdToken type) { return static_cast<DWORD>(type) << kVsdTokenTypeShift; }
constexpr DWORD VsdStream(DWORD stream) { return VsdMakeTokenType(VsdToken::Stream) | stream; }
constexpr DWORD VsdReg(DWORD reg, DWORD type) {
    return VsdMakeTokenType(VsdToken::StreamData) | (type << kVsdDataTypeShift) | reg;
}
constexpr DWORD VsdSkip(DWORD dwords) {
    return VsdMakeTokenType(VsdToken::StreamData) | kVsdDataLoadSkipBit | (dwords << kVsdSkipCountShift);
}
// Followed by count × 4 floats, loaded into c[address].. when the shader is set.
constexpr DWORD VsdConst(DWORD address, DWORD count) {
    return VsdMakeTokenType(VsdToken::ConstMem) | (count << kVsdConstCountShift) | address;
}

// D3DVSDT_* data types of stream data.
enum class VsdType : DWORD {
    Float1 = 0x00,
    Float2 = 0x01,
    Float3 = 0x02,
    Float4 = 0x03,
    D3DColor = 0x04,  // 4 bytes B, G, R, A in memory, read normalised as (R, G, B, A)
    UByte4 = 0x05,    // 4 unsigned bytes, not normalised
    Short2 = 0x06,    // 2 signed shorts, not normalised
    Short4 = 0x07,
};
// Bytes a type takes in the stream; 0 for a value that is no type.
constexpr DWORD VsdTypeSize(DWORD type) {
    switch (type) {
        case 0x00: return 4;
        case 0x01: return 8;
        case 0x02: return 12;
        case 0x03: return 16;
        case 0x04: return 4;
        case 0x05: return 4;
        case 0x06: return 4;
        case 0x07: return 8;
        default: return 0;
    }
}

// ---- Shader function tokens ----
constexpr DWORD VsVersion(DWORD major, DWORD minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr DWORD kVs11Version = VsVersion(1, 1);
constexpr DWORD kVs10Version = VsVersion(1, 0);
constexpr DWORD kEndToken = 0x0000FFFF;

// D3DSIO_* opcodes (bits 0-15 of an instruction token).
enum class Opcode : DWORD {
    Nop = 0,
    Mov = 1,
    Add = 2,
    Sub = 3,
    Mad = 4,
    Mul = 5,
    Rcp = 6,
    Rsq = 7,
    Dp3 = 8,
    Dp4 = 9,
    Min = 10,
    Max = 11,
    Slt = 12,
    Sge = 13,
    Exp = 14,
    Log = 15,
    Lit = 16,
    Dst = 17,
    Lrp = 18,
    Frc = 19,
    M4x4 = 20,
    M4x3 = 21,
    M3x4 = 22,
    M3x3 = 23,
    M3x2 = 24,
    Mova = 46,
    Expp = 78,
    Logp = 79,
    Def = 81,
    Comment = 0xFFFE,
    End = 0xFFFF,
};
constexpr DWORD kOpcodeMask = 0x0000FFFF;
constexpr DWORD kCommentSizeShift = 16;
constexpr DWORD kCommentSizeMask = 0x7FFF0000;
constexpr DWORD CommentToken(DWORD dwords) { return (dwords << kCommentSizeShift) | 0xFFFE; }

// ---- Parameter tokens ----
constexpr DWORD kParamBit = 0x80000000u;  // set in every parameter token
constexpr DWORD kRegNumMask = 0x000007FF;
constexpr DWORD kRegTypeShift = 28;
constexpr DWORD kRegTypeMask = 0x70000000;

// D3DSPR_* register types.
enum class RegType : DWORD {
    Temp = 0,
    Input = 1,
    Const = 2,
    Addr = 3,
    RastOut = 4,   // index: kRastPosition, kRastFog, kRastPointSize
    AttrOut = 5,   // oD0, oD1
    TexCrdOut = 6, // oT0-oT7
};
constexpr DWORD kRastPosition = 0;
constexpr DWORD kRastFog = 1;
constexpr DWORD kRastPointSize = 2;

// Destination: write mask and result modifier.
constexpr DWORD kWriteMaskShift = 16;
constexpr DWORD kWriteMaskX = 0x00010000;
constexpr DWORD kWriteMaskY = 0x00020000;
constexpr DWORD kWriteMaskZ = 0x00040000;
constexpr DWORD kWriteMaskW = 0x00080000;
constexpr DWORD kWriteMaskAll = 0x000F0000;
constexpr DWORD kResultModMask = 0x00F00000;

// Source: swizzle (2 bits a channel, x in 16-17 ... w in 22-23), modifier, relative addressing.
constexpr DWORD kSwizzleShift = 16;
constexpr DWORD kSwizzleMask = 0x00FF0000;
constexpr DWORD kNoSwizzle = 0xE4u << kSwizzleShift;  // .xyzw
constexpr DWORD kSrcModShift = 24;
constexpr DWORD kSrcModMask = 0x0F000000;
constexpr DWORD kSrcModNone = 0;
constexpr DWORD kSrcModNegate = 1u << kSrcModShift;
constexpr DWORD kAddressModeRelative = 1u << 13;  // vs.1.1: indexed by a0.x

constexpr DWORD ParamToken(RegType type, DWORD index) {
    return kParamBit | (static_cast<DWORD>(type) << kRegTypeShift) | (index & kRegNumMask);
}
constexpr RegType RegTypeOf(DWORD token) { return static_cast<RegType>((token & kRegTypeMask) >> kRegTypeShift); }
constexpr DWORD RegIndexOf(DWORD token) { return token & kRegNumMask; }
// The source component (0-3) feeding channel (0-3).
constexpr DWORD SwizzleComponent(DWORD token, DWORD channel) {
    return (token >> (kSwizzleShift + 2 * channel)) & 3;
}

// Register counts of vs.1.1.
constexpr int kTempRegisters = 12;
constexpr int kInputRegisters = 16;
constexpr int kConstRegisters = 96;
constexpr int kTexCoordOutputs = 8;
constexpr int kMaxInstructions = 128;

}  // namespace d3d8::shader
