// The D3DX 8 shader assembler face: vs.1.0/1.1 source text to Direct3D 8 shader tokens.
#pragma once

#include "platform/d3dx8/buffer.h"
#include "platform/win32/types.h"

// Flags of the assemble calls.
constexpr DWORD D3DXASM_DEBUG = 1u << 0;           // accepted; no debug information is embedded
constexpr DWORD D3DXASM_SKIPVALIDATION = 1u << 1;  // skips the vs.1.1 register-use rules

// The utility library's error for data it cannot accept (here: source that does not assemble).
constexpr HRESULT D3DXERR_INVALIDDATA = MAKE_HRESULT(1, 0x876, 2905);

// Assembles the source file (the name goes through the file mapping). On success
// *compiledShader holds the token stream (version token to end token) and, when asked for,
// *constants the def values as declaration tokens (one D3DVSD_CONST of one register and four
// floats each, no end token; null when there are none). On failure the result is
// D3DXERR_INVALIDDATA (E_FAIL for a file that cannot be read), *compiledShader is null and
// *compilationErrors, when asked for, holds NUL-terminated text with a line
// "name(line): error: message" per fault. Any of the three out-pointers may be null. A failure
// also leaves its reason in win32_LoadProblem: why the file cannot be read, or its first fault as
// "line N: message" with the count of the others.
HRESULT WINAPI D3DXAssembleShaderFromFileA(LPCSTR srcFile, DWORD flags, LPD3DXBUFFER* constants,
                                           LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors);

// The same from srcDataLen bytes of source in memory; error lines name the source "memory".
HRESULT WINAPI D3DXAssembleShader(LPCVOID srcData, UINT srcDataLen, DWORD flags, LPD3DXBUFFER* constants,
                                  LPD3DXBUFFER* compiledShader, LPD3DXBUFFER* compilationErrors);

#define D3DXAssembleShaderFromFile D3DXAssembleShaderFromFileA
