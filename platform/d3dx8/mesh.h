// The D3DX 8 mesh face: indexed triangle meshes held in device vertex and index buffers with a
// per-face attribute, loaded from .x files (frames collapsed, polygons fanned into triangles),
// sorted by attribute, cloned to other vertex formats and drawn subset by subset; the skin mesh
// that keeps a mesh's bone weights; normals, bounds and vertex sizes.
//
// Every index, count and material index of a file is checked on load: a damaged file fails with
// D3DXERR_INVALIDDATA and the fault left in win32_LoadProblem for the file, never an overrun.
// A file that cannot be opened gives E_FAIL.
#pragma once

#include "platform/d3d8/d3d8.h"
#include "platform/d3dx8/buffer.h"
#include "platform/d3dx8/math.h"
#include "platform/d3dx8/shader.h"  // D3DXERR_INVALIDDATA
#include "platform/win32/types.h"
#include "platform/xfile/xfile.h"

// ---- Creation options (the vertex and index buffers' pools and usages) ----

constexpr DWORD D3DXMESH_32BIT = 0x001;  // 32-bit indices; without it at most 65535 vertices
constexpr DWORD D3DXMESH_DONOTCLIP = 0x002;
constexpr DWORD D3DXMESH_POINTS = 0x004;
constexpr DWORD D3DXMESH_RTPATCHES = 0x008;
constexpr DWORD D3DXMESH_NPATCHES = 0x4000;
constexpr DWORD D3DXMESH_VB_SYSTEMMEM = 0x010;
constexpr DWORD D3DXMESH_VB_MANAGED = 0x020;
constexpr DWORD D3DXMESH_VB_WRITEONLY = 0x040;
constexpr DWORD D3DXMESH_VB_DYNAMIC = 0x080;
constexpr DWORD D3DXMESH_VB_SOFTWAREPROCESSING = 0x8000;
constexpr DWORD D3DXMESH_IB_SYSTEMMEM = 0x100;
constexpr DWORD D3DXMESH_IB_MANAGED = 0x200;
constexpr DWORD D3DXMESH_IB_WRITEONLY = 0x400;
constexpr DWORD D3DXMESH_IB_DYNAMIC = 0x800;
constexpr DWORD D3DXMESH_IB_SOFTWAREPROCESSING = 0x10000;
constexpr DWORD D3DXMESH_VB_SHARE = 0x1000;
constexpr DWORD D3DXMESH_USEHWONLY = 0x2000;
constexpr DWORD D3DXMESH_SYSTEMMEM = 0x110;
constexpr DWORD D3DXMESH_MANAGED = 0x220;
constexpr DWORD D3DXMESH_WRITEONLY = 0x440;
constexpr DWORD D3DXMESH_DYNAMIC = 0x880;
constexpr DWORD D3DXMESH_SOFTWAREPROCESSING = 0x18000;

// ---- Optimisation flags ----

constexpr DWORD D3DXMESHOPT_COMPACT = 0x01000000;       // drop vertices no face uses
constexpr DWORD D3DXMESHOPT_ATTRSORT = 0x02000000;      // faces stably sorted by attribute, with a table
constexpr DWORD D3DXMESHOPT_VERTEXCACHE = 0x04000000;   // taken as ATTRSORT
constexpr DWORD D3DXMESHOPT_STRIPREORDER = 0x08000000;  // taken as ATTRSORT
constexpr DWORD D3DXMESHOPT_IGNOREVERTS = 0x10000000;   // faces only, vertices untouched
constexpr DWORD D3DXMESHOPT_DONOTSPLIT = 0x20000000;    // a vertex shared by two groups stays one
constexpr DWORD D3DXMESHOPT_SHAREVB = D3DXMESH_VB_SHARE;

// ---- Records ----

// One run of faces with the same attribute after an attribute sort, and the vertices it uses.
struct D3DXATTRIBUTERANGE {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
};
using LPD3DXATTRIBUTERANGE = D3DXATTRIBUTERANGE*;

// A material of a loaded mesh; the texture name points into the same material buffer, as the
// file wrote it, and is null when the material names no texture (or an empty name).
struct D3DXMATERIAL {
    D3DMATERIAL8 MatD3D;
    LPSTR pTextureFilename;
};
using LPD3DXMATERIAL = D3DXMATERIAL*;

// A group of faces drawn with one set of bones (the blended conversions' table).
struct D3DXBONECOMBINATION {
    DWORD AttribId;
    DWORD FaceStart;
    DWORD FaceCount;
    DWORD VertexStart;
    DWORD VertexCount;
    DWORD* BoneId;
};
using LPD3DXBONECOMBINATION = D3DXBONECOMBINATION*;

constexpr DWORD MAX_FVF_DECL_SIZE = 20;

// ---- Interfaces ----

