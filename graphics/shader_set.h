// The vertex-shader lighting set: eight shaders chosen per object by index, their constants and
// texture stages, and the fixed-function stages put back afterwards.
#pragma once

#include "core/math.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/math.h"

constexpr int VERTEX_SHADER_COUNT = 8;

extern const char* g_szVertexShaderFiles[VERTEX_SHADER_COUNT];
extern D3DXVECTOR4 g_vLightAngles;
extern D3DXVECTOR4 g_vLightDirection;

// Stops at the first file that fails, with its "OpenError" line.
bool LoadShaders();
void ReleaseShaders();

// Constants c0-c14 and c16-c20, the shader and the texture stages of the index. An index
// whose shader is not loaded draws with the fixed pipeline, lit, at world.
bool SetupVertexShader(MATRIX world, unsigned char index);
// c15 and stage 0's colour operation for one group.
bool SetShaderMaterial(IDirect3DTexture8* texture, D3DMATERIAL8 material);
void ResetShaderStages();

// Nothing in the game calls it.
void SafeRelease(IUnknown** object);

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
extern const DWORD g_dwVertexShaderDecl[5];
extern DWORD g_hVertexShaders[VERTEX_SHADER_COUNT];
extern DWORD g_hEdgeShader;
extern int g_nShaderIndex;
extern IDirect3DTexture8* g_pSpecTexture;
extern IDirect3DTexture8* g_pMetalTexture;
extern IDirect3DTexture8* g_pSoftTexture;
