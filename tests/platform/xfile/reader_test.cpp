// The reader's face beyond the scene: template declarations in a file (text and binary), the
// layout of flattened data, names, registration, loading from files, interfaces.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/win32.h"
#include "platform/xfile/templates.h"
#include "tests/platform/xfile/xfile_test_util.h"

using namespace xfile_test;

namespace {

// Text sample with a 0064 header whose own template mixes every scalar width, a two-dimensional
// array sized by earlier members, a Vector, a string array sized by nNames and a fixed array; the
// object One supplies values in member order, and the Vector's three values end with a double
// semicolon.
const char kSampleFile[] = R"(xof 0302txt 0064
template Sample {
 <AAAAAAAA-0000-0000-0000-000000000001>
 WORD w;
 SWORD s;
 DOUBLE d;
 CHAR c;
 UCHAR u;
 DWORD rows;
 DWORD cols;
 array WORD grid[rows][cols];
 Vector v;
 DWORD nNames;
 array STRING names[nNames];
 array UCHAR fixed[3];
}
Sample One {
 65535; -2; 0.25; -5; 200;
 2; 3; 1,2,3,4,5,6;
 1.0;2.0;3.0;;
 2; "a", "bc";
 7,8,9;
}
)";

// Flattened data is packed with no padding: w at 0, s at 2, d at 4, c at 12, u at 13, rows at 14,
// cols at 18, the 2x3 grid from 22 to 33, the Vector from 34 to 45, nNames at 46, then one pointer
// per string from 50, and the three fixed bytes after the pointers.
TEST(XFileReader, FlattensFileTemplatesPackedInMemberOrder) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), kSampleFile, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> one;
    ASSERT_EQ(e->GetNextDataObject(one.Out()), DXFILE_OK);
    const GUID* type = nullptr;
    ASSERT_EQ(one->GetType(&type), DXFILE_OK);
    // GetType reports the GUID written inside the file's template declaration; Data4[7] is its
    // last byte, 01.
    EXPECT_EQ(type->Data1, 0xAAAAAAAAu);
    EXPECT_EQ(type->Data4[7], 1);

    DWORD size = 0;
    void* d = nullptr;
    ASSERT_EQ(one->GetData(nullptr, &size, &d), DXFILE_OK);
    // Each STRING member flattens to a char pointer, so every offset after the names depends on
    // the pointer size of the build.
    const std::size_t p = sizeof(char*);
    // 50 is 2+2+8+1+1+4+4+12+12+4, the members up to and including nNames; two pointers and three
    // fixed bytes follow.
    ASSERT_EQ(size, 50 + 2 * p + 3);
    EXPECT_EQ(At<WORD>(d, 0), 65535);
    EXPECT_EQ(At<SHORT>(d, 2), -2);
    // DOUBLE takes 8 bytes, which is why CHAR lands at 12 rather than 8.
    EXPECT_EQ(At<double>(d, 4), 0.25);
    EXPECT_EQ(At<signed char>(d, 12), -5);
    EXPECT_EQ(At<unsigned char>(d, 13), 200);
    EXPECT_EQ(At<DWORD>(d, 14), 2u);
    EXPECT_EQ(At<DWORD>(d, 18), 3u);
    // grid is stored row after row, so the values 1 to 6 sit at 22, 24, 26, 28, 30 and 32.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(At<WORD>(d, 22 + 2 * static_cast<std::size_t>(i)), i + 1);
    // The Vector stays three 4-byte floats under this 0064 header, even though the DOUBLE member
    // took 8 bytes: x is at 34 and z at 42.
    EXPECT_EQ(At<float>(d, 34), 1.0f);
    EXPECT_EQ(At<float>(d, 42), 3.0f);
    EXPECT_EQ(At<DWORD>(d, 46), 2u);
    // Each string pointer leads to the quoted text as a NUL-terminated string.
    EXPECT_STREQ(At<const char*>(d, 50), "a");
    EXPECT_STREQ(At<const char*>(d, 50 + p), "bc");
    // The last fixed byte, 9, sits two bytes past the end of the two pointers.
    EXPECT_EQ(At<unsigned char>(d, 50 + 2 * p + 2), 9);

    // Naming a member narrows GetData to that member's span: grid is 2 rows by 3 columns of 2-byte
    // WORDs, so 12 bytes.
    ASSERT_EQ(one->GetData("grid", &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 12u);
    ASSERT_EQ(one->GetData("v", &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 12u);
    // d now points at the Vector itself, so y is at offset 4.
    EXPECT_EQ(At<float>(d, 4), 2.0f);
    // An unknown member name and a missing size pointer are refused with different codes.
    EXPECT_EQ(one->GetData("nothing", &size, &d), DXFILEERR_NOTFOUND);
    EXPECT_EQ(one->GetData(nullptr, nullptr, &d), DXFILEERR_BADVALUE);
}

// A binary stream declares the template Thing with a GUID and the members n, v, pair, label and
// note, and then writes one Thing object; the size asserted below shows how those members flatten.
TEST(XFileReader, ReadsBinaryTemplateDeclarationsAndBothStringTerminators) {
    const GUID thing = {0x01020304, 0x0506, 0x0708, {1, 2, 3, 4, 5, 6, 7, 8}};
    BinaryWriter w;
    w.Token(31).Name("Thing").Open().Guid(thing);
    w.Token(41).Name("n").Token(20);
    w.Token(52).Token(42).Name("v").Token(14).Name("n").Token(15).Token(20);
    w.Token(52).Token(41).Name("pair").Token(14).Integer(2).Token(15).Token(20);
    w.Token(49).Name("label").Token(20);
    w.Token(49).Name("note").Token(20);
    w.Token(14).Token(18).Token(18).Token(18).Token(15);
    w.Close();
    // The object's values are the count 2, two floats and two integers, followed by its two
    // strings.
    w.Begin("Thing", "t").Integer(2).Floats({0.5, 1.5}).Ints({7, 8});
    // The first string ends with the terminator passed as String's second argument, and the
    // second, written by hand, ends with another, so the reader must accept both endings.
    w.String("hi", 19);
    w.Token(2).Raw(std::string("\x02\0\0\0ok", 6)).Token(20);  // WORD terminator
    // A Frame written after the values becomes Thing's child; the outer Close ends Thing.
    w.Begin("Frame", "Inside").Close();
    w.Close();

    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), w.Bytes(), e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> t;
    ASSERT_EQ(e->GetNextDataObject(t.Out()), DXFILE_OK);
    const GUID* type = nullptr;
    ASSERT_EQ(t->GetType(&type), DXFILE_OK);
    EXPECT_EQ(*type, thing);
    DWORD size = 0;
    void* d = nullptr;
    ASSERT_EQ(t->GetData(nullptr, &size, &d), DXFILE_OK);
    // 4 for the count, 8 for the two floats, 8 for the two integers, then one pointer per string:
    // the float at 8 is the second float, the DWORD at 16 is the second integer, and the strings
    // start at 20.
    ASSERT_EQ(size, 4 + 8 + 8 + 2 * sizeof(char*));
    EXPECT_EQ(At<float>(d, 8), 1.5f);
    EXPECT_EQ(At<DWORD>(d, 16), 8u);
    EXPECT_STREQ(At<const char*>(d, 20), "hi");
    EXPECT_STREQ(At<const char*>(d, 20 + sizeof(char*)), "ok");
    Ref<IDirectXFileObject> child;
    // The nested Frame is reachable as a child of the data object.
    EXPECT_EQ(t->GetNextObject(child.Out()), DXFILE_OK);
}

