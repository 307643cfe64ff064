// Resources: formats in their own layouts, levels, buffers, lifetimes, threads, copies, present.
#include <atomic>
#include <thread>
#include <vector>

#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

// Bytes of every level, as a read-only lock shows them.
std::vector<std::vector<BYTE>> LevelBytes(IDirect3DTexture8* t) {
    // Each level gets exactly one entry, even when its lock fails, so entry n always lines up with
    // level n of the bytes a caller recorded, and a failed level shows up as an empty entry rather
    // than a shifted comparison.
    std::vector<std::vector<BYTE>> levels;
    for (UINT level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT lr{};
        // The copy takes desc.Size bytes from pBits as one run, so the result is the level's
        // storage as the lock lays it out, row pitch included, and can be compared whole against
        // what FilledTexture recorded.
        const HRESULT locked = t->LockRect(level, &lr, nullptr, D3DLOCK_READONLY);
        EXPECT_EQ(locked, D3D_OK);
        // An empty vector stands in for a level whose lock failed; the EXPECT above has already
        // reported the failure.
        if (FAILED(locked)) {
            levels.emplace_back();
            continue;
        }
        const BYTE* bits = static_cast<const BYTE*>(lr.pBits);
        levels.emplace_back(bits, bits + desc.Size);
        // Unlock is reached only after a successful lock, since the failure branch skips it with
        // continue.
        t->UnlockRect(level);
    }
    return levels;
}

// A texture filled for good with a byte pattern in every level (a few X bytes as given), and the
// bytes as written: on the device thread the texture's own copy goes as it is marked filled.
IDirect3DTexture8* FilledTexture(IDirect3DDevice8* device, D3DFORMAT format, UINT levels, int seed,
                                 std::vector<std::vector<BYTE>>* written = nullptr) {
    // Every texture here is 16x8; a levels argument of 0 asks for the full chain, which for 16x8
    // is five levels: 16x8, 8x4, 4x2, 2x1 and 1x1.
    IDirect3DTexture8* t = nullptr;
    EXPECT_EQ(device->CreateTexture(16, 8, levels, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
    if (!t) return nullptr;
    for (UINT level = 0; level < t->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(level, &desc);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
        // Byte i of a level holds i*37 + seed + level, cut to a byte, so levels and seeds differ;
        // for example seed 1, level 0, i = 7 gives 260, stored as 4.
        for (UINT i = 0; i < desc.Size; ++i) static_cast<BYTE*>(lr.pBits)[i] = static_cast<BYTE>(i * 37 + seed + level);
        // In X8R8G8B8 every fourth byte from byte 3 is the X byte; seed 0 sets those to 0xFF,
        // while any other seed leaves pattern values there, so both kinds of X byte are tried.
        if (format == D3DFMT_X8R8G8B8 && seed == 0)
            for (UINT i = 3; i < desc.Size; i += 4) static_cast<BYTE*>(lr.pBits)[i] = 0xFF;
        // The record is taken from the locked memory after all writes and before the unlock, so it
        // holds exactly what the texture was given, forced X bytes included.
        if (written) written->emplace_back(static_cast<BYTE*>(lr.pBits), static_cast<BYTE*>(lr.pBits) + desc.Size);
        t->UnlockRect(level);
    }
    // The texture is marked only after every level has been written and unlocked, so the mark
    // always covers the complete pattern.
    d3d8::MarkTextureFilled(t);
    return t;
}

// Fixture whose one helper turns FilledTexture into a texture that has already been used by a
// draw.
class ResourceTest : public DeviceTest {
protected:
    // A full chain filled for good, its bytes as written, then drawn once.
    IDirect3DTexture8* DrawnFilledTexture(D3DFORMAT format, int seed, std::vector<std::vector<BYTE>>* written) {
        // FilledTexture appends to the record, so it is emptied first to hold only this texture's
        // levels.
        written->clear();
        // A levels argument of 0 asks for the full chain, so the record holds all five levels of
        // the 16x8 texture.
        IDirect3DTexture8* t = FilledTexture(device_, format, 0, seed, written);
        if (!t) return nullptr;
        device_->SetTexture(0, t);
        // The draw covers the whole 16x8 texture once, so any later lock by the caller reads a
        // texture the device has already used, not one that is only freshly filled.
        DrawRect(0, 0, 16, 8, 0xFFFFFFFF);
        // Unbinding the stage keeps the texture from staying bound while the caller locks or
        // releases it.
        device_->SetTexture(0, nullptr);
        return t;
    }
};

// For each format an 8x8 single-level texture is locked, its pitch checked, one texel or block
// repeated over the level, and the drawn centre pixel compared with the colour that texel decodes
// to.
TEST_F(ResourceTest, LockRectGivesEachFormatsOwnPitchAndTheDrawReadsIt) {
    // For block formats, texel holds one whole compressed block, not a single texel; the DXT1 case
    // is colour0 = colour1 = 0xF800 (red) with every index 0, and the DXT5 case has green 0x07E0
    // as both colours.
    struct Case {
        D3DFORMAT format;
        UINT pitch;  // of an 8-wide level
        std::vector<BYTE> texel;
        D3DCOLOR seen;
    } cases[] = {
        {D3DFMT_R5G6B5, 16, {0x00, 0xF8}, 0xFFFF0000},
        {D3DFMT_X8R8G8B8, 32, {0x00, 0xFF, 0x00, 0x00}, 0xFF00FF00},
        {D3DFMT_A8R8G8B8, 32, {0xFF, 0x00, 0x00, 0x80}, 0x800000FF},
        {D3DFMT_A1R5G5B5, 16, {0x1F, 0x00}, 0x000000FF},
        {D3DFMT_X1R5G5B5, 16, {0x00, 0x7C}, 0xFFFF0000},
        {D3DFMT_A4R4G4B4, 16, {0xF0, 0xF0}, 0xFF00FF00},
        {D3DFMT_A8, 8, {0x40}, 0x40000000},
        {D3DFMT_DXT1, 16, {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}, 0xFFFF0000},
        {D3DFMT_DXT5, 32, {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}, 0xFF00FF00},
    };
    // SELECTARG1 with the default first argument, the texture (checked in the defaults test
    // below), makes the pixel show the sampled texel alone, so alpha also comes through: A8R8G8B8
    // {0xFF,0,0,0x80} is stored B,G,R,A and reads as 0x800000FF.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        IDirect3DTexture8* t = nullptr;
        // Streaming c.format after the assertion names the failing format in the message.
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK) << c.format;
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(static_cast<UINT>(lr.Pitch), c.pitch) << c.format;
        // An 8x8 DXT level is 2x2 blocks of 4x4 texels, so it is written as 2 rows of 2 blocks;
        // DXT1 blocks are 8 bytes (pitch 16) and DXT5 blocks are 16 bytes (pitch 32).
        bool block = c.format == D3DFMT_DXT1 || c.format == D3DFMT_DXT5;
        UINT rows = block ? 2 : 8, perRow = block ? 2 : 8;
        // Row y starts at y * Pitch and element x sits x * texel.size() bytes in, so the same loop
        // steps over 2-byte texels, 4-byte texels or whole blocks.
        for (UINT y = 0; y < rows; ++y)
            for (UINT x = 0; x < perRow; ++x)
                std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * c.texel.size(), c.texel.data(),
                            c.texel.size());
        t->UnlockRect(0);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, c.format);
        // Size must be pitch times rows: 16 * 8 = 128 for R5G6B5, 32 * 8 = 256 for X8R8G8B8, and
        // 16 * 2 = 32 for DXT1, where a row is a row of blocks.
        EXPECT_EQ(desc.Size, c.pitch * rows);
        device_->SetTexture(0, t);
        // Clearing to 0 before each draw stops the previous format's picture from passing; cases
        // that expect a colour close to black, such as A8's 0x40000000, still differ from the
        // clear in alpha.
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        // Pixel (4, 4) lies inside the 8x8 rectangle drawn from the origin.
        EXPECT_TRUE(Near(Pixel(4, 4), c.seen)) << c.format;
        device_->SetTexture(0, nullptr);
        t->Release();
    }
}

