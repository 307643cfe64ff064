// The scene fixture read in every encoding: objects, names, flattened data, children in file
// order, references and their resolution.
#include <algorithm>
#include <cmath>

#include "tests/platform/xfile/scene_fixture.h"

using namespace xfile_test;

namespace {

// Names one scene encoding for the parameterised tests; make builds its bytes.
struct Encoding {
    const char* name;
    std::string (*make)();
};

std::string Text32() { return SceneText(false); }
std::string Text64() { return SceneText(true); }
std::string Binary32() { return SceneBinary(4); }
std::string Binary64() { return SceneBinary(8); }
std::string TextZip() { return Compress(SceneText()); }
std::string BinaryZip() { return Compress(SceneBinary()); }
// Small block sizes split the compressed stream into many blocks, so inflating it must work across
// block boundaries.
std::string TextZipSmallBlocks() { return Compress(SceneText(), 64); }
std::string BinaryZip64SmallBlocks() { return Compress(SceneBinary(8), 40); }

// The buffer starts zeroed, so a failed call still yields an empty string; names must fit in 63
// characters.
std::string NameOf(IDirectXFileObject* o) {
    char name[64] = {};
    DWORD size = sizeof name;
    EXPECT_EQ(o->GetName(name, &size), DXFILE_OK);
    return name;
}

// Asserts that the next child exists and is a data object, not a reference.
void NextChild(IDirectXFileData* parent, Ref<IDirectXFileData>& out) {
    Ref<IDirectXFileObject> child;
    ASSERT_EQ(parent->GetNextObject(child.Out()), DXFILE_OK);
    ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(out.Out())), S_OK);
}

// Asserts that the next child is a reference and does not also answer as data.
void NextReference(IDirectXFileData* parent, Ref<IDirectXFileDataReference>& out) {
    Ref<IDirectXFileObject> child;
    ASSERT_EQ(parent->GetNextObject(child.Out()), DXFILE_OK);
    Ref<IDirectXFileData> notData;
    EXPECT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(notData.Out())), E_NOINTERFACE);
    ASSERT_EQ(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(out.Out())), S_OK);
}

const GUID& TypeOf(IDirectXFileData* d) {
    const GUID* type = nullptr;
    EXPECT_EQ(d->GetType(&type), DXFILE_OK);
    return *type;
}