constexpr IID IID_ID3DXBaseMesh = {0x2a835771, 0xbf4d, 0x43f4, {0x8e, 0x14, 0x82, 0xa8, 0x09, 0xf1, 0x7d, 0x8a}};
constexpr IID IID_ID3DXMesh = {0xccae5c3b, 0x4dd1, 0x4d0f, {0x99, 0x7e, 0x46, 0x84, 0xca, 0x64, 0x55, 0x7f}};
constexpr IID IID_ID3DXSkinMesh = {0x8db06ecc, 0xebfc, 0x408a, {0x94, 0x04, 0x30, 0x74, 0xb4, 0x77, 0x35, 0x15}};

struct ID3DXMesh;
using LPD3DXMESH = ID3DXMesh*;

struct ID3DXBaseMesh : IUnknown {
    // Draws the faces whose attribute is attribId with the mesh's buffers and FVF: through the
    // attribute table when the mesh has one, else run by run of the attribute buffer.
    virtual HRESULT DrawSubset(DWORD attribId) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    // The vertex-shader declaration of the FVF, end token included.
    virtual HRESULT GetDeclaration(DWORD declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    // A copy with other options (pools, index size) and another vertex format: components both
    // formats have are copied, texture sets as far as both go; a new diffuse or specular colour
    // is opaque white, anything else new is zero. Faces, attributes and the table are kept.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice8* device, LPD3DXMESH* cloneMesh) = 0;
    virtual HRESULT CloneMesh(DWORD options, const DWORD* declaration, IDirect3DDevice8* device,
                              LPD3DXMESH* cloneMesh) = 0;
    // The mesh's own buffers, one reference added.
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    // table null: *size := the number of entries. Otherwise copies every entry into table (size
    // may be null). A mesh that was never attribute-sorted has no table (0 entries).
    virtual HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) = 0;
    virtual HRESULT ConvertPointRepsToAdjacency(const DWORD* pointReps, DWORD* adjacency) = 0;
    virtual HRESULT ConvertAdjacencyToPointReps(const DWORD* adjacency, DWORD* pointReps) = 0;
    // Three neighbours per face (0xFFFFFFFF where an edge has none); vertices within epsilon of
    // each other in every coordinate count as one point.
    virtual HRESULT GenerateAdjacency(FLOAT epsilon, DWORD* adjacency) = 0;

protected:
    ~ID3DXBaseMesh() = default;
};
using LPD3DXBASEMESH = ID3DXBaseMesh*;

struct ID3DXMesh : ID3DXBaseMesh {
    // One DWORD per face. The attribute table is kept as it was: sort again after changing them.
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    // A new mesh with the faces reordered (ATTRSORT: stably by attribute, with a table) and the
    // vertices in the order the faces first use them (each group's own unless DONOTSPLIT; unused
    // ones kept at the end unless COMPACT; untouched with IGNOREVERTS). adjacencyOut (3 per face),
    // faceRemap (new face -> old face) and vertexRemap (new vertex -> old vertex) are optional.
    virtual HRESULT Optimize(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                             LPD3DXBUFFER* vertexRemap, LPD3DXMESH* optMesh) = 0;
    // The same, in place.
    virtual HRESULT OptimizeInplace(DWORD flags, const DWORD* adjacencyIn, DWORD* adjacencyOut, DWORD* faceRemap,
                                    LPD3DXBUFFER* vertexRemap) = 0;

protected:
    ~ID3DXMesh() = default;
};

// A mesh with bone weights as read from a file: the original mesh, and per bone the vertices it
// moves with their weights.
struct ID3DXSkinMesh : IUnknown {
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual HRESULT GetDeclaration(DWORD declaration[MAX_FVF_DECL_SIZE]) = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice8** device) = 0;
    virtual HRESULT GetVertexBuffer(IDirect3DVertexBuffer8** vertexBuffer) = 0;
    virtual HRESULT GetIndexBuffer(IDirect3DIndexBuffer8** indexBuffer) = 0;
    virtual HRESULT LockVertexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    virtual HRESULT LockIndexBuffer(DWORD flags, BYTE** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
    virtual HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT UnlockAttributeBuffer() = 0;
    virtual DWORD GetNumBones() = 0;
    // The mesh the weights refer to, one reference added.
    virtual HRESULT GetOriginalMesh(LPD3DXMESH* mesh) = 0;
    // Replaces a bone's influences (vertex indices below the vertex count).
    virtual HRESULT SetBoneInfluence(DWORD bone, DWORD numInfluences, const DWORD* vertices, const FLOAT* weights) = 0;
    virtual DWORD GetNumBoneInfluences(DWORD bone) = 0;
    // Copies the bone's influences into arrays of GetNumBoneInfluences entries.
    virtual HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, FLOAT* weights) = 0;
    // The most bones any vertex, or any face (over its three vertices), is moved by.
    virtual HRESULT GetMaxVertexInfluences(DWORD* maxVertexInfluences) = 0;
    virtual HRESULT GetMaxFaceInfluences(DWORD* maxFaceInfluences) = 0;
    // Hardware blending is not offered: E_NOTIMPL; skinning is done in software below.
    virtual HRESULT ConvertToBlendedMesh(DWORD options, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                         DWORD* numBoneCombinations, LPD3DXBUFFER* boneCombinationTable,
                                         DWORD* faceRemap, LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) = 0;
    virtual HRESULT ConvertToIndexedBlendedMesh(DWORD options, const DWORD* adjacencyIn, DWORD paletteSize,
                                                DWORD* adjacencyOut, DWORD* numBoneCombinations,
                                                LPD3DXBUFFER* boneCombinationTable, DWORD* faceRemap,
                                                LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) = 0;
    // A copy of the original mesh (same FVF, the given options) for UpdateSkinnedMesh to write;
    // minWeight is accepted and not used. adjacencyOut, faceRemap and vertexRemap are identity.
    virtual HRESULT GenerateSkinnedMesh(DWORD options, FLOAT minWeight, const DWORD* adjacencyIn, DWORD* adjacencyOut,
                                        DWORD* faceRemap, LPD3DXBUFFER* vertexRemap, LPD3DXMESH* mesh) = 0;
    // Software skinning into a mesh made by GenerateSkinnedMesh: each vertex's position is the
    // weighted sum of the original position through its bones' transforms, its normal the same
    // through the inverse transposes (the transforms themselves when that array is null),
    // normalised. Vertices no bone moves keep the original.
    virtual HRESULT UpdateSkinnedMesh(const D3DXMATRIX* boneTransforms, const D3DXMATRIX* boneInvTransposeTransforms,
                                      LPD3DXMESH mesh) = 0;

