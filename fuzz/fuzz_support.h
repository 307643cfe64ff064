// What the fuzz targets share: a scratch folder that is the current one while they run, bytes
// put there as a file for loaders that only take a name, the process's one graphics device
// and audio system, both started on first use, and a vertex declaration for shader input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/d3d8/d3d8.h"

namespace fuzz {

// Makes a fresh folder under the temporary folder the current one (once a process); it is removed
// when the process exits normally.
void EnterScratchFolder();
// Writes the bytes to name (relative to the scratch folder; '/' separates folders). False when
// the file cannot be written.
bool WriteScratchFile(const char* name, const std::uint8_t* data, std::size_t size);
// Removes everything in the scratch folder, so files one run wrote cannot steer the next.
void ClearScratchFolder();
// The bytes with a NUL after them, for the readers that take text.
std::string Text(const std::uint8_t* data, std::size_t size);

// The graphics device on a hidden window (offscreen video driver unless one is set); null when
// it cannot be made, which ends the process with a message.
IDirect3DDevice8* Device();
// The audio system (dummy audio driver unless one is set).
void StartAudio();
// Forgets the message boxes recorded so far; keeps boxes off the screen.
void ForgetMessageBoxes();

// A vertex declaration loading every input register v0 to v8 from one stream, the shipped shaders'
// layout and more, ended by D3DVSD_END.
inline constexpr DWORD kEveryInputDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3),   D3DVSD_REG(1, D3DVSDT_FLOAT3), D3DVSD_REG(2, D3DVSDT_FLOAT2),
    D3DVSD_REG(3, D3DVSDT_D3DCOLOR), D3DVSD_REG(4, D3DVSDT_FLOAT4), D3DVSD_REG(5, D3DVSDT_UBYTE4),
    D3DVSD_REG(6, D3DVSDT_SHORT2),   D3DVSD_REG(7, D3DVSDT_SHORT4), D3DVSD_REG(8, D3DVSDT_FLOAT1),
    D3DVSD_END(),
};

}  // namespace fuzz