// Past the last child, GetNextObject reports NOMOREOBJECTS and leaves the out pointer null.
void ExpectNoMoreChildren(IDirectXFileData* d) {
    Ref<IDirectXFileObject> none;
    EXPECT_EQ(d->GetNextObject(none.Out()), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(none.get(), nullptr);
}

// Walks the scene in file order and checks each object's type, name and flattened bytes; every
// value is one that 4-byte and 8-byte floats both hold exactly, so all encodings must pass
// unchanged.
void CheckScene(IDirectXFileEnumObject* e) {
    DWORD size = 0;
    void* data = nullptr;

    Ref<IDirectXFileData> header;
    ASSERT_EQ(e->GetNextDataObject(header.Out()), DXFILE_OK);
    EXPECT_EQ(TypeOf(header.get()), TID_DXFILEHeader);
    ASSERT_EQ(header->GetData(nullptr, &size, &data), DXFILE_OK);
    // Header flattens to two WORDs and a DWORD: 2+2+4.
    ASSERT_EQ(size, 8u);
    EXPECT_EQ(At<WORD>(data, 0), 1);
    EXPECT_EQ(At<WORD>(data, 2), 0);
    EXPECT_EQ(At<DWORD>(data, 4), 1u);

    Ref<IDirectXFileData> root;
    ASSERT_EQ(e->GetNextDataObject(root.Out()), DXFILE_OK);
    EXPECT_EQ(TypeOf(root.get()), TID_D3DRMFrame);
    EXPECT_EQ(NameOf(root.get()), "Root");
    ASSERT_EQ(root->GetData(nullptr, &size, &data), DXFILE_OK);
    // Root has no members of its own, only children.
    EXPECT_EQ(size, 0u);

    Ref<IDirectXFileData> matrix;
    NextChild(root.get(), matrix);
    EXPECT_EQ(TypeOf(matrix.get()), TID_D3DRMFrameTransformMatrix);
    ASSERT_EQ(matrix->GetData(nullptr, &size, &data), DXFILE_OK);
    ASSERT_EQ(size, 64u);
    EXPECT_EQ(At<float>(data, 0), 1.0f);
    // The translation row starts at 48, the thirteenth float.
    EXPECT_EQ(At<float>(data, 48), 10.0f);
    EXPECT_EQ(At<float>(data, 52), 20.0f);
    EXPECT_EQ(At<float>(data, 56), 30.0f);
    EXPECT_EQ(At<float>(data, 60), 1.0f);

    Ref<IDirectXFileData> arm, leg, tail;
    NextChild(root.get(), arm);
    NextChild(root.get(), leg);
    NextChild(root.get(), tail);
    EXPECT_EQ(NameOf(arm.get()), "Arm");
    EXPECT_EQ(NameOf(leg.get()), "Leg");
    EXPECT_EQ(NameOf(tail.get()), "Tail");
    // The transform matrix is Root's first child, followed by the three frames in file order and
    // nothing more.
    ExpectNoMoreChildren(root.get());

    Ref<IDirectXFileData> mesh;
    NextChild(arm.get(), mesh);
    EXPECT_EQ(TypeOf(mesh.get()), TID_D3DRMMesh);
    EXPECT_EQ(NameOf(mesh.get()), "ArmMesh");
    ASSERT_EQ(mesh->GetData(nullptr, &size, &data), DXFILE_OK);
    // nVertices, four 12-byte vertices, nFaces, then each face as a count and its indices:
    // 4+48+4+16+20 is 92, with nFaces at 52.
    EXPECT_EQ(size, 4u + 4 * 12 + 4 + (4 + 12) + (4 + 16));
    EXPECT_EQ(At<DWORD>(data, 0), 4u);
    // Vertex 2 is (1,1,0), so its x is at 28 and its y at 32.
    EXPECT_EQ(At<float>(data, 4 + 2 * 12 + 0), 1.0f);
    EXPECT_EQ(At<float>(data, 4 + 2 * 12 + 4), 1.0f);
    EXPECT_EQ(At<DWORD>(data, 52), 2u);
    ASSERT_EQ(mesh->GetData("faces", &size, &data), DXFILE_OK);
    // faces alone is 16+20 bytes: the second face's count 4 is at 16 and its last index, 3, is at
    // 32.
    ASSERT_EQ(size, 36u);
    EXPECT_EQ(At<DWORD>(data, 0), 3u);
    EXPECT_EQ(At<DWORD>(data, 16), 4u);
    EXPECT_EQ(At<DWORD>(data, 32), 3u);
    ASSERT_EQ(mesh->GetData("nFaces", &size, &data), DXFILE_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(At<DWORD>(data, 0), 2u);

    Ref<IDirectXFileData> materials, normals, coords;
    NextChild(mesh.get(), materials);
    NextChild(mesh.get(), normals);
    NextChild(mesh.get(), coords);
    ExpectNoMoreChildren(mesh.get());
    EXPECT_EQ(TypeOf(materials.get()), TID_D3DRMMeshMaterialList);
    EXPECT_EQ(TypeOf(normals.get()), TID_D3DRMMeshNormals);
    EXPECT_EQ(TypeOf(coords.get()), TID_D3DRMMeshTextureCoords);
    ASSERT_EQ(normals->GetData(nullptr, &size, &data), DXFILE_OK);
    // nNormals, one 12-byte normal, nFaceNormals, then two faces laid out as in the mesh; the
    // normal's z is at 12.
    EXPECT_EQ(size, 4u + 12 + 4 + 16 + 20);
    EXPECT_EQ(At<float>(data, 12), -1.0f);
    ASSERT_EQ(coords->GetData("textureCoords", &size, &data), DXFILE_OK);
    EXPECT_EQ(size, 32u);
    // The third coordinate (1,1) starts at 16, so its second value is at 20.
    EXPECT_EQ(At<float>(data, 20), 1.0f);

    Ref<IDirectXFileData> material, texture;
    NextChild(materials.get(), material);
    EXPECT_EQ(NameOf(material.get()), "Red");
    ASSERT_EQ(material->GetData(nullptr, &size, &data), DXFILE_OK);
    // Eleven floats: a four-value face color, the power at 16, then two three-value colors.
    EXPECT_EQ(size, 44u);
    EXPECT_EQ(At<float>(data, 16), 5.0f);
    NextChild(material.get(), texture);
    EXPECT_EQ(TypeOf(texture.get()), TID_D3DRMTextureFilename);
    ASSERT_EQ(texture->GetData("filename", &size, &data), DXFILE_OK);
    ASSERT_EQ(size, sizeof(char*));
    // The backslash in the file name reaches the data unchanged.
    EXPECT_STREQ(At<const char*>(data, 0), "tex\\red.bmp");

    Ref<IDirectXFileData> walk;
    ASSERT_EQ(e->GetNextDataObject(walk.Out()), DXFILE_OK);
    EXPECT_EQ(TypeOf(walk.get()), TID_D3DRMAnimationSet);
    Ref<IDirectXFileData> anim, lost;
    NextChild(walk.get(), anim);
    NextChild(walk.get(), lost);
    EXPECT_EQ(TypeOf(anim.get()), TID_D3DRMAnimation);

    // The reference keeps the name the file wrote; Resolve returns the frame it names, and that
    // frame's children can be walked again.
    Ref<IDirectXFileDataReference> toArm;
    NextReference(anim.get(), toArm);
    EXPECT_EQ(NameOf(toArm.get()), "Arm");
    Ref<IDirectXFileData> resolved;
    ASSERT_EQ(toArm->Resolve(resolved.Out()), DXFILE_OK);
    EXPECT_EQ(TypeOf(resolved.get()), TID_D3DRMFrame);
    EXPECT_EQ(NameOf(resolved.get()), "Arm");
    Ref<IDirectXFileData> resolvedMesh;
    NextChild(resolved.get(), resolvedMesh);
    EXPECT_EQ(NameOf(resolvedMesh.get()), "ArmMesh");

    Ref<IDirectXFileData> keys, options;
    NextChild(anim.get(), keys);
    NextChild(anim.get(), options);
    ExpectNoMoreChildren(anim.get());
    EXPECT_EQ(TypeOf(keys.get()), TID_D3DRMAnimationKey);
    EXPECT_EQ(TypeOf(options.get()), TID_D3DRMAnimationOptions);
    ASSERT_EQ(keys->GetData(nullptr, &size, &data), DXFILE_OK);
    // keyType and nKeys, then 24 bytes per key (a time, a value count and four floats): the second
    // key's time is at 32 and its second value at 44.
    ASSERT_EQ(size, 8u + 2 * 24);
    EXPECT_EQ(At<DWORD>(data, 0), 0u);
    EXPECT_EQ(At<DWORD>(data, 4), 2u);
    EXPECT_EQ(At<DWORD>(data, 8), 0u);
    EXPECT_EQ(At<DWORD>(data, 12), 4u);
    EXPECT_EQ(At<float>(data, 16), 1.0f);
    EXPECT_EQ(At<DWORD>(data, 32), 10u);
    EXPECT_EQ(At<float>(data, 44), 1.0f);

    EXPECT_EQ(NameOf(lost.get()), "Lost");
    Ref<IDirectXFileDataReference> nowhere;
    NextReference(lost.get(), nowhere);
    EXPECT_EQ(NameOf(nowhere.get()), "Nowhere");
    Ref<IDirectXFileData> none;
    // A reference to a name that no object carries fails to resolve and leaves the out pointer
    // null.
    EXPECT_EQ(nowhere->Resolve(none.Out()), DXFILEERR_NOTFOUND);
    EXPECT_EQ(none.get(), nullptr);
    Ref<IDirectXFileData> positions;
    NextChild(lost.get(), positions);
    ASSERT_EQ(positions->GetData("keys", &size, &data), DXFILE_OK);
    // One key made of a time, a count and three floats: 4+4+12 is 20, with the values at 8, 12 and
    // 16.
    ASSERT_EQ(size, 20u);
    EXPECT_EQ(At<DWORD>(data, 0), 5u);
    EXPECT_EQ(At<float>(data, 8), 1.5f);
    EXPECT_EQ(At<float>(data, 16), -3.5f);

    Ref<IDirectXFileData> end;
    // After the animation set, the enumerator has no objects left.
    EXPECT_EQ(e->GetNextDataObject(end.Out()), DXFILEERR_NOMOREOBJECTS);
    EXPECT_EQ(end.get(), nullptr);
}

class SceneInEveryEncoding : public testing::TestWithParam<Encoding> {};

TEST_P(SceneInEveryEncoding, ReadsObjectsDataChildrenAndReferences) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), GetParam().make(), e), DXFILE_OK) << xfile::LastError();
    CheckScene(e.get());
}

