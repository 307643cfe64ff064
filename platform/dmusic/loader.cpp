// The loader: finds a file in the search folder, tells WAVE from MIDI by its first bytes and
// makes a segment of it; loaded files are kept and handed out again until the cache is cleared.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace dmusic {
namespace {

// Sound files beyond this are refused rather than read whole.
constexpr std::streamoff kLargestFile = 256 * 1024 * 1024;

// A regular file within the size limit: its size.
bool SizeOf(const std::string& path, std::streamoff* size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *size = static_cast<std::streamoff>(st.st_size);
    return *size >= 0 && *size <= kLargestFile;
}

bool ReadWhole(const std::string& path, std::vector<std::uint8_t>* bytes) {
    std::streamoff size = 0;
    if (!SizeOf(path, &size)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->resize(static_cast<std::size_t>(size));
    if (size > 0) in.read(reinterpret_cast<char*>(bytes->data()), size);
    return static_cast<bool>(in);
}

// The file's first four bytes, which tell WAVE from MIDI; false with the reason in *why.
bool ReadMagic(const std::string& path, char magic[4], std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        *why = std::string("cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    std::streamoff size = 0;
    if (!SizeOf(path, &size)) {
        *why = S_ISREG(st.st_mode) ? "larger than " + std::to_string(kLargestFile >> 20) + " MB" : "not a file";
        return false;
    }
    std::memset(magic, 0, 4);
    std::ifstream in(path, std::ios::binary);
    in.read(magic, 4);
    if (!in.is_open() || in.bad()) {
        *why = "cannot be read";
        return false;
    }
    return true;
}

void Report(const std::string& name, const std::string& why) {
    win32_ReportLoadFailure(name.c_str(), ("sound: " + why).c_str());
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
    char magic[4];
    std::string why;
    if (!ReadMagic(path, magic, &why)) {
        Report(name, why);
        return DMUS_E_LOADER_FAILEDOPEN;
    }
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        sound->kind = LoadedSound::Kind::Wave;
        // The length is what plays: the sound as the device will have it.
        const PcmFormat target = Mixer::Get().TargetFormat();
        std::string cut;
        if (!DecodeWaveFile(path, target, &sound->source, &why, &cut)) {
            Report(name, why);
            return DMUS_E_LOADER_FORMATNOTSUPPORTED;
        }
        // What the file holds still plays; the sound is only shorter than it was made.
        if (!cut.empty()) Report(name, cut);
        sound->length = FramesToMusicTime(
            ConvertedFrames(sound->source.Frames(), sound->source.rate, target.rate), target.rate);
    } else if (std::memcmp(magic, "MThd", 4) == 0) {
        sound->kind = LoadedSound::Kind::Midi;
        if (!ReadWhole(path, &sound->file)) {
            Report(name, "cannot be read");
            return DMUS_E_LOADER_FAILEDOPEN;
        }
        if (!ParseMidi(sound->file, &sound->length, &why)) {
            Report(name, why);
            return DMUS_E_LOADER_FORMATNOTSUPPORTED;
        }
    } else {
        Report(name, "neither a WAVE nor a MIDI file");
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