// A released texture's GL storage serves the next texture of its shape, and a texture locked again
// after a draw sends its new texels: neither draw may show the texels that were there before.
TEST_F(ResourceTest, TexturesMadeAgainOrRefilledDrawTheirOwnTexels) {
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The lambda writes colour into every texel of the first levels levels; an ASSERT inside a
    // lambda only returns from the lambda, so a failed lock skips the rest of that fill but not
    // the test.
    auto fill = [](IDirect3DTexture8* t, UINT levels, D3DCOLOR colour) {
        for (UINT level = 0; level < levels; ++level) {
            D3DSURFACE_DESC desc{};
            t->GetLevelDesc(level, &desc);
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(t->LockRect(level, &lr, nullptr, 0), D3D_OK);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + 4 * x, &colour, 4);
            t->UnlockRect(level);
        }
    };
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    // Two formats times four colours give eight 8x8 four-level textures, each released before the
    // next of the same shape is made.
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        for (D3DCOLOR colour : colours) {
            SCOPED_TRACE(colour);
            IDirect3DTexture8* t = nullptr;
            ASSERT_EQ(device_->CreateTexture(8, 8, 4, 0, format, D3DPOOL_MANAGED, &t), D3D_OK);
            // A dark 0xFF101010 fill is drawn first, so any pixel that still shows it afterwards
            // points to old texels being reused or kept.
            fill(t, 4, 0xFF101010);
            device_->SetTexture(0, t);
            DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
            fill(t, 4, colour);
            device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
            DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
            // X8R8G8B8 has no alpha, so it is expected to draw opaque: 0x80FFFFFF becomes
            // 0xFFFFFFFF, while A8R8G8B8 keeps its 0x80 alpha.
            const D3DCOLOR seen = format == D3DFMT_X8R8G8B8 ? colour | 0xFF000000 : colour;
            EXPECT_TRUE(Near(Pixel(4, 4), seen)) << format;
            device_->SetTexture(0, nullptr);
            t->Release();
        }
    }
}