// Every encoding must dump exactly as the 32-bit text file does.
TEST_P(SceneInEveryEncoding, DumpsTheSameAsTheTextFile) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> text, other;
    ASSERT_EQ(OpenMemory(file.get(), SceneText(), text), DXFILE_OK);
    ASSERT_EQ(OpenMemory(file.get(), GetParam().make(), other), DXFILE_OK) << xfile::LastError();
    std::string expected = Dump(text.get());
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(Dump(other.get()), expected);
}

// The naming lambda turns each Encoding into its test-name suffix.
INSTANTIATE_TEST_SUITE_P(Encodings, SceneInEveryEncoding,
                         testing::Values(Encoding{"Text32", Text32}, Encoding{"Text64", Text64},
                                         Encoding{"Binary32", Binary32}, Encoding{"Binary64", Binary64},
                                         Encoding{"TextZip", TextZip}, Encoding{"BinaryZip", BinaryZip},
                                         Encoding{"TextZipSmallBlocks", TextZipSmallBlocks},
                                         Encoding{"BinaryZip64SmallBlocks", BinaryZip64SmallBlocks}),
                         [](const testing::TestParamInfo<Encoding>& info) { return std::string(info.param.name); });

TEST(XFileScene, SmallBlocksNeedTheDictionaryOfTheBlocksBefore) {
    // Without the carried dictionary the later blocks' back-references could not be followed;
    // the same scene framed in 64-byte blocks must still inflate to the same file.
    std::string zipped = Compress(SceneText(), 64);
    EXPECT_GT(std::count(zipped.begin(), zipped.end(), 'C'), 20);
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), zipped, e), DXFILE_OK) << xfile::LastError();
}

