// Skin meshes from Mesh data objects: bone names, offsets and influences kept, meshes without
// weights, software skinning, and damaged weights.
#include "tests/platform/d3dx8/mesh_fixture.h"
#include "platform/xfile/templates.h"

namespace mesh_test {
namespace {

// The first top-level data object of a .x text, with the file objects that keep it alive.
class XofObject {
public:
    // Everything the enumerator reads lives in text_, which is declared before the pointers and so
    // is filled before DirectXFileCreate runs. When a step fails, EXPECT records it and the later
    // pointers stay null. get() then returns null, and LoadSkin stops on that.
    explicit XofObject(const std::string& body) : text_(XText(body)) {
        EXPECT_EQ(DirectXFileCreate(&file_), DXFILE_OK);
        EXPECT_EQ(file_->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), XFILE_TEMPLATES_SIZE), DXFILE_OK);
        // The load descriptor points into text_ and does not copy it, so text_ must stay alive as
        // long as objects_ does.
        DXFILELOADMEMORY memory{text_.data(), static_cast<DWORD>(text_.size())};
        EXPECT_EQ(file_->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &objects_), DXFILE_OK)
            << xfile::LastError();
        // The data object is fetched only when the enumerator was created; otherwise data_ stays
        // null.
        if (objects_) {
            EXPECT_EQ(objects_->GetNextDataObject(&data_), DXFILE_OK);
        }
    }
    // The objects are released in the reverse order of their creation: the data object, then its
    // enumerator, then the file object.
    ~XofObject() {
        if (data_) data_->Release();
        if (objects_) objects_->Release();
        if (file_) file_->Release();
    }
    IDirectXFileData* get() const { return data_; }

private:
    std::string text_;
    IDirectXFile* file_ = nullptr;
    IDirectXFileEnumObject* objects_ = nullptr;
    IDirectXFileData* data_ = nullptr;
};

// The loader's out-parameters, released by the destructor when non-null. A test that takes
// ownership of one sets it to null first, as the weightless-mesh test does with skin. numMaterials
// starts at 99 so a test can see that the loader wrote it, including the 0 written on failure.
struct SkinLoaded {
    HRESULT hr = E_FAIL;
    ID3DXSkinMesh* skin = nullptr;
    ID3DXBuffer* adjacency = nullptr;
    ID3DXBuffer* materials = nullptr;
    ID3DXBuffer* names = nullptr;
    ID3DXBuffer* offsets = nullptr;
    DWORD numMaterials = 99;
    ~SkinLoaded() {
        for (IUnknown* p : {static_cast<IUnknown*>(skin), static_cast<IUnknown*>(adjacency),
                            static_cast<IUnknown*>(materials), static_cast<IUnknown*>(names),
                            static_cast<IUnknown*>(offsets)})
            if (p) p->Release();
    }
    // The names buffer holds one char pointer per bone and the offsets buffer holds one matrix per
    // bone. i must be below GetNumBones(), and the buffer must be non-null, which it is not for a
    // mesh without weights.
    const char* Name(DWORD i) const { return static_cast<char* const*>(names->GetBufferPointer())[i]; }
    const D3DXMATRIX& Offset(DWORD i) const { return static_cast<const D3DXMATRIX*>(offsets->GetBufferPointer())[i]; }
};

class SkinMeshTest : public MeshTest {
protected:
    // The XofObject is local, so the data object is released when LoadSkin returns. The skin and
    // buffers must stay usable after that. If the object is missing, ASSERT leaves only this
    // helper and out->hr keeps E_FAIL, so the caller's check on hr stops the test.
    void LoadSkin(const std::string& body, SkinLoaded* out) {
        XofObject object(body);
        ASSERT_NE(object.get(), nullptr);
        out->hr = D3DXLoadSkinMeshFromXof(object.get(), 0, device_, &out->adjacency, &out->materials,
                                          &out->numMaterials, &out->names, &out->offsets, &out->skin);
    }
};

// Two triangles over four corners; the arm bone moves corners 1 and 2, the hand corner 2 and 3.
// Normals give corner 2 two normals, so it is split and its weights go to both copies.
const char* const kSkinned = R"(
Mesh Body {
 4; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 1.0;1.0;0.0;, 0.0;1.0;0.0;;
 2; 3;0,2,1;, 3;0,3,2;;
 MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;0.0;1.0;; 2; 3;0,0,0;, 3;0,1,1;; }
 MeshMaterialList { 1; 1; 0;; Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }
 XSkinMeshHeader { 2; 4; 2; }
 SkinWeights {
  "Arm";
  2;
  1, 2;
  1.0, 0.25;
  1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;;
 }
 SkinWeights {
  "Hand";
  2;
  2, 3;
  0.75, 1.0;
  2.0,0.0,0.0,0.0, 0.0,2.0,0.0,0.0, 0.0,0.0,2.0,0.0, 5.0,6.0,7.0,1.0;;
 }
}
)";

