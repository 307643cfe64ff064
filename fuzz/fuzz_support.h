// What the fuzz targets share: a scratch folder that is the current one while they run, bytes
// put there as a file for loaders that only take a name, and the process's one graphics device
// and audio system, both started on first use.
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

}  // namespace fuzz