// texture here holds the material Red, which is found by name although it is nested; its child
// keeps its data after the enumerator, the parent and the file are all released.
TEST(XFileScene, DataOutlivesTheEnumeratorAndTheParents) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), SceneText(), e), DXFILE_OK);
    Ref<IDirectXFileData> texture;
    ASSERT_EQ(e->GetDataObjectByName("Red", texture.Out()), DXFILE_OK);
    Ref<IDirectXFileData> child;
    NextChild(texture.get(), child);
    // After these resets, child is the only reference the test still holds.
    e.Reset();
    texture.Reset();
    file.Reset();
    DWORD size = 0;
    void* data = nullptr;
    ASSERT_EQ(child->GetData(nullptr, &size, &data), DXFILE_OK);
    EXPECT_STREQ(At<const char*>(data, 0), "tex\\red.bmp");
}

// Lookup by name and by id both search nested objects, and B sits inside A.
TEST(XFileScene, EnumeratorFindsObjectsAnywhereByNameAndById) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    std::string text = "xof 0302txt 0032\nFrame A { Frame B { <12345678-9ABC-DEF0-1122-334455667788> } }\n";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK);
    Ref<IDirectXFileData> b;
    ASSERT_EQ(e->GetDataObjectByName("B", b.Out()), DXFILE_OK);
    GUID id{};
    ASSERT_EQ(b->GetId(&id), DXFILE_OK);
    const GUID expected = {0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
    EXPECT_EQ(id, expected);
    Ref<IDirectXFileData> byId;
    ASSERT_EQ(e->GetDataObjectById(expected, byId.Out()), DXFILE_OK);
    EXPECT_EQ(NameOf(byId.get()), "B");
    Ref<IDirectXFileData> missing;
    EXPECT_EQ(e->GetDataObjectByName("C", missing.Out()), DXFILEERR_NOTFOUND);
    Ref<IDirectXFileData> a;
    ASSERT_EQ(e->GetDataObjectByName("A", a.Out()), DXFILE_OK);
    EXPECT_EQ(a->GetId(&id), DXFILE_OK);
    // An object written without an id reports GUID_NULL.
    EXPECT_EQ(id, GUID_NULL);
}

}  // namespace
