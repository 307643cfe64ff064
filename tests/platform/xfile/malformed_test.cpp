// Damaged files of many kinds: each fails in CreateEnumObject with its result code and a message
// that names the place, never reading past the data or allocating what the file merely claims.
#include <cstdlib>
#include <filesystem>

#include "tests/platform/xfile/scene_fixture.h"
#include "tests/test_support.h"

using namespace xfile_test;

namespace {

// Describes one damaged input: the bytes handed to CreateEnumObject, the code the call must
// return, and a piece of text that xfile::LastError must contain.
struct Malformed {
    const char* name;
    std::string bytes;
    HRESULT code;
    std::string where;  // part of the message
};

std::string Text(const std::string& body) { return "xof 0302txt 0032\n" + body; }

// Builds depth frames inside one another, all of them closed, so only the depth itself is wrong;
// NestingTooDeep uses a depth of 200.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += "Frame {\n";
    for (int i = 0; i < depth; ++i) s += "}\n";
    return Text(s);
}

// Each template Ti has a member of type Ti-1, so TemplateChain(80) gives member types nested 80
// deep while every template is still defined.
std::string TemplateChain(int length) {
    std::string s = "template T0 { DWORD x; }\n";
    for (int i = 1; i < length; ++i)
        s += "template T" + std::to_string(i) + " { T" + std::to_string(i - 1) + " inner; }\n";
    return Text(s);
}

// Returns a copy of the bytes with the one at offset at replaced; calls can be nested to change
// several bytes.
std::string PatchZip(std::string zipped, std::size_t at, char value) {
    zipped.replace(at, 1, 1, value);
    return zipped;
}

// Runs the builder on a fresh BinaryWriter and returns what it wrote; the cases expect a fault in
// the first token to be reported at byte 16.
std::string BinaryWith(void (*build)(BinaryWriter&)) {
    BinaryWriter w;
    build(w);
    return w.Bytes();
}