// A draw made while a level is locked, before its texels are written, does not keep the texels
// written afterwards from the next draw.
TEST_F(ResourceTest, TexelsWrittenAfterADrawInsideTheirLockReachTheNextDraw) {
    // The R5G6B5 case writes 0x001F, full blue, as its after texel, so it is expected to draw
    // 0xFF0000FF; the A8R8G8B8 case changes from dark grey to green.
    const struct Case {
        D3DFORMAT format;
        std::vector<BYTE> before, after;
        D3DCOLOR seen;
    } cases[] = {
        {D3DFMT_A8R8G8B8, {0x10, 0x10, 0x10, 0xFF}, {0x00, 0xFF, 0x00, 0xFF}, 0xFF00FF00},
        {D3DFMT_R5G6B5, {0x00, 0x00}, {0x1F, 0x00}, 0xFF0000FF},
    };
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The lambda writes one texel pattern into all 8 rows of 8 texels of an 8x8 level, using the
    // pitch the lock returned.
    auto fill = [](const D3DLOCKED_RECT& lr, const std::vector<BYTE>& texel) {
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 8; ++x)
                std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * texel.size(), texel.data(), texel.size());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, c.format, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        fill(lr, c.before);
        t->UnlockRect(0);
        device_->SetTexture(0, t);
        // This draw uses the before texels and gives the device its own use of the level ahead of
        // the second lock.
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // The draw falls between the lock and the writes, so it can only see the before texels;
        // what is checked is that the unlock below still sends the after texels.
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        fill(lr, c.after);
        t->UnlockRect(0);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        // The target is cleared first, so the pixel can only come from this last draw.
        DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
        EXPECT_TRUE(Near(Pixel(4, 4), c.seen));
        device_->SetTexture(0, nullptr);
        t->Release();
    }
}

// A texture filled for good and drawn reads back as it was written, level by level, whether GL
// alone holds it by then or the device kept its copy, in any format; written again, it draws its
// new texels.
TEST_F(ResourceTest, FilledTexturesLockedAfterTheirDrawReadTheirTexelsAsWritten) {
    const struct Case {
        D3DFORMAT format;
        int seed;  // 0: the X bytes of X8R8G8B8 hold 0xFF
    } cases[] = {
        {D3DFMT_A8R8G8B8, 1}, {D3DFMT_X8R8G8B8, 0}, {D3DFMT_X8R8G8B8, 1}, {D3DFMT_R5G6B5, 1},
        {D3DFMT_A1R5G5B5, 1}, {D3DFMT_X1R5G5B5, 1}, {D3DFMT_A4R4G4B4, 1},  {D3DFMT_A8, 1},
        {D3DFMT_L8, 1},       {D3DFMT_A8L8, 1},     {D3DFMT_DXT1, 1},     {D3DFMT_DXT5, 1},
        {D3DFMT_V8U8, 1},
    };
    // Texture stages are set once for every case, so each draw shows the texel without the diffuse
    // colour.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::vector<BYTE>> written;
        // Each case gets a full five-level chain filled with its own seed and drawn once before
        // LevelBytes reads it back.
        IDirect3DTexture8* t = DrawnFilledTexture(c.format, c.seed, &written);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(LevelBytes(t), written);
        t->Release();
    }

    // A single level with no record asked for; only the draw after it is rewritten is checked.
    IDirect3DTexture8* t = FilledTexture(device_, D3DFMT_A8R8G8B8, 1, 1);
    ASSERT_NE(t, nullptr);
    device_->SetTexture(0, t);
    DrawRect(0, 0, 16, 8, 0xFFFFFFFF);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 16; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + 4 * x, "\x00\xFF\x00\xFF", 4);
    t->UnlockRect(0);
    // The earlier draw left the first pattern on the target, so clearing makes the check depend on
    // the new texels alone.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawRect(0, 0, 16, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF00FF00));
    device_->SetTexture(0, nullptr);
    t->Release();
}

// Textures filled with the same texels may draw from one GL texture: each still reads back its
// own texels, one written again draws its new texels while the other keeps the old, and either
// may go first.
TEST_F(ResourceTest, FilledTexturesOfTheSameTexelsDrawAndChangeApart) {
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Each call clears, draws the whole 16x8 texture, unbinds it and returns the top-left pixel,
    // so every result reflects only the texture it was given.
    auto draw = [&](IDirect3DTexture8* t) {
        device_->SetTexture(0, t);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawRect(0, 0, 16, 8, 0xFFFFFFFF);
        device_->SetTexture(0, nullptr);
        return Pixel(0, 0);
    };
    // The flag decides which of a and c is released first, so the survivor is drawn once after
    // each possible order.
    for (bool firstGoesFirst : {true, false}) {
        SCOPED_TRACE(firstGoesFirst);
        std::vector<std::vector<BYTE>> written;
        // a and b get identical arguments (X8R8G8B8, full chain, seed 0) and so identical bytes;
        // only a's are recorded, and they serve for b as well.
        IDirect3DTexture8* a = FilledTexture(device_, D3DFMT_X8R8G8B8, 0, 0, &written);
        IDirect3DTexture8* b = FilledTexture(device_, D3DFMT_X8R8G8B8, 0, 0);
        ASSERT_TRUE(a && b);
        // Whatever colour a draws becomes the reference, so the test compares the textures with
        // each other and needs no decoded colour.
        const D3DCOLOR seen = draw(a);
        EXPECT_EQ(draw(b), seen);
        EXPECT_EQ(LevelBytes(b), written);
        D3DLOCKED_RECT lr{};
        // Only level 0 of b is rewritten, with opaque green across all 16x8 texels.
        ASSERT_EQ(b->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < 8; ++y)
            for (UINT x = 0; x < 16; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + 4 * x, "\x00\xFF\x00\xFF", 4);
        b->UnlockRect(0);
        EXPECT_TRUE(Near(draw(b), 0xFF00FF00));
        // Rewriting b must leave a's picture and a's bytes as they were, even if the two had been
        // drawn from shared storage.
        EXPECT_EQ(draw(a), seen);
        EXPECT_EQ(LevelBytes(a), written);
        // A third texture with the same pattern is made after b has changed, and must still draw
        // like a.
        IDirect3DTexture8* c = FilledTexture(device_, D3DFMT_X8R8G8B8, 0, 0);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(draw(c), seen);
        (firstGoesFirst ? a : c)->Release();
        // The texture not yet released is drawn again after the other has gone.
        EXPECT_EQ(draw(firstGoesFirst ? c : a), seen);
        (firstGoesFirst ? c : a)->Release();
        // b is released last in both rounds; it differs from a and c after its rewrite.
        b->Release();
    }
}

