// The loader: finds a file in the search folder, tells WAVE from MIDI by its first bytes and
// makes a segment of it; loaded files are kept and handed out again until the cache is cleared.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"

namespace dmusic {
namespace {

// Sound files beyond this are refused rather than read whole.
constexpr std::streamoff kLargestFile = 256 * 1024 * 1024;

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || size > kLargestFile) return false;
    in.seekg(0, std::ios::beg);
    bytes->resize(static_cast<std::size_t>(size));
    if (size > 0) in.read(reinterpret_cast<char*>(bytes->data()), size);
    return static_cast<bool>(in);
}

bool IsAbsolute(const std::string& name) {
    return !name.empty() && (name[0] == '/' || name[0] == '\\');
}

}  // namespace

Loader::~Loader() { ClearCache(GUID_DirectMusicAllTypes); }

HRESULT Loader::QueryInterface(REFIID iid, void** object) {
    if (iid == IID_IUnknown || iid == IID_IDirectMusicLoader || iid == IID_IDirectMusicLoader8)
        return Hand(static_cast<IDirectMusicLoader8*>(this), object);
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT Loader::SetSearchDirectory(REFGUID, const WCHAR* path, BOOL clearCache) {
    if (!path) return E_POINTER;
    if (testctl::ShouldFail("IDirectMusicLoader8::SetSearchDirectory")) return E_FAIL;
    std::string folder = win32::MapPath(WideToUtf8(path).c_str());
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return E_INVALIDARG;
    folder_ = folder;
    if (clearCache) ClearCache(GUID_DirectMusicAllTypes);
    return S_OK;
}

HRESULT Loader::ClearCache(REFGUID) {
    for (auto& entry : cache_) entry.second->Release();
    cache_.clear();
    return S_OK;
}

HRESULT Loader::ReleaseObjectByUnknown(IUnknown* object) {
    if (!object) return E_POINTER;
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (static_cast<IUnknown*>(static_cast<IDirectMusicSegment8*>(it->second)) == object) {
            it->second->Release();
            cache_.erase(it);
            return S_OK;
        }
    }
    return S_FALSE;
}

HRESULT Loader::LoadObjectFromFile(REFGUID objectClass, REFIID iid, const WCHAR* filePath, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!filePath) return E_POINTER;
    if (objectClass != CLSID_DirectMusicSegment) return DMUS_E_LOADER_FAILEDCREATE;

    std::string name = WideToUtf8(filePath);
    std::string full = IsAbsolute(name) || folder_.empty() ? name : folder_ + "/" + name;
    std::string path = win32::MapPath(full.c_str());
    auto cached = cache_.find(path);
    if (cached != cache_.end()) return cached->second->QueryInterface(iid, object);

    auto sound = std::make_shared<LoadedSound>();
    if (!ReadWhole(path, &sound->file)) return DMUS_E_LOADER_FAILEDOPEN;
    std::string why;
    const std::vector<std::uint8_t>& bytes = sound->file;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
        sound->kind = LoadedSound::Kind::Wave;
        if (!DecodeWave(bytes, &sound->source, &why)) {
            std::fprintf(stderr, "dmusic: %s: %s\n", name.c_str(), why.c_str());
            return DMUS_E_LOADER_FORMATNOTSUPPORTED;
        }
        sound->length = FramesToMusicTime(sound->source.Frames(), sound->source.rate);
        sound->file.clear();
        sound->file.shrink_to_fit();
    } else if (bytes.size() >= 4 && std::memcmp(bytes.data(), "MThd", 4) == 0) {
        sound->kind = LoadedSound::Kind::Midi;
        if (!ParseMidi(bytes, &sound->length, &why)) {
            std::fprintf(stderr, "dmusic: %s: %s\n", name.c_str(), why.c_str());
            return DMUS_E_LOADER_FORMATNOTSUPPORTED;
        }
    } else {
        std::fprintf(stderr, "dmusic: %s: neither a WAVE nor a MIDI file\n", name.c_str());
        return DMUS_E_LOADER_FORMATNOTSUPPORTED;
    }

    auto* segment = new Segment(std::move(sound));
    HRESULT hr = segment->QueryInterface(iid, object);
    if (FAILED(hr)) {
        segment->Release();
        return hr;
    }
    cache_[path] = segment;  // keeps the creation reference
    return S_OK;
}

}  // namespace dmusic