protected:
    ~ID3DXSkinMesh() = default;
};
using LPD3DXSKINMESH = ID3DXSkinMesh*;

// ---- Creation and loading ----

// An empty mesh of numFaces triangles and numVertices vertices (all zero) in buffers created on
// the device. D3DERR_INVALIDCALL for zero counts, a null device, or more than 65535 vertices
// without D3DXMESH_32BIT.
HRESULT WINAPI D3DXCreateMeshFVF(DWORD numFaces, DWORD numVertices, DWORD options, DWORD fvf,
                                 IDirect3DDevice8* device, LPD3DXMESH* mesh);

// Every Mesh of the file as one mesh: meshes inside frames are moved by their frames'
// transforms, polygons become triangle fans, the materials of all meshes follow one another and
// each face's attribute is the index of its material. The vertex format is D3DFVF_XYZ plus
// NORMAL, DIFFUSE and TEX1 as the file has normals, vertex colours and texture coordinates;
// MeshNormals' own face indices split vertices that take two normals. Optional outputs:
// adjacency (3 DWORDs per face), materials (D3DXMATERIAL array; null and 0 when the file has
// none) and their count.
HRESULT WINAPI D3DXLoadMeshFromX(LPCSTR fileName, DWORD options, IDirect3DDevice8* device, LPD3DXBUFFER* adjacency,
                                 LPD3DXBUFFER* materials, DWORD* numMaterials, LPD3DXMESH* mesh);
// The same from one Mesh (or Frame) data object of an open file.
HRESULT WINAPI D3DXLoadMeshFromXof(IDirectXFileData* xofMesh, DWORD options, IDirect3DDevice8* device,
                                   LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                   LPD3DXMESH* mesh);
// One Mesh data object with its SkinWeights: the bone names (array of char* into the buffer),
// the bone offset matrices (D3DXMATRIX array), and the skin mesh. A mesh without weights gives a
// skin mesh of 0 bones, and null name and offset buffers.
HRESULT WINAPI D3DXLoadSkinMeshFromXof(IDirectXFileData* xofMesh, DWORD options, IDirect3DDevice8* device,
                                       LPD3DXBUFFER* adjacency, LPD3DXBUFFER* materials, DWORD* numMaterials,
                                       LPD3DXBUFFER* boneNames, LPD3DXBUFFER* boneTransforms,
                                       LPD3DXSKINMESH* skinMesh);

// ---- Utilities ----

// Vertex normals of a mesh whose format has D3DFVF_NORMAL: each the normalised sum of the unit
// normals of the faces around it (clockwise faces face the viewer). With adjacency, vertices
// that adjacency joins share their normal. D3DERR_INVALIDCALL without a normal in the format.
HRESULT WINAPI D3DXComputeNormals(LPD3DXBASEMESH mesh, const DWORD* adjacency);
// The centroid of the positions and the largest distance from it.
HRESULT WINAPI D3DXComputeBoundingSphere(const void* pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* center,
                                         FLOAT* radius);
HRESULT WINAPI D3DXComputeBoundingBox(const void* pointsFVF, DWORD numVertices, DWORD fvf, D3DXVECTOR3* min,
                                      D3DXVECTOR3* max);
// Bytes per vertex of an FVF code.
UINT WINAPI D3DXGetFVFVertexSize(DWORD fvf);
// FVF code to vertex-shader declaration (stream 0, the fixed registers), and back.
HRESULT WINAPI D3DXDeclaratorFromFVF(DWORD fvf, DWORD declaration[MAX_FVF_DECL_SIZE]);
HRESULT WINAPI D3DXFVFFromDeclarator(const DWORD* declaration, DWORD* fvf);