// The texture's levels as another thread's locks read them, while this (device) thread makes
// one device call after another. A loaded machine may hold a call up for seconds: the locks wait
// for far longer than any call takes, so only a device thread that never serves them fails.
template <class DeviceCall>
std::vector<std::vector<BYTE>> LockedOnAnotherThread(IDirect3DTexture8* t, DeviceCall deviceCall) {
    // Ten minutes: 10 * 60 * 1000 = 600000 ms.
    constexpr UINT kPatientWaitMs = 10 * 60 * 1000;
    // The wait is set before the reader starts, so the reader's locks use it; it also replaces the
    // 50 ms wait the never-served test sets before calling here.
    d3d8test::SetReadBackWait(kPatientWaitMs);
    // An atomic, because the reader thread sets it while this thread polls it.
    std::atomic<bool> done = false;
    std::vector<std::vector<BYTE>> seen;
    // The lambda captures t and seen by reference; both stay valid because this function joins the
    // thread before it returns.
    std::thread reader([&] {
        seen = LevelBytes(t);
        done = true;
    });
    while (!done) deviceCall();
    // Joining before returning makes the reader's writes to seen complete and visible on this
    // thread.
    reader.join();
    return seen;
}

// Another thread's lock of a texture only GL holds is served by the device thread while it goes
// on presenting; a texture that outlives its device keeps its texels.
TEST_F(ResourceTest, FilledTexturesReadBackOnAnotherThreadAndAfterTheirDevice) {
    std::vector<std::vector<BYTE>> written;
    // Seed 5 gives this texture a pattern different from the other tests that read back on another
    // thread.
    IDirect3DTexture8* t = DrawnFilledTexture(D3DFMT_A8R8G8B8, 5, &written);
    ASSERT_NE(t, nullptr);
    // Present is the repeated device call while the other thread locks.
    EXPECT_EQ(LockedOnAnotherThread(t, [&] { device_->Present(nullptr, nullptr, nullptr, nullptr); }), written);

    std::vector<std::vector<BYTE>> keptWritten;
    // The second texture is X8R8G8B8 with seed 0, so its X bytes are 0xFF when read back after the
    // device has gone.
    IDirect3DTexture8* kept = DrawnFilledTexture(D3DFMT_X8R8G8B8, 0, &keptWritten);
    ASSERT_NE(kept, nullptr);
    // The device is released through the helper while both textures still hold references, so the
    // read below runs with the texture outliving its device.
    ReleaseTestDevice("D3D8Test", &window_, &d3d_, &device_, &target_, &depth_);
    EXPECT_EQ(LevelBytes(kept), keptWritten);
    kept->Release();
    // t is released only after the device, the same path kept takes.
    t->Release();
}

// A device thread that only clears still serves another thread's lock of a texture only GL holds.
TEST_F(ResourceTest, LocksOnAnotherThreadAreServedByADeviceThreadThatOnlyClears) {
    std::vector<std::vector<BYTE>> written;
    // Seed 9 gives this test its own pattern.
    IDirect3DTexture8* t = DrawnFilledTexture(D3DFMT_A8R8G8B8, 9, &written);
    ASSERT_NE(t, nullptr);
    // A clear of the target is the only device call the device thread makes while the other thread
    // locks.
    EXPECT_EQ(LockedOnAnotherThread(t, [&] { device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }), written);
    t->Release();
}

