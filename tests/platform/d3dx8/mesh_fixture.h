// A device for the mesh tests, .x texts written to files of their own, and readers of a mesh's
// vertices, indices and attributes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/d3dx8/mesh.h"
#include "tests/platform/d3d8/device_fixture.h"

namespace mesh_test {

// All bits set. Tests compare adjacency entries that have no neighbouring face against it, and the
// reference rules also use it to mark a vertex that has not yet taken a normal.
constexpr DWORD kNone = 0xFFFFFFFF;

// Prepends the standard text .x header (format version 03.02, text, 32-bit floats), so test bodies
// hold only data objects.
inline std::string XText(const std::string& body) { return "xof 0302txt 0032\n" + body; }

// What D3DXLoadMeshFromX hands back, released when the holder goes.
struct Loaded {
    HRESULT hr = E_FAIL;
    ID3DXMesh* mesh = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    // Starts at a value no loader would write, so a test can tell whether the count was set. A
    // missing file, for example, must turn it into 0.
    DWORD numMaterials = 1234;

    Loaded() = default;
    // Copying is deleted because the destructor releases each interface; a copy would release them
    // a second time.
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded() {
        if (mesh) mesh->Release();
        if (adjacency) adjacency->Release();
        if (materials) materials->Release();
    }
    // Expects materials to be non-null and i below numMaterials; nothing is checked here.
    const D3DXMATERIAL& Material(DWORD i) const {
        return static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer())[i];
    }
    // Holds three entries per face, and expects adjacency to be non-null.
    const DWORD* Adjacency() const { return static_cast<const DWORD*>(adjacency->GetBufferPointer()); }
};

class MeshTest : public d3d8_test::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The folder is named by process id and test name, so concurrent runs and separate tests
        // never write into each other's files. TearDown removes it.
        folder_ = std::filesystem::temp_directory_path() /
                  ("varneld-mesh-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        // The error_code overload keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        DeviceTest::TearDown();
    }

    // Writes a whole .x file (header included) and gives its path.
    std::string WriteFile(const std::string& bytes, const std::string& name = "mesh.x") {
        const std::string path = (folder_ / name).string();
        // Binary mode writes the bytes unchanged, which binary and compressed .x files need. The
        // temporary stream closes at the end of this statement, so the file is complete before the
        // path is handed to the loader.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Every call writes to the same mesh.x, replacing the previous file. The interfaces it returns
    // are owned by out.
    void Load(const std::string& body, Loaded* out, DWORD options = D3DXMESH_MANAGED) {
        const std::string path = WriteFile(XText(body));
        out->hr = D3DXLoadMeshFromX(path.c_str(), options, device_, &out->adjacency, &out->materials,
                                    &out->numMaterials, &out->mesh);
    }

    static std::vector<DWORD> Indices(ID3DXBaseMesh* mesh) {
        std::vector<DWORD> out(mesh->GetNumFaces() * 3);
        BYTE* data = nullptr;
        EXPECT_EQ(mesh->LockIndexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        // Index width follows the mesh's own options: 4 bytes per index with 32-bit indices,
        // otherwise 2 bytes widened to DWORD. memcpy sidesteps alignment and aliasing.
        const bool wide = mesh->GetOptions() & D3DXMESH_32BIT;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (wide) {
                std::memcpy(&out[i], data + 4 * i, 4);
            } else {
                WORD w;
                std::memcpy(&w, data + 2 * i, 2);
                out[i] = w;
            }
        }
        mesh->UnlockIndexBuffer();
        return out;
    }

    static std::vector<DWORD> Attributes(ID3DXMesh* mesh) {
        DWORD* data = nullptr;
        EXPECT_EQ(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        // The attribute buffer holds one DWORD per face.
        std::vector<DWORD> out(data, data + mesh->GetNumFaces());
        mesh->UnlockAttributeBuffer();
        return out;
    }

    // count floats of every vertex, from a byte offset.
    static std::vector<float> Floats(ID3DXBaseMesh* mesh, UINT offset, int count) {
        // Values come out vertex by vertex, count floats each. Offset 0 reads the position; 12
        // reads whatever follows the three position floats, such as the normal.
        const UINT stride = D3DXGetFVFVertexSize(mesh->GetFVF());
        std::vector<float> out;
        BYTE* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v)
            for (int i = 0; i < count; ++i) {
                float f;
                std::memcpy(&f, data + v * stride + offset + 4 * i, 4);
                out.push_back(f);
            }
        mesh->UnlockVertexBuffer();
        return out;
    }

    static std::vector<DWORD> Dwords(ID3DXBaseMesh* mesh, UINT offset) {
        const UINT stride = D3DXGetFVFVertexSize(mesh->GetFVF());
        std::vector<DWORD> out;
        BYTE* data = nullptr;
        EXPECT_EQ(mesh->LockVertexBuffer(D3DLOCK_READONLY, &data), D3D_OK);
        for (DWORD v = 0; v < mesh->GetNumVertices(); ++v) {
            DWORD d;
            std::memcpy(&d, data + v * stride + offset, 4);
            out.push_back(d);
        }
        mesh->UnlockVertexBuffer();
        return out;
    }

    // Reads every position and then picks one, so vertex must be below GetNumVertices.
    static D3DXVECTOR3 Position(ID3DXBaseMesh* mesh, DWORD vertex) {
        const std::vector<float> p = Floats(mesh, 0, 3);
        return {p[3 * vertex], p[3 * vertex + 1], p[3 * vertex + 2]};
    }

    std::filesystem::path folder_;
};

// A mesh made in code: one triangle per face, three vertices of its own each, whose x is the
// face number, with the given attributes.
inline ID3DXMesh* FacesWithAttributes(IDirect3DDevice8* device, const std::vector<DWORD>& attributes,
                                      DWORD fvf = D3DFVF_XYZ, DWORD options = D3DXMESH_MANAGED) {
    const DWORD faces = static_cast<DWORD>(attributes.size());
    ID3DXMesh* mesh = nullptr;
    EXPECT_EQ(D3DXCreateMeshFVF(faces, faces * 3, options, fvf, device, &mesh), D3D_OK);
    // On failure the expectation above has already been recorded, and the caller gets null.
    if (!mesh) return nullptr;
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    BYTE* vertices = nullptr;
    mesh->LockVertexBuffer(0, &vertices);
    for (DWORD v = 0; v < faces * 3; ++v) {
        // Vertex v gets x = v/3 (its face) and y = v%3 (its corner), so vertex 7 stands at (2, 1,
        // 0). Fields past the first 12 bytes of a wider FVF are left as created.
        const float p[3] = {static_cast<float>(v / 3), static_cast<float>(v % 3), 0.0f};
        std::memcpy(vertices + v * stride, p, sizeof p);
    }
    mesh->UnlockVertexBuffer();
    BYTE* indices = nullptr;
    mesh->LockIndexBuffer(0, &indices);
    // Indices are written as 16-bit values equal to their position, so face f uses vertices 3f,
    // 3f+1 and 3f+2.
    for (DWORD i = 0; i < faces * 3; ++i) {
        const WORD w = static_cast<WORD>(i);
        std::memcpy(indices + 2 * i, &w, 2);
    }
    mesh->UnlockIndexBuffer();
    DWORD* attribs = nullptr;
    mesh->LockAttributeBuffer(0, &attribs);
    std::copy(attributes.begin(), attributes.end(), attribs);
    mesh->UnlockAttributeBuffer();
    return mesh;
}

}  // namespace mesh_test