TEST_F(SkinMeshTest, BonesKeepTheirNamesOffsetsAndInfluences) {
    SkinLoaded s;
    LoadSkin(kSkinned, &s);
    ASSERT_EQ(s.hr, D3D_OK);
    ASSERT_EQ(s.skin->GetNumBones(), 2u);
    EXPECT_STREQ(s.Name(0), "Arm");
    EXPECT_STREQ(s.Name(1), "Hand");
    ASSERT_EQ(s.offsets->GetBufferSize(), 2 * sizeof(D3DXMATRIX));
    // Hand's matrix has (5, 6, 7) in its last row, so _41 is 5. Its diagonal is 2, so _11 is 2.
    EXPECT_EQ(s.Offset(1)._41, 5.0f);
    EXPECT_EQ(s.Offset(1)._11, 2.0f);
    EXPECT_EQ(s.numMaterials, 1u);
    EXPECT_EQ(s.skin->GetNumFaces(), 2u);
    // Corner 2 took a second normal: five vertices, the copy numbered 4.
    ASSERT_EQ(s.skin->GetNumVertices(), 5u);
    EXPECT_EQ(s.skin->GetFVF(), static_cast<DWORD>(D3DFVF_XYZ | D3DFVF_NORMAL));
    // Arm weights corners 1 and 2. Corner 2 was split into copy 4, so Arm gains a third entry that
    // repeats the 0.25 weight.
    ASSERT_EQ(s.skin->GetNumBoneInfluences(0), 3u);
    DWORD vertices[3];
    float weights[3];
    ASSERT_EQ(s.skin->GetBoneInfluence(0, vertices, weights), D3D_OK);
    EXPECT_EQ(std::vector<DWORD>(vertices, vertices + 3), (std::vector<DWORD>{1, 2, 4}));
    EXPECT_EQ(std::vector<float>(weights, weights + 3), (std::vector<float>{1.0f, 0.25f, 0.25f}));
    DWORD most = 0;
    // Corner 2 and its copy are the only vertices under both bones, which gives 2. Each face
    // touches corner 2, so each face also sees two bones.
    ASSERT_EQ(s.skin->GetMaxVertexInfluences(&most), D3D_OK);
    EXPECT_EQ(most, 2u);
    ASSERT_EQ(s.skin->GetMaxFaceInfluences(&most), D3D_OK);
    EXPECT_EQ(most, 2u);
    // Bone 7 is past the two bones, so it counts zero influences and the fetch is refused.
    EXPECT_EQ(s.skin->GetNumBoneInfluences(7), 0u);
    EXPECT_EQ(s.skin->GetBoneInfluence(7, vertices, weights), D3DERR_INVALIDCALL);

    ID3DXMesh* original = nullptr;
    // GetOriginalMesh and GetDevice each hand out a reference, which the test releases at its end.
    ASSERT_EQ(s.skin->GetOriginalMesh(&original), D3D_OK);
    EXPECT_EQ(original->GetNumVertices(), 5u);
    EXPECT_EQ(Position(original, 4), D3DXVECTOR3(1, 1, 0));
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(s.skin->GetDevice(&device), D3D_OK);
    EXPECT_EQ(device, device_);
    device->Release();
    original->Release();
}

TEST_F(SkinMeshTest, AMeshWithoutWeightsHasNoBonesAndItsMeshOutlivesTheSkin) {
    SkinLoaded s;
    LoadSkin("Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;; }", &s);
    ASSERT_EQ(s.hr, D3D_OK);
    EXPECT_EQ(s.skin->GetNumBones(), 0u);
    EXPECT_EQ(s.names, nullptr);
    EXPECT_EQ(s.offsets, nullptr);
    EXPECT_EQ(s.materials, nullptr);
    EXPECT_EQ(s.numMaterials, 0u);
    ASSERT_NE(s.adjacency, nullptr);
    // One face with three edges gives three adjacency entries.
    EXPECT_EQ(s.adjacency->GetBufferSize(), 3 * sizeof(DWORD));
    ID3DXMesh* mesh = nullptr;
    ASSERT_EQ(s.skin->GetOriginalMesh(&mesh), D3D_OK);
    // The skin is released and nulled so SkinLoaded does not release it twice. The original mesh
    // keeps working through the reference GetOriginalMesh gave.
    s.skin->Release();
    s.skin = nullptr;
    EXPECT_EQ(mesh->GetNumFaces(), 1u);
    ID3DXMesh* sorted = nullptr;
    ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted), D3D_OK);
    sorted->Release();
    mesh->Release();
}