// The header cases name the byte of the wrong field: 0 for the magic, 4 for the version, 8 for the
// format and 12 for the float size. HugeCount and the squared count of empty elements must fail
// with BADARRAYSIZE, and the truncated binary scene must name the exact byte where its data ends.
std::vector<Malformed> Cases() {
    std::string zip = Compress(SceneBinary());
    std::string textZip = Compress(SceneText());
    std::string sceneBinary = SceneBinary();
    return {
        {"Empty", "", DXFILEERR_BADFILETYPE, "empty"},
        {"ShortHeader", "xof 0302txt", DXFILEERR_BADFILETYPE, "cut short at byte 11"},
        {"WrongMagic", "xaf 0302txt 0032\nFrame {}", DXFILEERR_BADFILETYPE, "byte 0"},
        {"WrongVersion", "xof 0202txt 0032\nFrame {}", DXFILEERR_BADFILEVERSION, "byte 4"},
        {"UnknownFormat", "xof 0302abc 0032\nFrame {}", DXFILEERR_BADFILETYPE, "byte 8"},
        {"WrongFloatSize", "xof 0302txt 0016\nFrame {}", DXFILEERR_BADFILEFLOATSIZE, "byte 12"},
        {"TruncatedObject", Text("Frame A {\n Frame B {\n"), DXFILEERR_PARSEERROR, "cut short at line 4"},
        {"UnknownTemplate", Text("\nFoo x { 1; }"), DXFILEERR_NOTEMPLATE, "line 3"},
        {"UnknownChildTemplate", Text("Frame {\n Foo { }\n}"), DXFILEERR_NOTEMPLATE, "line 3"},
        {"ArrayLongerThanData", Text("Mesh {\n 5;\n 0;0;0;,\n 1;1;1;;\n 0;;\n}"), DXFILEERR_PARSEERROR, "line 7"},
        {"HugeCount", Text("Mesh {\n 4000000000;\n 0;0;0;;\n}"), DXFILEERR_BADARRAYSIZE, "line 3"},
        {"HugeCountOfEmptyElements",
         Text("template E { <AAAAAAAA-0000-0000-0000-000000000002> }\n"
              "template H { <AAAAAAAA-0000-0000-0000-000000000003> DWORD n; array E e[n][n]; }\nH { 4000000000; }"),
         DXFILEERR_BADARRAYSIZE, "line 4"},
        {"MoreValuesThanTemplate", Text("Header {\n 1; 0; 1; 2;\n}"), DXFILEERR_PARSEERROR, "line 3"},
        {"FloatForInteger", Text("Header { 1.5; 0; 1; }"), DXFILEERR_PARSEERROR, "line 2"},
        {"ValueTooLargeForWord", Text("Header { 70000; 0; 1; }"), DXFILEERR_BADVALUE, "line 2"},
        {"NegativeDword", Text("Header { 1; 0; -1; }"), DXFILEERR_BADVALUE, "line 2"},
        {"IntegerBeyondAnyType", Text("Header { 99999999999999999999999; 0; 1; }"), DXFILEERR_PARSEERROR,
         "line 2"},
        {"NameForNumber", Text("Vector { 1; two; 3; }"), DXFILEERR_PARSEERROR, "line 2"},
        {"UnterminatedString", Text("TextureFilename {\n \"abc;\n}\n"), DXFILEERR_PARSEERROR, "line 3"},
        {"StrayCharacter", Text("Frame {\n @\n}"), DXFILEERR_PARSEERROR, "line 3"},
        {"MalformedGuid", Text("Frame { <1234-5678> }"), DXFILEERR_PARSEERROR, "line 2"},
        {"NestingTooDeep", Nested(200), DXFILEERR_PARSEERROR, "nest deeper"},
        {"TemplatesNestTooDeep", TemplateChain(80), DXFILEERR_BADTYPE, "nest deeper"},
        {"ChildOfClosedTemplate", Text("Header { 1; 0; 1;\n Frame { }\n}"), DXFILEERR_BADOBJECT, "line 3"},
        {"ReferenceInClosedTemplate", Text("Vector { 1; 2; 3;\n { Other }\n}"), DXFILEERR_BADOBJECT, "line 3"},
        {"ChildNotInRestrictions", Text("AnimationSet {\n Frame { }\n}"), DXFILEERR_BADOBJECT, "line 3"},
        {"EmptyReference", Text("Frame {\n { }\n}"), DXFILEERR_BADDATAREFERENCE, "line 3"},
        {"MemberOfUnknownTemplate", Text("template T { Foo f; }"), DXFILEERR_NOTEMPLATE, "line 2"},
        {"ArraySizedByUnknownMember", Text("template T {\n array DWORD a[n];\n}"), DXFILEERR_BADARRAYSIZE, "line 3"},
        {"ArraySizedByFloatMember", Text("template T {\n FLOAT f;\n array DWORD a[f];\n}"),
         DXFILEERR_BADARRAYSIZE, "line 4"},
        {"UnsupportedUnicode", Text("template T { UNICODE u; }"), DXFILEERR_BADTYPE, "line 2"},
        {"TopLevelGarbage", Text("}"), DXFILEERR_PARSEERROR, "line 2"},
        {"BinaryUnknownToken", BinaryWith([](BinaryWriter& w) { w.Token(99); }), DXFILEERR_PARSEERROR, "byte 16"},
        {"BinaryTruncatedToken", BinaryWith([](BinaryWriter& w) { w.Raw("\x01"); }), DXFILEERR_PARSEERROR,
         "byte 16"},
        {"BinaryNameRunsPastEnd", BinaryWith([](BinaryWriter& w) { w.Token(1).Raw(std::string("\xff\0\0\0ab", 6)); }),
         DXFILEERR_PARSEERROR, "byte 16"},
        {"BinaryListRunsPastEnd",
         BinaryWith([](BinaryWriter& w) { w.Begin("Header").Token(6).Raw(std::string("\x0a\0\0\0\1\0\0\0", 8)); }),
         DXFILEERR_PARSEERROR, "byte 30"},
        {"BinaryHugeListCount",
         BinaryWith([](BinaryWriter& w) { w.Begin("Mesh").Token(7).Raw(std::string("\xff\xff\xff\xff", 4)); }),
         DXFILEERR_PARSEERROR, "byte 28"},
        {"BinaryFloatsForIntegers", BinaryWith([](BinaryWriter& w) { w.Begin("Header").Floats({1, 0, 1}).Close(); }),
         DXFILEERR_PARSEERROR, "byte 30"},
        {"BinaryListLongerThanTemplate",
         BinaryWith([](BinaryWriter& w) { w.Begin("Header").Ints({1, 0, 1, 5}).Close(); }), DXFILEERR_PARSEERROR,
         "more values"},
        {"BinaryStringWithoutTerminator",
         BinaryWith([](BinaryWriter& w) { w.Begin("TextureFilename").Token(2).Raw(std::string("\2\0\0\0ab\x0b\0", 8)); }),
         DXFILEERR_PARSEERROR, "terminator"},
        // A name of any bytes is quoted escaped, as every quote of a file's bytes is.
        {"BinaryNameWithAControlSequence", BinaryWith([](BinaryWriter& w) { w.Begin("\x1B]0;x\x07\xC4"); }),
         DXFILEERR_NOTEMPLATE, "unknown template \\x1B]0;x\\x07\\xC4"},
        {"BinaryTruncatedScene", sceneBinary.substr(0, sceneBinary.size() - 7), DXFILEERR_PARSEERROR,
         "cut short at byte " + std::to_string(sceneBinary.size() - 7)},
        {"ZipWithoutSignature", PatchZip(zip, 24, 'X'), DXFILEERR_BADFILE, "CK"},
        {"ZipCorruptDeflate", PatchZip(PatchZip(zip, 26, '\xff'), 27, '\xff'), DXFILEERR_BADFILE, "byte 20"},
        {"ZipTruncated", zip.substr(0, zip.size() - 5), DXFILEERR_BADFILE, "runs past"},
        {"ZipWrongDeclaredSize", PatchZip(zip, 16, static_cast<char>(zip[16] + 1)), DXFILEERR_BADFILE, "declared"},
        {"ZipHugeDeclaredSize", PatchZip(textZip, 19, '\x7f'), DXFILEERR_BADFILE, "declares"},
        // Past the bound of a file read whole, as a model kept uncompressed would be.
        {"ZipDeclaredSizePastTheFileBound", PatchZip(textZip, 19, '\x12'), DXFILEERR_BADFILE,
         "compressed file declares 3019"},
        {"ZipNoSize", "xof 0302tzip0032\1", DXFILEERR_BADFILE, "byte 16"},
    };
}