TEST(XFileReader, GetNameReportsTheSizeCopiesAndRefusesShortBuffers) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nFrame Root { Frame { } }", e), DXFILE_OK);
    Ref<IDirectXFileData> root;
    ASSERT_EQ(e->GetNextDataObject(root.Out()), DXFILE_OK);
    DWORD size = 0;
    ASSERT_EQ(root->GetName(nullptr, &size), DXFILE_OK);
    // The reported size counts the terminating NUL, so Root needs 5 bytes.
    EXPECT_EQ(size, 5u);
    // A 4-byte buffer is one byte short, so the call fails with BADVALUE.
    char small[4] = {'x', 'x', 'x', 'x'};
    size = sizeof small;
    EXPECT_EQ(root->GetName(small, &size), DXFILEERR_BADVALUE);
    char name[5];
    size = sizeof name;
    ASSERT_EQ(root->GetName(name, &size), DXFILE_OK);
    EXPECT_STREQ(name, "Root");
    // A null size pointer is refused even when a buffer is given.
    EXPECT_EQ(root->GetName(name, nullptr), DXFILEERR_BADVALUE);

    // The inner Frame has no name: size 0 is reported both when asking and when copying, yet the
    // buffer, which still held Root, now reads as an empty string.
    Ref<IDirectXFileObject> unnamed;
    ASSERT_EQ(root->GetNextObject(unnamed.Out()), DXFILE_OK);
    size = 0;
    ASSERT_EQ(unnamed->GetName(nullptr, &size), DXFILE_OK);
    EXPECT_EQ(size, 0u);
    size = sizeof name;
    ASSERT_EQ(unnamed->GetName(name, &size), DXFILE_OK);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(name, "");
}

