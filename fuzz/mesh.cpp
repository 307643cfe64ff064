// Static meshes from a .x file: the D3DX loader and the mesh utilities run on what it returns, the
// game's mesh object, and the collision triangles a cell builds from a mesh.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "game/cell.h"
#include "graphics/buffer.h"
#include "graphics/mesh.h"
#include "platform/d3dx8/mesh.h"

namespace {

// Writes the input to mesh.x and loads it with D3DXLoadMeshFromX on the shared device. If that
// succeeds, Exercise generates adjacency, clones the mesh to MESH_VERTEX_FVF, computes normals,
// sorts by attribute and compacts, takes a bounding sphere, and builds and releases collision
// triangles. After that, the same file is loaded and released through the game's MESH. Each
// interface that is obtained is released on its own path.
void Exercise(ID3DXMesh* mesh, IDirect3DDevice8* device) {
    const DWORD faces = mesh->GetNumFaces();
    // GenerateAdjacency fills three neighbour slots per face, so the array is sized faces times
    // three.
    std::vector<DWORD> adjacency(std::size_t{faces} * 3);
    mesh->GenerateAdjacency(0.0f, adjacency.data());
    ID3DXMesh* clone = nullptr;
    if (SUCCEEDED(mesh->CloneMeshFVF(D3DXMESH_MANAGED, MESH_VERTEX_FVF, device, &clone))) {
        D3DXComputeNormals(clone, adjacency.data());
        ID3DXMesh* sorted = nullptr;
        if (SUCCEEDED(clone->Optimize(D3DXMESHOPT_ATTRSORT | D3DXMESHOPT_COMPACT, adjacency.data(), nullptr, nullptr,
                                      nullptr, &sorted)))
            sorted->Release();
        BYTE* vertices = nullptr;
        if (SUCCEEDED(clone->LockVertexBuffer(0, &vertices))) {
            D3DXVECTOR3 centre;
            float radius = 0.0f;
            D3DXComputeBoundingSphere(vertices, clone->GetNumVertices(), clone->GetFVF(), &centre, &radius);
            clone->UnlockVertexBuffer();
        }
        clone->Release();
    }
    static COLLISION_MESH collision;
    collision.BuildFromMesh(mesh);
    collision.Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The device is made on the first call and reused for every later input.
    IDirect3DDevice8* device = fuzz::Device();
    if (!fuzz::WriteScratchFile("mesh.x", data, size)) return 0;

    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh* mesh = nullptr;
    if (SUCCEEDED(D3DXLoadMeshFromX("mesh.x", D3DXMESH_MANAGED, device, &adjacency, &materials, &materialCount, &mesh))) {
        Exercise(mesh, device);
        mesh->Release();
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    }

    // The game's own loader runs whether or not D3DX accepted the file, so both loaders see every
    // input.
    MESH object;
    object.Load("mesh.x", MESH_VERTEX_FVF);
    object.Release();
    return 0;
}