// A lock on another thread that the device thread cannot serve, as it makes no device call
// (here it waits for that very thread), fails after a while instead of waiting for ever; the
// texels stay, for a later lock on either thread.
TEST_F(ResourceTest, LocksOnAnotherThreadThatTheDeviceThreadNeverServesFail) {
    // A 50 ms wait, so the refused lock below fails quickly.
    d3d8test::SetReadBackWait(50);
    std::vector<std::vector<BYTE>> written;
    IDirect3DTexture8* t = DrawnFilledTexture(D3DFMT_A8R8G8B8, 11, &written);
    ASSERT_NE(t, nullptr);
    HRESULT refused = D3D_OK;
    // While this thread sits in join below, it makes no device call that could serve the lock.
    std::thread locker([&] {
        D3DLOCKED_RECT lr{};
        refused = t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
        // The unlock follows only a lock that succeeded, so the texture is never left locked for
        // the later reads.
        if (SUCCEEDED(refused)) t->UnlockRect(0);
    });
    locker.join();
    // The expected failure of a lock that is never served is D3DERR_WASSTILLDRAWING.
    EXPECT_EQ(refused, D3DERR_WASSTILLDRAWING);

    // LockedOnAnotherThread sets the ten-minute wait back, and SetRenderState is the repeated
    // call, so the same texels must now come back once the lock is served.
    EXPECT_EQ(LockedOnAnotherThread(t, [&] { device_->SetRenderState(D3DRS_LIGHTING, FALSE); }), written);
    // A lock on this thread after the failed one must also see the texels unchanged.
    EXPECT_EQ(LevelBytes(t), written);
    t->Release();
}