// Each interface is granted only where the object is of that kind: a data object also answers as
// IDirectXFileObject, but not as binary or as a reference, and an enumerator does not answer as
// the file.
TEST(XFileReader, InterfacesAnswerOnlyForWhatTheyAre) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IUnknown> unknown;
    ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.Out())), S_OK);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nFrame F { }", e), DXFILE_OK);
    Ref<IDirectXFile> notFile;
    EXPECT_EQ(e->QueryInterface(IID_IDirectXFile, reinterpret_cast<void**>(notFile.Out())), E_NOINTERFACE);
    Ref<IDirectXFileData> f;
    ASSERT_EQ(e->GetNextDataObject(f.Out()), DXFILE_OK);
    Ref<IDirectXFileObject> asObject;
    EXPECT_EQ(f->QueryInterface(IID_IDirectXFileObject, reinterpret_cast<void**>(asObject.Out())), S_OK);
    Ref<IDirectXFileBinary> binary;
    EXPECT_EQ(f->QueryInterface(IID_IDirectXFileBinary, reinterpret_cast<void**>(binary.Out())), E_NOINTERFACE);
    Ref<IDirectXFileDataReference> ref;
    EXPECT_EQ(f->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(ref.Out())), E_NOINTERFACE);
    // A null output pointer gives E_POINTER rather than DXFILEERR_BADVALUE.
    EXPECT_EQ(f->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

    Ref<IDirectXFileSaveObject> save;
    // Saving and loading from resources report E_NOTIMPL, while a null file name for a file load
    // and a null out pointer for DirectXFileCreate count as bad values.
    EXPECT_EQ(file->CreateSaveObject("out.x", DXFILEFORMAT_TEXT, save.Out()), E_NOTIMPL);
    Ref<IDirectXFileEnumObject> other;
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>("x"), DXFILELOAD_FROMRESOURCE, other.Out()), E_NOTIMPL);
    EXPECT_EQ(file->CreateEnumObject(nullptr, DXFILELOAD_FROMFILE, other.Out()), DXFILEERR_BADVALUE);
    EXPECT_EQ(DirectXFileCreate(nullptr), DXFILEERR_BADVALUE);
}

