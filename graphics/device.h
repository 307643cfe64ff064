// The one Direct3D object and device of the process, the surfaces kept beside them, the default
// render states and the description of the device written to the log.
#pragma once

#include "platform/d3d8/d3d8.h"

// 1 when the device and its surfaces exist, 0 when start-up cannot go on.
int CreateGraphicsDevice(HWND window);
bool ReleaseGraphicsDevice();

IDirect3DDevice8* GetGraphicsDevice();
IDirect3DSurface8* GetBackBufferSurface();
IDirect3DSurface8* GetRenderTargetDepth();
D3DPRESENT_PARAMETERS* GetPresentParams();

bool SetDefaultRenderStates();
int LogAdapters();
void LogDisplayModes(UINT adapter);

// Assemble a shader file and create the shader; the failing result is returned as it stands. A
// source that cannot be read or does not assemble leaves its reason in win32_LoadProblem for the
// caller's line; a shader the device refuses is logged here.
HRESULT LoadVertexShader(const char* path, DWORD* handle, const DWORD* declaration);
void FreeVertexShader(DWORD* handle);
// Nothing in the game calls these.
HRESULT LoadPixelShader(const char* path, DWORD* handle);
void FreePixelShader(DWORD* handle);

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern IDirect3D8* g_pD3D;
extern IDirect3DDevice8* g_pDevice;
extern D3DPRESENT_PARAMETERS g_d3dpp;
extern IDirect3DSurface8* g_pBackBuffer;
extern IDirect3DSurface8* g_pZBuffer;
extern IDirect3DSurface8* g_pRenderZBuffer;