TEST_F(ResourceTest, PaletteFormatsAreHeldAsArgb) {
    IDirect3DTexture8* t = nullptr;
    // Both palette formats must report A8R8G8B8 and lock with four bytes per texel: 16 * 4 = 64.
    for (D3DFORMAT f : {D3DFMT_P8, D3DFMT_A8P8}) {
        ASSERT_EQ(device_->CreateTexture(16, 16, 1, 0, f, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DSURFACE_DESC desc{};
        t->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
        D3DLOCKED_RECT lr{};
        // The lock result is not checked here; only the pitch it reports is compared.
        t->LockRect(0, &lr, nullptr, 0);
        EXPECT_EQ(lr.Pitch, 64);
        t->UnlockRect(0);
        t->Release();
    }
}

TEST_F(ResourceTest, MipChainsHalveDownToOneTexel) {
    IDirect3DTexture8* t = nullptr;
    // A 64x16 full chain runs 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1; width keeps halving after
    // height stops at 1, which gives 7 levels.
    ASSERT_EQ(device_->CreateTexture(64, 16, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    EXPECT_EQ(t->GetLevelCount(), 7u);
    D3DSURFACE_DESC desc{};
    t->GetLevelDesc(6, &desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    t->GetLevelDesc(2, &desc);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Height, 4u);
    // Level 7 is one past the last level, so it is rejected.
    EXPECT_EQ(t->GetLevelDesc(7, &desc), D3DERR_INVALIDCALL);
    IDirect3DSurface8* s = nullptr;
    // The surface of level 1 must report the same 32 texel width as level 1 of the chain.
    ASSERT_EQ(t->GetSurfaceLevel(1, &s), D3D_OK);
    s->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    s->Release();
    t->Release();
}

TEST_F(ResourceTest, LockingAPartOfALevelPointsIntoIt) {
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT whole{}, part{};
    // The whole-level pointer is kept after the unlock, so the test expects a level to lock at the
    // same address each time.
    t->LockRect(0, &whole, nullptr, 0);
    BYTE* base = static_cast<BYTE*>(whole.pBits);
    t->UnlockRect(0);
    RECT r{2, 3, 6, 8};
    ASSERT_EQ(t->LockRect(0, &part, &r, 0), D3D_OK);
    // R5G6B5 is 2 bytes per texel, so an 8-wide row is 16 bytes; the rect's top 3 and left 2 give
    // 3 * 16 + 2 * 2 = 52 bytes past the base.
    EXPECT_EQ(static_cast<BYTE*>(part.pBits), base + 3 * 16 + 2 * 2);
    EXPECT_EQ(t->LockRect(0, &part, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
    t->UnlockRect(0);
    RECT outside{4, 4, 9, 8};
    // The rect's right edge, 9, lies past the 8-texel width, so the lock is refused.
    EXPECT_EQ(t->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
    t->Release();
}

// A new level reads as zero however it is first reached: a plain lock, a read-only lock, a part
// locked with discard (the rest is kept), a draw, or a second level after the first was discarded.
TEST_F(ResourceTest, NewLevelsHoldZeroUntilWritten) {
    // Only rows times bytes are checked (32 bytes per row for 8 texels of 4 bytes), so any padding
    // past a row's texels is not looked at.
    auto zero = [](const D3DLOCKED_RECT& lr, UINT rows, UINT bytes) {
        for (UINT y = 0; y < rows; ++y)
            for (UINT x = 0; x < bytes; ++x)
                if (static_cast<const BYTE*>(lr.pBits)[y * lr.Pitch + x] != 0) return false;
        return true;
    };
    // The part is the left half of the level, 4 of 8 texels wide and all 8 rows high.
    const RECT part{0, 0, 4, 8};
    const struct Case {
        const char* name;
        DWORD flags;
        const RECT* rect;
    } cases[] = {{"plain", 0, nullptr}, {"read-only", D3DLOCK_READONLY, nullptr},
                 {"discarded part", D3DLOCK_DISCARD, &part}, {"discarded read-only", D3DLOCK_DISCARD | D3DLOCK_READONLY, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IDirect3DTexture8* t = nullptr;
        ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
        D3DLOCKED_RECT lr{};
        // Each case starts from a new two-level texture, so the first lock, with the case's flags
        // and rect, is the level's first access.
        ASSERT_EQ(t->LockRect(0, &lr, c.rect, c.flags), D3D_OK);
        t->UnlockRect(0);
        // A read-only lock of the whole level then checks every byte, including the half the
        // discarded-part case never locked.
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        EXPECT_TRUE(zero(lr, 8, 32));
        t->UnlockRect(0);
        t->Release();
    }

    // A whole level discarded and written draws what was written; the level below it still reads zero.
    IDirect3DTexture8* t = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t), D3D_OK);
    D3DLOCKED_RECT lr{};
    // Only level 0 is discarded and written; level 1 is never touched before its check below.
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, D3DLOCK_DISCARD), D3D_OK);
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 8; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, "\x00\xFF\x00\xFF", 4);
    t->UnlockRect(0);
    ASSERT_EQ(t->LockRect(1, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // Level 1 of an 8x8 texture is 4x4: 4 rows of 16 bytes.
    EXPECT_TRUE(zero(lr, 4, 16));
    t->UnlockRect(1);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device_->SetTexture(0, t);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // Only level 0 was written, and the draw must show its green.
    EXPECT_TRUE(Near(Pixel(4, 4), 0xFF00FF00));

    // Never written, a texture draws transparent black.
    IDirect3DTexture8* blank = nullptr;
    ASSERT_EQ(device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &blank), D3D_OK);
    device_->SetTexture(0, blank);
    // Clearing to opaque white makes transparent black from the texture differ from the background
    // in every channel.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_TRUE(Near(Pixel(4, 4), 0x00000000));
    device_->SetTexture(0, nullptr);
    blank->Release();
    // t was left bound on stage 0 until blank replaced it; blank is unbound above before either is
    // released.
    t->Release();
}

TEST_F(ResourceTest, BuffersReportExactSizesAndRefuseLocksPastTheirEnd) {
    IDirect3DVertexBuffer8* vb = nullptr;
    // The FVF value is only stored and reported back as given.
    ASSERT_EQ(device_->CreateVertexBuffer(100, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_DEFAULT, &vb), D3D_OK);
    D3DVERTEXBUFFER_DESC d{};
    vb->GetDesc(&d);
    EXPECT_EQ(d.Size, 100u);
    EXPECT_EQ(d.FVF, 0x152u);
    EXPECT_EQ(d.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY));
    BYTE* p = nullptr;
    // A lock at offset 96 for 4 bytes ends exactly at byte 100 and is allowed; 96 + 8 = 104 runs
    // past the end and is refused.
    EXPECT_EQ(vb->Lock(96, 4, &p, 0), D3D_OK);
    vb->Unlock();
    EXPECT_EQ(vb->Lock(96, 8, &p, 0), D3DERR_INVALIDCALL);
    // A refused lock must also leave the output pointer null.
    EXPECT_EQ(p, nullptr);
    vb->Release();
    IDirect3DIndexBuffer8* ib = nullptr;
    // An index buffer only accepts an index format, so A8R8G8B8 is refused; 12 bytes of INDEX16
    // hold six 16-bit indices.
    EXPECT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &ib), D3DERR_INVALIDCALL);
    ASSERT_EQ(device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    D3DINDEXBUFFER_DESC id{};
    ib->GetDesc(&id);
    EXPECT_EQ(id.Size, 12u);
    ib->Release();
}

TEST_F(ResourceTest, IndexedDrawsReadBuffersFilledAfterTheyWereBound) {
    // The layout matches D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats and a colour, 20 bytes per
    // vertex.
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    device_->CreateVertexBuffer(4 * sizeof(V), 0, D3DFVF_XYZRHW | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &vb);
    device_->CreateIndexBuffer(12, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib);
    // Both buffers are bound before any data is written, and each colour refills them while they
    // stay bound.
    device_->SetStreamSource(0, vb, sizeof(V));
    device_->SetIndices(ib, 0);
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    for (D3DCOLOR colour : {0xFFFF0000u, 0xFF00FF00u}) {
        // Four pre-transformed corners of a 16x16 quad, drawn as two triangles by the six indices,
        // cover pixel (8, 8).
        V v[4] = {{0, 0, 0.5f, 1, colour}, {16, 0, 0.5f, 1, colour}, {0, 16, 0.5f, 1, colour}, {16, 16, 0.5f, 1, colour}};
        WORD idx[6] = {0, 1, 2, 2, 1, 3};
        BYTE* p = nullptr;
        // Offset 0 with size 0 locks the whole buffer, here 80 bytes for the vertices and 12 for
        // the indices.
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, v, sizeof v);
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        std::memcpy(p, idx, sizeof idx);
        ib->Unlock();
        ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3D_OK);
        EXPECT_EQ(Pixel(8, 8), colour);
    }
    // Index 9 lies outside the 4 vertices the draw names, so the draw must be refused.
    WORD bad[6] = {0, 1, 2, 2, 1, 9};
    BYTE* p = nullptr;
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, bad, sizeof bad);
    ib->Unlock();
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Starting at index 3, two triangles need 6 indices, up to index 9, but the buffer holds only
    // 6.
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    // Streams and indices are unbound before the buffers are released.
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(ResourceTest, ResourcesOutliveTheDeviceAndReleaseInAnyOrder) {
    IDirect3DTexture8* t = nullptr;
    IDirect3DVertexBuffer8* vb = nullptr;
    device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    device_->CreateVertexBuffer(64, 0, 0x42, D3DPOOL_DEFAULT, &vb);
    device_->SetTexture(0, t);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);  // makes the GL objects
    // The device and its render target are released while the texture and vertex buffer still hold
    // references; the fixture's pointers are set to null after each release.
    device_->Release();
    device_ = nullptr;
    target_->Release();
    target_ = nullptr;
    D3DLOCKED_RECT lr{};
    // A texture with no device left must still lock.
    EXPECT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    t->UnlockRect(0);
    IDirect3DDevice8* owner = nullptr;
    EXPECT_EQ(t->GetDevice(&owner), D3DERR_INVALIDCALL);
    // Each release returns 0, so these were the last references.
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

