// A performance with its default path and a loader on a fresh folder, for the audio tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/wave_files.h"
#include "tests/test_support.h"

namespace audio_test {

// Puts SDL_AUDIODRIVER to `driver` for the object's life.
class ScopedAudioDriver {
public:
    // Saves whether SDL_AUDIODRIVER was set, and its value, before overwriting it, so that the
    // destructor can put back exactly the earlier state.
    explicit ScopedAudioDriver(const char* driver) {
        const char* old = std::getenv("SDL_AUDIODRIVER");
        had_ = old != nullptr;
        if (old) old_ = old;
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    // Puts the old value back, or removes the variable when there was none before, rather than
    // leaving it set to `driver` or to an empty string.
    ~ScopedAudioDriver() {
        if (had_)
            setenv("SDL_AUDIODRIVER", old_.c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }

private:
    bool had_ = false;
    std::string old_;
};

// Turns each byte into one wide character, so only plain ASCII names keep their meaning; a
// multi-byte UTF-8 name is not decoded as a whole.
inline std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// Gives each test a performance set up with the shared stereo-plus-reverb default path and a
// loader that searches the test's own temporary folder, and releases everything at the end.
class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Finish(); }

    // The loader's search folder is dir_, so the relative names given to Load resolve inside it.
    // An ASSERT here returns from Start only, which leaves the later pointers null. A fixture that
    // overrides SetUp can call Start itself later.
    void Start() {
        ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                   reinterpret_cast<void**>(&performance_)),
                  S_OK);
        ASSERT_EQ(performance_->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_SHARED_STEREOPLUSREVERB, 64,
                                          DMUS_AUDIOF_ALL, nullptr),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                   reinterpret_cast<void**>(&loader_)),
                  S_OK);
        std::wstring folder = Wide(dir_.path().string());
        ASSERT_EQ(loader_->SetSearchDirectory(GUID_DirectMusicAllTypes, folder.c_str(), FALSE), S_OK);
    }

    // Releases the kept objects first, then the loader, and calls CloseDown before the
    // performance's own Release. The null checks let it run after a Start that stopped partway,
    // and resetting the pointers makes a second call do nothing.
    void Finish() {
        for (IUnknown* object : owned_) object->Release();
        owned_.clear();
        if (loader_) loader_->Release();
        loader_ = nullptr;
        if (performance_) {
            performance_->CloseDown();
            performance_->Release();
        }
        performance_ = nullptr;
    }

    // Writes the file and loads it as a segment; null when the load fails.
    IDirectMusicSegment8* LoadFile(const std::string& name, const std::string& bytes, HRESULT* result = nullptr) {
        test_support::WriteFile(dir_.path() / name, bytes);
        return Load(name, result);
    }

    // The HRESULT is passed back even when a segment comes out. Every segment returned is added to
    // owned_, so Finish releases it.
    IDirectMusicSegment8* Load(const std::string& name, HRESULT* result = nullptr) {
        IDirectMusicSegment8* segment = nullptr;
        std::wstring wide = Wide(name);
        HRESULT hr = loader_->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide.c_str(),
                                                 reinterpret_cast<void**>(&segment));
        if (result) *result = hr;
        if (segment) owned_.push_back(segment);
        return segment;
    }

    // A downloaded one-second effect.
    IDirectMusicSegment8* Effect(const std::string& name = "effect.wav") {
        // A failed Download is only an EXPECT, so the segment is still returned.
        IDirectMusicSegment8* segment = LoadFile(name, wave_files::MakeEffect());
        if (segment) {
            EXPECT_EQ(segment->Download(performance_), S_OK);
        }
        return segment;
    }

    HRESULT PlaySecondary(IDirectMusicSegment8* segment, IDirectMusicAudioPath* path = nullptr) {
        // A null path plays on the performance's default audio path. The segment starts at time 0
        // as a secondary segment.
        return performance_->PlaySegmentEx(segment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, path);
    }

    // Takes over one reference for Finish to release; a null result is passed through, so it can
    // wrap a creation that failed.
    template <class T>
    T* Keep(T* object) {
        if (object) owned_.push_back(object);
        return object;
    }

    test_support::ScopedTempDir dir_;
    IDirectMusicPerformance8* performance_ = nullptr;
    IDirectMusicLoader8* loader_ = nullptr;
    std::vector<IUnknown*> owned_;
};

}  // namespace audio_test