TEST(XFileReader, RegistrationTakesTheBlockWithItsNulAndKeepsTemplatesOnFailure) {
    Ref<IDirectXFile> file;
    // A file fresh from DirectXFileCreate has no templates registered, so even Frame fails with
    // NOTEMPLATE.
    ASSERT_EQ(DirectXFileCreate(file.Out()), DXFILE_OK);
    Ref<IDirectXFileEnumObject> e;
    EXPECT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nFrame F { }", e), DXFILEERR_NOTEMPLATE);
    // sizeof on the array counts its trailing NUL, so the block handed over includes it; a
    // successful registration leaves LastError empty.
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(XFILE_TEMPLATES), sizeof XFILE_TEMPLATES), DXFILE_OK);
    EXPECT_EQ(xfile::LastError(), "");

    std::string broken = "xof 0302txt 0032\ntemplate Broken {\n <AAAAAAAA-0000-0000-0000-000000000001>\n DWORD x\n}\n";
    EXPECT_EQ(file->RegisterTemplates(broken.data(), static_cast<DWORD>(broken.size())), DXFILEERR_PARSEERROR);
    EXPECT_NE(xfile::LastError().find("line 5"), std::string::npos) << xfile::LastError();
    EXPECT_EQ(file->RegisterTemplates(nullptr, 10), DXFILEERR_BADVALUE);
    // The failed block leaves the templates registered earlier in place, so Frame still reads.
    EXPECT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nFrame F { }", e), DXFILE_OK);

    // A binary block registers too.
    BinaryWriter w;
    // Pair is declared in binary with the two members a and b, and the text object that follows
    // supplies one value for each.
    w.Token(31).Name("Pair").Open().Token(41).Name("a").Token(20).Token(41).Name("b").Token(20).Close();
    ASSERT_EQ(file->RegisterTemplates(const_cast<char*>(w.Bytes().data()), static_cast<DWORD>(w.Bytes().size())),
              DXFILE_OK);
    ASSERT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nPair { 1; 2; }", e), DXFILE_OK) << xfile::LastError();
}

// The file declares its own Header with a single DWORD, so that file's Header objects flatten to 4
// bytes; the next file, without the declaration, gets 8 bytes again, so the redeclaration stays
// with the file that made it.
TEST(XFileReader, AFileMayRedeclareATemplateForItselfAlone) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    std::string own = "xof 0302txt 0032\ntemplate Header { <3D82AB43-62DA-11CF-AB39-0020AF71E433> DWORD only; }\n"
                      "Header { 7; }\n";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), own, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> h;
    ASSERT_EQ(e->GetNextDataObject(h.Out()), DXFILE_OK);
    DWORD size = 0;
    void* d = nullptr;
    ASSERT_EQ(h->GetData(nullptr, &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 4u);
    ASSERT_EQ(OpenMemory(file.get(), "xof 0302txt 0032\nHeader { 1; 0; 1; }", e), DXFILE_OK);
    ASSERT_EQ(e->GetNextDataObject(h.Out()), DXFILE_OK);
    ASSERT_EQ(h->GetData(nullptr, &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 8u);
}

// MeshMaterialList holds a reference to the earlier Blue and an inline Material, and both are
// accepted as children.
TEST(XFileReader, RestrictedTemplatesTakeListedChildrenAndReferences) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    std::string text = R"(xof 0302txt 0032
Material Blue { 0;0;1;1;; 1; 0;0;0;; 0;0;0;; }
MeshMaterialList { 2; 1; 1;; { Blue } Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; } }
)";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> blue, list;
    ASSERT_EQ(e->GetNextDataObject(blue.Out()), DXFILE_OK);
    ASSERT_EQ(e->GetNextDataObject(list.Out()), DXFILE_OK);
    // DumpObject writes a reference as its name, an arrow, and the name of the object it resolves
    // to.
    EXPECT_NE(DumpObject(list.get(), 0).find("{ Blue -> Blue }"), std::string::npos);
}

// Returns a static zero GUID when GetType fails or yields null, so the returned reference stays
// valid after the call.
const GUID& TypeOf(IDirectXFileData* d) {
    static const GUID none{};
    const GUID* type = nullptr;
    return d->GetType(&type) == DXFILE_OK && type ? *type : none;
}