TEST_F(SkinMeshTest, SoftwareSkinningMovesVerticesByTheirWeightedBones) {
    SkinLoaded s;
    LoadSkin(kSkinned, &s);
    ASSERT_EQ(s.hr, D3D_OK);
    ID3DXMesh* skinned = nullptr;
    DWORD adjacency[6] = {};
    // Both out-arrays are sized for two faces: three adjacency entries per face, and one remap
    // entry per face. The remap is preset to 9 so the check shows it was overwritten.
    DWORD faceRemap[2] = {9, 9};
    ASSERT_EQ(s.skin->GenerateSkinnedMesh(D3DXMESH_SYSTEMMEM, 0.0f, nullptr, adjacency, faceRemap, nullptr, &skinned),
              D3D_OK);
    EXPECT_EQ(faceRemap[1], 1u);
    EXPECT_EQ(skinned->GetNumVertices(), 5u);
    D3DXMATRIX bones[2];
    D3DXMatrixTranslation(&bones[0], 0, 10, 0);
    D3DXMatrixTranslation(&bones[1], 100, 0, 0);
    // The bone matrices are applied as given, without the offsets from the file. Corner 3,
    // weighted 1.0 to Hand, ends at (0,1,0) plus (100,0,0). It is not scaled by Hand's offset of
    // 2.
    ASSERT_EQ(s.skin->UpdateSkinnedMesh(bones, nullptr, skinned), D3D_OK);
    EXPECT_EQ(Position(skinned, 0), D3DXVECTOR3(0, 0, 0));  // no bone moves it
    EXPECT_EQ(Position(skinned, 1), D3DXVECTOR3(1, 10, 0));
    // 0.25 of (1, 11, 0) and 0.75 of (101, 1, 0), on both copies of the corner.
    EXPECT_EQ(Position(skinned, 2), D3DXVECTOR3(76, 3.5f, 0));
    EXPECT_EQ(Position(skinned, 4), D3DXVECTOR3(76, 3.5f, 0));
    EXPECT_EQ(Position(skinned, 3), D3DXVECTOR3(100, 1, 0));
    // Translations leave the normals as they were.
    const std::vector<float> n = Floats(skinned, 12, 3);
    EXPECT_EQ(n[3 * 1 + 2], -1.0f);
    EXPECT_EQ(n[3 * 4 + 2], 1.0f);
    // Without bone matrices there is nothing to skin with, so the call is refused.
    EXPECT_EQ(s.skin->UpdateSkinnedMesh(nullptr, nullptr, skinned), D3DERR_INVALIDCALL);

    // The out pointer starts non-null so the test shows that the unimplemented call clears it.
    ID3DXMesh* blended = reinterpret_cast<ID3DXMesh*>(1);
    EXPECT_EQ(s.skin->ConvertToBlendedMesh(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &blended),
              E_NOTIMPL);
    EXPECT_EQ(blended, nullptr);
    skinned->Release();
}

TEST_F(SkinMeshTest, DamagedWeightsAndOtherObjectsAreRefused) {
    SkinLoaded past;
    LoadSkin(R"(
Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3;0,1,2;;
 SkinWeights { "Bone"; 1; 3; 1.0; 1.0,0.0,0.0,0.0, 0.0,1.0,0.0,0.0, 0.0,0.0,1.0,0.0, 0.0,0.0,0.0,1.0;; }
}
)",
             &past);
    // Weight index 3 lies past the three vertices 0 to 2. The whole load fails, every output stays
    // null, and numMaterials is set to 0.
    EXPECT_EQ(past.hr, D3DXERR_INVALIDDATA);
    EXPECT_EQ(past.skin, nullptr);
    EXPECT_EQ(past.adjacency, nullptr);
    EXPECT_EQ(past.numMaterials, 0u);

    SkinLoaded frame;
    LoadSkin("Frame Root { }", &frame);
    // A Frame is not a Mesh object, so the loader refuses the call itself and does not report bad
    // data.
    EXPECT_EQ(frame.hr, D3DERR_INVALIDCALL);
    EXPECT_EQ(frame.skin, nullptr);
}

}  // namespace
}  // namespace mesh_test