TEST_F(ResourceTest, ResourcesMadeAndFilledOnAnotherThreadDrawOnTheDeviceThread) {
    IDirect3DTexture8* t = nullptr;
    std::thread worker([&] {
        // Creating and filling both happen on the worker; the join below orders them before this
        // thread uses t.
        device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &t);
        D3DLOCKED_RECT lr{};
        t->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<DWORD*>(lr.pBits)[y * lr.Pitch / 4 + x] = 0x00FF00FF;
        t->UnlockRect(0);
    });
    worker.join();
    ASSERT_NE(t, nullptr);
    device_->SetTexture(0, t);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // The X byte written as 0x00 is expected to read as opaque, so 0x00FF00FF draws as 0xFFFF00FF.
    EXPECT_EQ(Pixel(4, 4), 0xFFFF00FFu);
    device_->SetTexture(0, nullptr);
    // The last release also runs on a thread other than the device thread.
    std::thread([&] { t->Release(); }).join();
}

TEST_F(ResourceTest, RenderTargetTexturesCanBeSampledAfterDrawingIntoThem) {
    IDirect3DTexture8* rt = nullptr;
    ASSERT_EQ(device_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &rt), D3D_OK);
    IDirect3DSurface8* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    // Setting the texture's level as render target must size the viewport to it, 16 wide.
    ASSERT_EQ(device_->SetRenderTarget(level, depth_), D3D_OK);
    D3DVIEWPORT8 vp{};
    device_->GetViewport(&vp);
    EXPECT_EQ(vp.Width, 16u);
    // The level is cleared to green and the back target restored before the texture is sampled.
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00, 1.0f, 0);
    device_->SetRenderTarget(target_, depth_);
    device_->SetTexture(0, rt);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // Green 0xFF00FF00 stored as R5G6B5 is expected back unchanged through the draw.
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    IDirect3DSurface8* small = nullptr;
    device_->CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, &small);
    // An 8x8 depth surface is smaller than the 16x16 target, so the pairing is refused.
    EXPECT_EQ(device_->SetRenderTarget(level, small), D3DERR_INVALIDCALL);
    small->Release();
    level->Release();
    rt->Release();
}

TEST_F(ResourceTest, CopyRectsCopiesTheBackBufferIntoATextureOfItsFormat) {
    IDirect3DSurface8* back = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    device_->SetRenderTarget(back, nullptr);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    // A pitch of 1280 bytes is 640 texels of 2 bytes, so the back buffer is 640 wide, and red
    // clears to 0xF800.
    EXPECT_EQ(lr.Pitch, 1280);
    EXPECT_EQ(static_cast<WORD*>(lr.pBits)[0], 0xF800);
    back->UnlockRect();
    IDirect3DTexture8* t = nullptr;
    device_->CreateTexture(1024, 512, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t);
    IDirect3DSurface8* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    RECT r{0, 0, 640, 480};
    POINT at{0, 0};
    // The whole 640x480 back buffer is copied to the top-left of a 1024x512 texture of the same
    // format.
    ASSERT_EQ(device_->CopyRects(back, &r, 1, level, &at), D3D_OK);
    t->LockRect(0, &lr, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(static_cast<WORD*>(lr.pBits)[479 * 512 + 639], 0xF800);
    // Word 640 of row 0 lies just right of the copied area, so it keeps the zero a new level
    // holds.
    EXPECT_EQ(static_cast<WORD*>(lr.pBits)[640], 0);
    t->UnlockRect(0);
    IDirect3DTexture8* other = nullptr;
    device_->CreateTexture(1024, 512, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &other);
    IDirect3DSurface8* otherLevel = nullptr;
    other->GetSurfaceLevel(0, &otherLevel);
    // An X8R8G8B8 destination does not match the back buffer's format, so the copy is refused.
    EXPECT_EQ(device_->CopyRects(back, &r, 1, otherLevel, &at), D3DERR_INVALIDCALL);
    otherLevel->Release();
    other->Release();
    level->Release();
    t->Release();
    back->Release();
}

TEST_F(ResourceTest, PresentHandsTheBackBufferToTheTestHookAndCounts) {
    // Capture is turned on before the present, so the hook keeps the picture; the count is read
    // first because earlier presents may have counted.
    testctl::CapturePresents(true);
    int before = testctl::PresentCount();
    IDirect3DSurface8* back = nullptr;
    device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
    device_->SetRenderTarget(back, nullptr);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    D3DRECT corner{0, 0, 10, 10};
    // Only the 10x10 top-left corner is cleared to yellow over the blue.
    device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFF00, 1.0f, 0);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(testctl::PresentCount(), before + 1);
    int w = 0, h = 0;
    std::vector<std::uint32_t> picture = testctl::PresentedPicture(&w, &h);
    ASSERT_EQ(w, 640);
    ASSERT_EQ(h, 480);
    // Index 0 must be yellow, so the picture's first row is the top of the frame; the last index,
    // 479 * 640 + 639, is the blue bottom-right pixel.
    EXPECT_EQ(picture[0], 0xFFFFFF00u);
    EXPECT_EQ(picture[479 * 640 + 639], 0xFF0000FFu);
    back->Release();
}

