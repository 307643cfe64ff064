// The .x reader on arbitrary bytes (text, binary and compressed files), with the game's template
// block registered, and a walk over everything a parsed file hands out.
#include <cstdint>

#include "graphics/skin_model.h"
#include "platform/xfile/xfile.h"

namespace {

// Volatile, so the read of each object's last data byte is not dropped.
volatile std::uint8_t g_sink;

// Touches everything one data object hands out, then every child: data children are walked to a
// depth of 64, and references are resolved and released.
void Walk(IDirectXFileData* data, int depth) {
    DWORD size = 0;
    // With no buffer, GetName is asked only for the name's size.
    data->GetName(nullptr, &size);
    GUID id{};
    data->GetId(&id);
    const GUID* type = nullptr;
    data->GetType(&type);
    void* bytes = nullptr;
    size = 0;
    if (SUCCEEDED(data->GetData(nullptr, &size, &bytes)) && size > 0 && bytes)
        g_sink = static_cast<const std::uint8_t*>(bytes)[size - 1];
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(data->GetNextObject(&child))) {
        IDirectXFileData* childData = nullptr;
        IDirectXFileDataReference* reference = nullptr;
        // Past depth 64 a data child is not walked, which bounds the recursion on deeply nested
        // input.
        if (depth < 64 && SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&childData)))) {
            Walk(childData, depth + 1);
            childData->Release();
        } else if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference,
                                                   reinterpret_cast<void**>(&reference)))) {
            IDirectXFileData* target = nullptr;
            if (SUCCEEDED(reference->Resolve(&target))) target->Release();
            reference->Release();
        }
        child->Release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IDirectXFile* file = nullptr;
    // Creating the reader involves no input, so a failure here is reported as a crash.
    if (FAILED(DirectXFileCreate(&file))) __builtin_trap();
    // The game's templates come first, so a file can use the types they define.
    file->RegisterTemplates(const_cast<char*>(g_xfileTemplates), g_dwXfileTemplatesSize);
    // The same bytes as a template block of their own.
    file->RegisterTemplates(const_cast<std::uint8_t*>(data), static_cast<DWORD>(size));
    DXFILELOADMEMORY memory{const_cast<std::uint8_t*>(data), static_cast<DWORD>(size)};
    IDirectXFileEnumObject* enumerator = nullptr;
    if (SUCCEEDED(file->CreateEnumObject(&memory, DXFILELOAD_FROMMEMORY, &enumerator))) {
        IDirectXFileData* object = nullptr;
        // Every top-level data object is walked, then released.
        while (SUCCEEDED(enumerator->GetNextDataObject(&object))) {
            Walk(object, 0);
            object->Release();
        }
        // The lookup by name runs separately from the enumeration above; anything it finds is only
        // released.
        if (SUCCEEDED(enumerator->GetDataObjectByName("Root", &object))) object->Release();
        enumerator->Release();
    }
    file->Release();
    return 0;
}