TEST(XFileReader, TemplateNamesMatchWhateverTheirCase) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    // Exporters spell the restricted child, and the objects themselves, in more than one case.
    for (const char* spelling : {"TextureFilename", "TextureFileName", "TEXTUREFILENAME", "texturefilename"}) {
        SCOPED_TRACE(spelling);
        // The object keyword is the lower-case material and the child keyword changes with each
        // pass; both must resolve to their registered templates.
        const std::string text = std::string("xof 0302txt 0032\nmaterial Red { 1;0;0;1;; 1; 0;0;0;; 0;0;0;; ") +
                                 spelling + " { \"red.bmp\"; } }\n";
        Ref<IDirectXFileEnumObject> e;
        ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
        Ref<IDirectXFileData> red, texture;
        ASSERT_EQ(e->GetNextDataObject(red.Out()), DXFILE_OK);
        EXPECT_EQ(TypeOf(red.get()), TID_D3DRMMaterial) << "the object's own type, named in lower case";
        Ref<IDirectXFileObject> child;
        ASSERT_EQ(red->GetNextObject(child.Out()), DXFILE_OK);
        // The texture child is a data object, not a reference.
        ASSERT_EQ(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(texture.Out())), DXFILE_OK);
        EXPECT_EQ(TypeOf(texture.get()), TID_D3DRMTextureFilename);
    }
    // Case is all that is overlooked: another name is still not a template.
    Ref<IDirectXFileEnumObject> e;
    EXPECT_NE(OpenMemory(file.get(), "xof 0302txt 0032\nTextureFile_Name { \"a.bmp\"; }\n", e), DXFILE_OK);
}

TEST(XFileReader, LoadsFilesThroughTheMappedPath) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps concurrent runs apart.
    fs::path dir = fs::temp_directory_path() / ("xfile_test_" + std::to_string(getpid()));
    fs::create_directories(dir / "Models");
    {
        std::ofstream out(dir / "Models" / "Hero.X", std::ios::binary);
        out << "xof 0302txt 0032\nFrame Hero { }\n";
    }
    // The file was written as Models/Hero.X but is opened as models/hero.x with backslashes, so
    // success shows that the path mapping turns backslashes into separators and ignores letter
    // case.
    std::string name = (dir / "models" / "hero.x").string();
    for (char& c : name)
        if (c == '/') c = '\\';

    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(file->CreateEnumObject(name.data(), DXFILELOAD_FROMFILE, e.Out()), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> hero;
    EXPECT_EQ(e->GetNextDataObject(hero.Out()), DXFILE_OK);

    std::string missing = (dir / "none.x").string();
    EXPECT_EQ(file->CreateEnumObject(missing.data(), DXFILELOAD_FROMFILE, e.Out()), DXFILEERR_FILENOTFOUND);
    // After the failed open, e holds nothing, not the earlier enumerator.
    EXPECT_EQ(e.get(), nullptr);
    // LastError names the missing file.
    EXPECT_NE(xfile::LastError().find("none.x"), std::string::npos);
    fs::remove_all(dir);
}

// Every model that uses a file asks for it again: the reader writes nothing itself and leaves the
// damage for the caller's line that names the file; a directory in its place says so.
TEST(XFileReader, AFileThatFailsLeavesItsReasonForTheCallersLine) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("xfile_once_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string whole = "xof 0302txt 0032\nFrame Hero {\n Frame Arm {\n }\n}\n";
    {
        std::ofstream out(dir / "cut.x", std::ios::binary);
        out << whole.substr(0, whole.size() - 3);
    }
    const std::string name = (dir / "cut.x").string();
    Ref<IDirectXFile> file;
    MakeFile(file);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        Ref<IDirectXFileEnumObject> e;
        EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(name.c_str()), DXFILELOAD_FROMFILE, e.Out()),
                  DXFILEERR_PARSEERROR);
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // LastError prefixes the problem with the path, and win32_LoadProblem gives the same problem
    // without it.
    EXPECT_EQ(xfile::LastError(), name + ": cut short at line 4: file ends inside a Frame object");
    EXPECT_STREQ(win32_LoadProblem(name.c_str()), "cut short at line 4: file ends inside a Frame object");

    // A directory with a model's name fails as not found, and the system's reason appears in the
    // problem text.
    fs::create_directory(dir / "folder.x");
    const std::string folder = (dir / "folder.x").string();
    Ref<IDirectXFileEnumObject> e;
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(folder.c_str()), DXFILELOAD_FROMFILE, e.Out()),
              DXFILEERR_FILENOTFOUND);
    EXPECT_STREQ(win32_LoadProblem(folder.c_str()), "cannot be opened (Is a directory)");
    // Only the most recent load keeps a problem, so asking about cut.x after loading folder.x
    // gives an empty string.
    EXPECT_STREQ(win32_LoadProblem(name.c_str()), "") << "the last load was of another file";

    // A file read whole leaves no problem.
    {
        // Rewriting cut.x in full makes the same path load and clears its problem.
        std::ofstream out(dir / "cut.x", std::ios::binary);
        out << whole;
    }
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>(name.c_str()), DXFILELOAD_FROMFILE, e.Out()), DXFILE_OK);
    EXPECT_STREQ(win32_LoadProblem(name.c_str()), "");
    fs::remove_all(dir);
}