TEST_F(ResourceTest, StatesStartAtTheDirect3DDefaults) {
    struct Rs {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } states[] = {
        {D3DRS_FILLMODE, D3DFILL_SOLID},       {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},   {D3DRS_ZWRITEENABLE, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},        {D3DRS_DESTBLEND, D3DBLEND_ZERO},      {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},      {D3DRS_FOGEND, F(1.0f)},               {D3DRS_FOGDENSITY, F(1.0f)},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},     {D3DRS_AMBIENT, 0},                    {D3DRS_COLORVERTEX, TRUE},
        {D3DRS_LOCALVIEWER, TRUE},             {D3DRS_NORMALIZENORMALS, FALSE},       {D3DRS_POINTSIZE, F(1.0f)},
        {D3DRS_POINTSCALE_A, F(1.0f)},         {D3DRS_POINTSIZE_MAX, F(64.0f)},       {D3DRS_POINTSIZE_MIN, F(1.0f)},       {D3DRS_COLORWRITEENABLE, 0xF},
        {D3DRS_BLENDOP, D3DBLENDOP_ADD},       {D3DRS_SPECULARENABLE, FALSE},         {D3DRS_STENCILMASK, 0xFFFFFFFF},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1}, {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    };
    for (const Rs& s : states) {
        // v is preset before each query, so a call that leaves it unwritten fails with that marker
        // shown.
        DWORD v = 0xDEADBEEF;
        device_->GetRenderState(s.state, &v);
        // Streaming the state names which entry failed.
        EXPECT_EQ(v, s.value) << s.state;
    }
    struct Tss {
        DWORD stage;
        D3DTEXTURESTAGESTATETYPE type;
        DWORD value;
    } stages[] = {
        {1, D3DTSS_COLOROP, D3DTOP_DISABLE},    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},  {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
        {0, D3DTSS_COLORARG2, D3DTA_CURRENT},   {3, D3DTSS_TEXCOORDINDEX, 3},         {2, D3DTSS_ADDRESSU, D3DTADDRESS_WRAP},
        {0, D3DTSS_MAGFILTER, D3DTEXF_POINT},   {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},  {0, D3DTSS_TEXTURETRANSFORMFLAGS, 0},
        {0, D3DTSS_MAXANISOTROPY, 1},
    };
    for (const Tss& s : stages) {
        DWORD v = 0xDEADBEEF;
        device_->GetTextureStageState(s.stage, s.type, &v);
        EXPECT_EQ(v, s.value) << s.stage << " " << s.type;
    }
}

TEST_F(ResourceTest, TransformsMaterialAndLightsReadBackExactlyAsSet) {
    D3DMATRIX m;
    // Entry i holds 0.1 * i - 0.77, so the matrix runs from -0.77 at [0][0] to 0.73 at [3][3],
    // with no two entries equal.
    for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = 0.1f * static_cast<float>(i) - 0.77f;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE7}) {
        device_->SetTransform(t, &m);
        D3DMATRIX back{};
        device_->GetTransform(t, &back);
        // memcmp demands the exact bytes back, not just close floats.
        EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0) << t;
    }
    D3DMATERIAL8 mat{{0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 1, 1, 1}, {0, 0, 0, 0}, 12.5f};
    device_->SetMaterial(&mat);
    D3DMATERIAL8 matBack{};
    device_->GetMaterial(&matBack);
    EXPECT_EQ(std::memcmp(&mat, &matBack, sizeof mat), 0);
    BOOL on = TRUE;
    // Light 5 was never set, so asking whether it is enabled is refused.
    EXPECT_EQ(device_->GetLightEnable(5, &on), D3DERR_INVALIDCALL);
    // Enabling an unset light must create it with the default light: directional, pointing along
    // +z.
    device_->LightEnable(5, TRUE);
    device_->GetLightEnable(5, &on);
    EXPECT_TRUE(on);
    D3DLIGHT8 light{};
    device_->GetLight(5, &light);
    EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light.Direction.z, 1.0f);
}

TEST_F(ResourceTest, DeviceOutlivingItsWindowStillReleasesCleanly) {
    IDirect3DTexture8* t = nullptr;
    device_->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t);
    device_->SetTexture(0, t);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFF);
    // The window is destroyed and the target released while the device and a drawn texture still
    // live.
    DestroyWindow(window_);
    window_ = nullptr;
    target_->Release();
    target_ = nullptr;
    // The device must drop to zero references without its window, and the texture must still
    // release after it.
    EXPECT_EQ(device_->Release(), 0u);
    device_ = nullptr;
    EXPECT_EQ(t->Release(), 0u);
}

}  // namespace
}  // namespace d3d8_test
