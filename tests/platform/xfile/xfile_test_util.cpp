/*
 * Turns a parsed .x file into indented text, one line per object, so tests can compare files as
 * strings. Dump hands each top-level data object to DumpObject, which prints its type, name, id
 * and data, then recurses into its children one level deeper with two more spaces. A reference
 * prints the name it resolves to and is not descended into.
 */
#include "tests/platform/xfile/xfile_test_util.h"

#include <cstdio>

namespace xfile_test {
namespace {

std::string Hex(const void* data, DWORD size) {
    std::string s;
    char buf[4];
    for (DWORD i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", static_cast<const unsigned char*>(data)[i]);
        s += buf;
    }
    return s;
}

std::string GuidText(const GUID& g) {
    char buf[64];
    // Prints Data1 to Data3 and only the first two bytes of Data4.
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1]);
    return buf;
}

std::string NameOf(IDirectXFileObject* o) {
    DWORD size = 0;
    // This first call only asks for the size, which counts the terminating null; a size of zero
    // means there is no name.
    EXPECT_EQ(o->GetName(nullptr, &size), DXFILE_OK);
    if (size == 0) return "";
    std::string name(size, '\0');
    EXPECT_EQ(o->GetName(name.data(), &size), DXFILE_OK);
    // Drops the terminator so the string holds just the name.
    name.resize(size - 1);
    return name;
}

}  // namespace

std::string DumpObject(IDirectXFileObject* object, int depth) {
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    Ref<IDirectXFileDataReference> ref;
    // A reference is tried first, and it prints as a single line with no children.
    if (SUCCEEDED(object->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(ref.Out())))) {
        Ref<IDirectXFileData> target;
        std::string to = SUCCEEDED(ref->Resolve(target.Out())) ? NameOf(target.get()) : "(unresolved)";
        return indent + "{ " + NameOf(ref.get()) + " -> " + to + " }\n";
    }
    Ref<IDirectXFileData> data;
    EXPECT_EQ(object->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(data.Out())), S_OK);
    if (!data) return indent + "(neither)\n";
    const GUID* type = nullptr;
    EXPECT_EQ(data->GetType(&type), DXFILE_OK);
    GUID id{};
    data->GetId(&id);
    DWORD size = 0;
    void* bytes = nullptr;
    EXPECT_EQ(data->GetData(nullptr, &size, &bytes), DXFILE_OK);
    std::string content;
    // A filename's data holds a pointer to its text, so the text is quoted in place of hex for the
    // pointer.
    if (*type == TID_D3DRMTextureFilename && size == sizeof(char*))
        content = "\"" + std::string(At<const char*>(bytes, 0)) + "\"";
    else
        content = Hex(bytes, size);
    std::string s = indent + GuidText(*type) + " '" + NameOf(data.get()) + "' " + GuidText(id) + " " + content + "\n";
    for (;;) {
        Ref<IDirectXFileObject> child;
        HRESULT hr = data->GetNextObject(child.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS) break;
        EXPECT_EQ(hr, DXFILE_OK);
        // Any other failure ends the walk, so an enumerator that keeps failing cannot loop
        // forever.
        if (FAILED(hr)) break;
        s += DumpObject(child.get(), depth + 1);
    }
    return s;
}

std::string Dump(IDirectXFileEnumObject* e) {
    std::string s;
    for (;;) {
        Ref<IDirectXFileData> data;
        HRESULT hr = e->GetNextDataObject(data.Out());
        if (hr == DXFILEERR_NOMOREOBJECTS) break;
        EXPECT_EQ(hr, DXFILE_OK);
        if (FAILED(hr)) break;
        s += DumpObject(data.get(), 0);
    }
    return s;
}

}  // namespace xfile_test