TEST(XFileReader, ToleratesCommentsLooseSeparatorsAndExponents) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    // CRLF line ends, comments in both styles, a stray semicolon before the object, exponents in
    // either case, a doubled comma and a leading plus are all accepted: 1.5e+1 is 15 and -2.5E-1
    // is -0.25.
    std::string text = "xof 0302txt 0032\r\n// comment\r\n# another\r\n;\r\n"
                       "Vector V { 1.5e+1 ; -2.5E-1,,; +3 ;; }\r\n";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> v;
    ASSERT_EQ(e->GetNextDataObject(v.Out()), DXFILE_OK);
    DWORD size = 0;
    void* d = nullptr;
    ASSERT_EQ(v->GetData(nullptr, &size, &d), DXFILE_OK);
    ASSERT_EQ(size, 12u);
    EXPECT_EQ(At<float>(d, 0), 15.0f);
    EXPECT_EQ(At<float>(d, 4), -0.25f);
    EXPECT_EQ(At<float>(d, 8), 3.0f);
}

TEST(XFileReader, SkinTemplatesFlattenAsTheLoadersReadThem) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    std::string text = R"(xof 0302txt 0032
XSkinMeshHeader { 2; 4; 3; }
SkinWeights {
 "Bone01";
 2;
 5, 7;
 0.25, 0.75;
 1,0,0,0, 0,1,0,0, 0,0,1,0, 4,5,6,1;;
}
VertexDuplicationIndices { 3; 2; 0, 1, 0; }
MeshVertexColors { 1; 0; 0.5; 0.25; 1.0; 1.0;;; }
)";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
    DWORD size = 0;
    void* d = nullptr;
    Ref<IDirectXFileData> header, weights, dups, colors;
    ASSERT_EQ(e->GetNextDataObject(header.Out()), DXFILE_OK);
    ASSERT_EQ(header->GetData(nullptr, &size, &d), DXFILE_OK);
    // XSkinMeshHeader flattens to three 2-byte WORDs; the third, 3, is at offset 4.
    ASSERT_EQ(size, 6u);
    EXPECT_EQ(At<WORD>(d, 4), 3);

    ASSERT_EQ(e->GetNextDataObject(weights.Out()), DXFILE_OK);
    const GUID* type = nullptr;
    ASSERT_EQ(weights->GetType(&type), DXFILE_OK);
    EXPECT_EQ(*type, DXFILEOBJ_SkinWeights);
    ASSERT_EQ(weights->GetData(nullptr, &size, &d), DXFILE_OK);
    const std::size_t p = sizeof(char*);
    // A string pointer, a count, two DWORD indices, two floats and a 64-byte matrix: the indices
    // start at p+4, the weights at p+12 and the matrix at p+20.
    ASSERT_EQ(size, p + 4 + 8 + 8 + 64);
    EXPECT_STREQ(At<const char*>(d, 0), "Bone01");
    EXPECT_EQ(At<DWORD>(d, p), 2u);
    EXPECT_EQ(At<DWORD>(d, p + 8), 7u);
    EXPECT_EQ(At<float>(d, p + 16), 0.75f);
    // Matrix element 13 (13 times 4 is 52) is the second value of the last row, 5.
    EXPECT_EQ(At<float>(d, p + 20 + 52), 5.0f);
    ASSERT_EQ(weights->GetData("matrixOffset", &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 64u);

    ASSERT_EQ(e->GetNextDataObject(dups.Out()), DXFILE_OK);
    ASSERT_EQ(dups->GetData("indices", &size, &d), DXFILE_OK);
    // indices holds three DWORDs, 12 bytes.
    EXPECT_EQ(size, 12u);
    ASSERT_EQ(e->GetNextDataObject(colors.Out()), DXFILE_OK);
    ASSERT_EQ(colors->GetData(nullptr, &size, &d), DXFILE_OK);
    // One count, then one indexed color made of a DWORD index at 4 and four floats from 8, so
    // green, 0.25, is at 12.
    ASSERT_EQ(size, 4u + 20);
    EXPECT_EQ(At<float>(d, 12), 0.25f);
}