TEST(XFileMalformed, EveryDamagedFileFailsCleanlyNamingThePlace) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    // A single file object serves every case, and each case gets a fresh out-parameter for the
    // enumerator.
    for (const Malformed& m : Cases()) {
        SCOPED_TRACE(m.name);
        // A heap copy of exactly the file's size lets the sanitizers catch any read past it.
        std::unique_ptr<char[]> exact(new char[m.bytes.size() ? m.bytes.size() : 1]);
        std::memcpy(exact.get(), m.bytes.data(), m.bytes.size());
        DXFILELOADMEMORY memory{exact.get(), static_cast<DWORD>(m.bytes.size())};
        Ref<IDirectXFileEnumObject> e;
        // The expected code is checked first; on a mismatch the message is printed beside it.
        EXPECT_EQ(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, e.Out()), m.code) << xfile::LastError();
        // A failing parse must leave the out-parameter null.
        EXPECT_EQ(e.get(), nullptr);
        std::string message = xfile::LastError();
        EXPECT_NE(message.find(m.where), std::string::npos) << message;
        // The message is a single line, even when the damaged input contains newlines.
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST(XFileMalformed, TheFileObjectStillWorksAfterFailures) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    // A failed parse must not spoil the object: the next good scene opens, and the success leaves
    // LastError empty.
    EXPECT_EQ(OpenMemory(file.get(), Text("Frame {"), e), DXFILEERR_PARSEERROR);
    ASSERT_EQ(OpenMemory(file.get(), SceneText(), e), DXFILE_OK);
    EXPECT_EQ(xfile::LastError(), "");
}

}  // namespace

// A model larger than any data file (a sparse one of 300 MB) is refused unread, by the one bound
// every file read whole has.
TEST(XFileMalformed, AModelLargerThanAnyDataFileIsRefusedUnread) {
    test_support::ScopedTempDir dir;
    test_support::WriteFile("big.x", Text("Header { 1; 0; 1; }\n"));
    // Extending the file to 300 << 20 bytes makes it 300 MiB without writing them, which is past
    // the 256 MB bound named in the expected message.
    std::filesystem::resize_file("big.x", 300u << 20);
    Ref<IDirectXFile> file;
    MakeFile(file);
    Ref<IDirectXFileEnumObject> e;
    // With DXFILELOAD_FROMFILE the source argument is the file name, passed as a char*; the size
    // check refuses the file before any of it is read.
    EXPECT_EQ(file->CreateEnumObject(const_cast<char*>("big.x"), DXFILELOAD_FROMFILE, e.Out()), DXFILEERR_BADFILE);
    EXPECT_EQ(xfile::LastError(), "big.x: too large (more than 256 MB)");
}

namespace {

// Every prefix and a damaged byte at every place, in each encoding: the parse either succeeds
// or fails with a message; the sanitizer builds check that nothing reads past the data.
TEST(XFileMalformed, EveryTruncationAndDamagedByteFailsCleanly) {
    Ref<IDirectXFile> file;
    MakeFile(file);
    // The same scene comes in four encodings: as text, in two binary forms, and compressed.
    const std::string encodings[] = {SceneText(), SceneBinary(), SceneBinary(8), Compress(SceneBinary(), 200)};
    for (const std::string& whole : encodings) {
        // Copies the bytes into an exact heap buffer and parses them; a failure must leave no
        // object and a nonempty message, and a success is dumped so its contents are read too.
        auto attempt = [&](const std::string& bytes) {
            std::unique_ptr<char[]> exact(new char[bytes.size() ? bytes.size() : 1]);
            std::memcpy(exact.get(), bytes.data(), bytes.size());
            DXFILELOADMEMORY memory{exact.get(), static_cast<DWORD>(bytes.size())};
            Ref<IDirectXFileEnumObject> e;
            HRESULT hr = file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, e.Out());
            if (FAILED(hr)) {
                EXPECT_EQ(e.get(), nullptr);
                EXPECT_FALSE(xfile::LastError().empty());
            } else {
                Dump(e.get());
            }
        };
        // Capturing stderr keeps the many messages and dumps out of the test log; the captured
        // text is thrown away.
        testing::internal::CaptureStderr();
        // Tries every prefix, from the empty one up to one byte short of the whole.
        for (std::size_t n = 0; n < whole.size(); ++n) attempt(whole.substr(0, n));
        // Damage starts at byte 16, leaving the first 16 header bytes intact.
        for (std::size_t at = 16; at < whole.size(); ++at) {
            std::string damaged = whole;
            // XOR with 0xA5 flips four bits of each byte, so the damaged byte always differs from
            // the original.
            damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
            attempt(damaged);
        }
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
