// The loader: finds a file in the search folder, tells WAVE from MIDI by its first bytes and
// makes a segment of it; loaded files are kept and handed out again until the cache is cleared.
#include <sys/stat.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/dmusic/dmusic_local.h"
#include "platform/testing/testing.h"
#include "platform/win32/bridge.h"
#include "platform/win32/win32.h"

namespace dmusic {
namespace {

// The reason for a file that ends inside the header its first bytes begin, or "".
std::string CutHeaderReason(const std::string& head) {
    const std::string_view start = std::string_view(head).substr(0, 4);
    if (head.size() < 12 && std::string_view("RIFF").starts_with(start))
        return "cut short at byte " + std::to_string(head.size()) + " (the RIFF header runs to byte 12)";
    if (head.size() < 14 && std::string_view("MThd").starts_with(start))
        return "cut short at byte " + std::to_string(head.size()) + " (the MIDI header runs to byte 14)";
    return "";
}

// The reason is left for the caller's line, which names the file.
void Report(const std::string& name, const std::string& why) {
    win32::SetLoadProblem(name.c_str(), why.empty() ? why : "sound: " + why);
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
    Report(name, "");
    auto cached = cache_.find(path);
    if (cached != cache_.end()) return cached->second->QueryInterface(iid, object);

    auto sound = std::make_shared<LoadedSound>();
    // Read once, within the bound its open checked, whatever the file does after.
    std::string whole;
    std::string why;
    if (win32::ReadWholeFile(path.c_str(), win32::kLargestBinaryFile, &whole, &why) != win32::FileRead::Whole) {
        Report(name, why);
        return DMUS_E_LOADER_FAILEDOPEN;
    }
    const std::string cutHeader = CutHeaderReason(whole);
    const std::string magic = whole.substr(0, 4);
    if (whole.empty() || !cutHeader.empty()) {
        Report(name, whole.empty() ? "empty" : cutHeader);
        return DMUS_E_LOADER_FORMATNOTSUPPORTED;
    }
    if (magic == "RIFF") {
        sound->kind = LoadedSound::Kind::Wave;
        // The length is what plays: the sound as the device will have it.
        const PcmFormat target = Mixer::Get().TargetFormat();
        std::string cut;
        if (!DecodeWave(std::move(whole), target, &sound->source, &why, &cut)) {
            Report(name, why);
            return DMUS_E_LOADER_FORMATNOTSUPPORTED;
        }
        // What the file holds still plays; the sound is only shorter than it was made.
        Report(name, cut);
        sound->length = FramesToMusicTime(
            ConvertedFrames(sound->source.Frames(), sound->source.rate, target.rate), target.rate);
    } else if (magic == "MThd") {
        sound->kind = LoadedSound::Kind::Midi;
        sound->file.assign(whole.begin(), whole.end());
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