TEST(XFileReader, ReferencesMayNameTheirTargetByIdAlone) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    // 3DSRoot begins with a digit yet is read as a name; its id uses upper-case hex while the
    // reference uses lower-case, and the reference still resolves.
    std::string text = R"(xof 0302txt 0032
Frame 3DSRoot { <00000001-0002-0003-0405-060708090A0B> }
Frame User { { <00000001-0002-0003-0405-060708090a0b> } { 3DSRoot } }
)";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> root, user;
    ASSERT_EQ(e->GetNextDataObject(root.Out()), DXFILE_OK);
    ASSERT_EQ(e->GetNextDataObject(user.Out()), DXFILE_OK);
    std::string dump = DumpObject(user.get(), 0);
    // A reference by id alone has an empty name in the dump, while the arrow still names its
    // target.
    EXPECT_NE(dump.find("{  -> 3DSRoot }"), std::string::npos) << dump;
    EXPECT_NE(dump.find("{ 3DSRoot -> 3DSRoot }"), std::string::npos) << dump;
}

TEST(XFileReader, KeepsLongAndManyStrings) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    std::string longName(70000, 'n');
    // A 70000-character string and 3000 strings in one array; each string, the last included, is
    // followed by a comma before the closing semicolon.
    std::string text = "xof 0302txt 0032\nTextureFilename { \"" + longName + "\"; }\nUrl { 3000; ";
    for (int i = 0; i < 3000; ++i) text += "\"u" + std::to_string(i) + "\",";
    text += "; }\n";
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), text, e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> texture, url;
    ASSERT_EQ(e->GetNextDataObject(texture.Out()), DXFILE_OK);
    ASSERT_EQ(e->GetNextDataObject(url.Out()), DXFILE_OK);
    DWORD size = 0;
    void* d = nullptr;
    ASSERT_EQ(texture->GetData(nullptr, &size, &d), DXFILE_OK);
    EXPECT_EQ(std::string(At<const char*>(d, 0)), longName);
    ASSERT_EQ(url->GetData("urls", &size, &d), DXFILE_OK);
    // urls flattens to one pointer per string.
    ASSERT_EQ(size, 3000 * sizeof(char*));
    EXPECT_STREQ(At<const char*>(d, 2999 * sizeof(char*)), "u2999");
    EXPECT_STREQ(At<const char*>(d, 0), "u0");
}

TEST(XFileReader, BinaryEmptyListsAreNoValues) {
    BinaryWriter w;
    // A Mesh with zero vertices and zero faces, each count followed by an empty list.
    w.Begin("Mesh", "Empty").Ints({0}).Floats({}).Ints({0}).Ints({}).Close();
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    ASSERT_EQ(OpenMemory(file.get(), w.Bytes(), e), DXFILE_OK) << xfile::LastError();
    Ref<IDirectXFileData> mesh;
    ASSERT_EQ(e->GetNextDataObject(mesh.Out()), DXFILE_OK);
    // size starts at 1, so the check proves GetData wrote 0.
    DWORD size = 1;
    void* d = nullptr;
    ASSERT_EQ(mesh->GetData("vertices", &size, &d), DXFILE_OK);
    EXPECT_EQ(size, 0u);
    ASSERT_EQ(mesh->GetData(nullptr, &size, &d), DXFILE_OK);
    // The whole object is only the two 4-byte counts.
    EXPECT_EQ(size, 8u);
}

}  // namespace
