/*
 * Checks the sprite helpers at two levels. First, the pure builders turn a position, scale, pivot,
 * angle, texture rectangle and flags into screen or billboard vertices and batch indices, compared
 * here against hand-worked numbers. Second, the draw calls feed those builders to the device,
 * checked by reading back pixels, vertex buffers and render states. The draw fixture creates the
 * shared quad index buffer before each test and releases it afterwards. It fills textures with a
 * pattern in which no two neighbouring texels match, so any one-texel shift in sampling shows up
 * as a wrong colour.
 */
#include "graphics/sprite.h"

#include <cmath>
#include <thread>
#include <vector>

#include "core/thread.h"
#include "graphics/camera.h"
#include "graphics/render_state.h"
#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

struct Corners {
    float x0, y0, x1, y1;  // vertex 0 and vertex 3 of the strip
    float u0, v0, u1, v1;
};

// Vertex 0 and vertex 3 are opposite corners of the strip, so together they fix the quad's extent
// and texture range.
Corners Of(const SCREEN_VERTEX v[4]) { return {v[0].x, v[0].y, v[3].x, v[3].y, v[0].u, v[0].v, v[3].u, v[3].v}; }

TEST(SpriteVertices, SingleSpriteCornersAndCoordinatesFollowRectangleScaleAndFlags) {
    // Rectangles are left, top, right, bottom in texels.
    const float quarter[4] = {0, 0, 32, 32};
    const float wide[4] = {0, 0, 64, 32};
    const float hundred[4] = {0, 0, 100, 40};
    struct Case {
        const char* what;
        float texW, texH;
        VECTOR pos;
        VECTOR2 scale;
        const float* rect;
        int flags;
        Corners want;
    } cases[] = {
        {"full screen overlay", 64, 64, {0, 0, 0}, {10, 8}, nullptr, 0, {0, 0, 640, 512, 0, 0, 1, 1}},
        {"sub-rectangle coordinates", 256, 256, {0, 0, 0}, {1, 1}, quarter, 0, {0, 0, 32, 32, 1, 1, 1.125f, 1.125f}},
        {"centred", 256, 256, {320, 240, 0}, {1, 1}, wide, SPRITE_CENTER,
         {288, 224, 352, 256, 1, 1, 1.25f, 1.125f}},
        {"anchored right", 256, 256, {10, 0, 0}, {0.25f, 1}, hundred, SPRITE_ANCHOR_RIGHT,
         {85, 0, 110, 40, 1, 1, 1.390625f, 1.15625f}},
        {"anchored bottom", 256, 256, {0, 0, 0}, {1, 0.5f}, hundred, SPRITE_ANCHOR_BOTTOM,
         {0, 20, 100, 40, 1, 1, 1.390625f, 1.15625f}},
        {"mirrored both ways", 256, 256, {0, 0, 0}, {1, 1}, quarter, SPRITE_MIRROR_X | SPRITE_MIRROR_Y,
         {0, 0, 32, 32, 1.125f, 1.125f, 1, 1}},
    };
    // Worked cases: with no rectangle, a 64x64 texture scaled 10x8 spans 640x512 with coordinates
    // 0 to 1. With a rectangle, coordinates become 1 + edge / size, e.g. 1 + 32/256 = 1.125.
    // Centring a 64x32 rectangle at (320,240) puts it at 288..352, 224..256. Anchoring right at x
    // 10 with scale 0.25 ends the 25-pixel quad where the unscaled 100-texel rectangle would end
    // (110), so it starts at 85. Anchoring bottom works the same way on y: 40 - 20 = 20. Mirroring
    // swaps u and v at the two ends.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCREEN_VERTEX v[4];
        BuildSpriteVertices(c.texW, c.texH, c.pos, c.scale, VECTOR(), VECTOR(), 0xFF123456, c.rect, c.flags, v);
        Corners got = Of(v);
        EXPECT_FLOAT_EQ(got.x0, c.want.x0);
        EXPECT_FLOAT_EQ(got.y0, c.want.y0);
        EXPECT_FLOAT_EQ(got.x1, c.want.x1);
        EXPECT_FLOAT_EQ(got.y1, c.want.y1);
        EXPECT_FLOAT_EQ(got.u0, c.want.u0);
        EXPECT_FLOAT_EQ(got.v0, c.want.v0);
        EXPECT_FLOAT_EQ(got.u1, c.want.u1);
        EXPECT_FLOAT_EQ(got.v1, c.want.v1);
        for (const SCREEN_VERTEX& s : v) {
            EXPECT_FLOAT_EQ(s.rhw, 1.0f);
            EXPECT_EQ(s.color, 0xFF123456u);
        }
        // The strip: vertex 1 top right, vertex 2 bottom left.
        EXPECT_FLOAT_EQ(v[1].x, c.want.x1);
        EXPECT_FLOAT_EQ(v[2].y, c.want.y1);
    }
}

TEST(SpriteVertices, AQuarterTurnAboutZTurnsTheQuadAboutItsOwnCentre) {
    const float rect[4] = {0, 0, 64, 32};
    SCREEN_VERTEX v[4];
    // The pivot (0.5, 0.5) is the quad's centre as a fraction of its size, and the first angle
    // component turns the quad about z.
    BuildSpriteVertices(256, 256, VECTOR(100, 50, 0.5f), VECTOR2(1, 1), VECTOR(0.5f, 0.5f, 0), VECTOR(1.5707964f, 0, 0),
                        0xFFFFFFFF, rect, 0, v);
    float cx = 0, cy = 0;
    for (const SCREEN_VERTEX& s : v) {
        cx += s.x / 4;
        cy += s.y / 4;
        EXPECT_FLOAT_EQ(s.z, 0.5f);
    }
    // The 64x32 quad at (100,50) has its centre at (132,66), and the turn leaves that centre where
    // it was.
    EXPECT_NEAR(cx, 132.0f, 1e-4f);
    EXPECT_NEAR(cy, 66.0f, 1e-4f);
    // The top-left corner goes to the top right of the turned quad: (32 + 16, 16 - 32).
    EXPECT_NEAR(v[0].x, 148.0f, 1e-4f);
    EXPECT_NEAR(v[0].y, 34.0f, 1e-4f);
}

TEST(SpriteVertices, ScreenBatchesFoldCornersAndWindTheirTrianglesClockwise) {
    SPRITE s;
    s.m_vPos = VECTOR(10, 20, 0.25f);
    s.m_vScale = VECTOR2(2, 1);
    s.m_color = 0x80FF0000;
    s.m_fLeft = 0;
    s.m_fTop = 0;
    s.m_fRight = 16;
    s.m_fBottom = 8;
    s.m_nFlags = SPRITE_FOLD_2 | SPRITE_ANCHOR_RIGHT;  // 0x08 is not honoured in batches
    SCREEN_VERTEX v[4];
    BuildScreenBatchVertices(64, 64, s, v);
    // Batches order the corners top-left, bottom-left, top-right, bottom-right. With scale 2 the
    // 16x8 rectangle spans x 10..42 and y 20..28.
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[0].y, 20);
    EXPECT_FLOAT_EQ(v[1].y, 28);  // bottom left
    EXPECT_FLOAT_EQ(v[3].x, 42);  // bottom right
    // Folding moves vertex 2 onto the left edge, so the top-right triangle collapses. The moved
    // vertex is white while vertex 0 keeps the sprite colour.
    EXPECT_FLOAT_EQ(v[2].x, v[0].x);
    EXPECT_EQ(v[2].color, 0xFFFFFFFFu);
    EXPECT_EQ(v[0].color, 0x80FF0000u);
    WORD idx[6];
    // Sprite 3's vertices start at 3 * 4 = 12, and its indices are that base plus 2,1,0 and 1,2,3.
    BuildScreenBatchIndices(3, idx);
    const WORD want[6] = {14, 13, 12, 13, 14, 15};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], want[i]);
    // World indices for sprite 1 are base 4 plus 0,1,2 and 3,2,1, a different order from the
    // screen batch.
    BuildWorldBatchIndices(1, idx);
    const WORD world[6] = {4, 5, 6, 7, 6, 5};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(idx[i], world[i]);
}

TEST(SpriteVertices, WorldBatchCornersLieAlongTheCameraAxesAtFourTimesTheirSize) {
    SPRITE s;
    s.m_vPos = VECTOR(100, 200, 300);
    s.m_vScale = VECTOR2(1, 1);
    s.m_color = 0xFFFFFFFF;
    s.m_fLeft = 0;
    s.m_fTop = 0;
    s.m_fRight = 8;
    s.m_fBottom = 4;
    s.m_nFlags = SPRITE_MIRROR_X;
    // A camera turned a quarter about y: its right axis is -z, its up axis is y.
    D3DXMATRIX lookAt;
    D3DXMatrixRotationY(&lookAt, 1.5707964f);
    BILLBOARD_VERTEX v[4];
    BuildWorldBatchVertices(64, 64, s, lookAt, v);
    // The camera's right axis is read from the matrix's first column; for this turn its x part is
    // about 0 and its z part about -1.
    const float rx = lookAt._11, rz = lookAt._31;  // first column
    // The far corner sits four texels' length per texel along each camera axis: 4*8 along right
    // and 4*4 along up, measured from the sprite position, which is vertex 0.
    EXPECT_NEAR(v[3].x, 100 + 4 * 8 * rx, 1e-3f);
    EXPECT_NEAR(v[3].y, 200 + 4 * 4, 1e-3f);
    EXPECT_NEAR(v[3].z, 300 + 4 * 8 * rz, 1e-3f);
    EXPECT_NEAR(v[0].x, 100, 1e-4f);
    // Billboard normals point along +y.
    EXPECT_FLOAT_EQ(v[0].ny, 1.0f);
    // Mirrored: the right coordinate moves in by 0.0001 before the swap.
    EXPECT_FLOAT_EQ(v[0].u, (64.0f + 8) / 64 - 0.0001f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[0].v, (64.0f + 4) / 64);  // lower-left corner takes the bottom
}

TEST(Billboards, MatricesTurnTowardTheCameraAndKeepWhatTheyShould) {
    MATRIX out;
    out._41 = 7;
    out._42 = 8;
    out._43 = 9;
    out._44 = 0;
    BillboardMatrixZFrom(VECTOR(1, 1, 0), &out);
    // For (1,1,0) the z billboard angle is -atan(1) - 1.57, and _11, _12 hold its cosine and sine.
    const float a = -std::atan(1.0f) - 1.57f;
    EXPECT_NEAR(out._11, std::cos(a), 1e-6f);
    EXPECT_NEAR(out._12, std::sin(a), 1e-6f);
    // The translation row survives the call, and _44 is forced to 1 even though it was 0 before.
    EXPECT_FLOAT_EQ(out._41, 7);
    EXPECT_FLOAT_EQ(out._43, 9);
    EXPECT_FLOAT_EQ(out._44, 1);
    BillboardMatrixYFrom(VECTOR(-1, 2, 2), &out);
    // For (-1,2,2) the y billboard angle is 1.57 - atan(1); the rotation puts -sin in _13 and
    // keeps _42.
    const float y = 1.57f - std::atan(1.0f);
    EXPECT_NEAR(out._11, std::cos(y), 1e-6f);
    EXPECT_NEAR(out._13, -std::sin(y), 1e-6f);
    EXPECT_FLOAT_EQ(out._42, 8);
    // An object at the camera itself gives a usable matrix, not NaN.
    BillboardMatrixZFrom(VECTOR(0, 0, 0), &out);
    EXPECT_FALSE(std::isnan(out._11));
    MATRIX world;
    world.Translate(5, 6, 7);
    BillboardWorldMatrixFrom(VECTOR(1, 0, 1), world, &out);
    const float b = 1.57f - std::atan(1.0f);
    // With world translated to (5,6,7), the expected translation row is (sin b, 0, cos b), where b
    // is the same angle formula as in the y case.
    EXPECT_NEAR(out._41, std::sin(b), 1e-6f);
    EXPECT_FLOAT_EQ(out._42, 0);
    EXPECT_NEAR(out._43, std::cos(b), 1e-6f);
    EXPECT_NEAR(out._11, std::cos(b), 1e-6f);
}

class SpriteDrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        // Batch and single-sprite draws index from this shared quad index buffer, so it must exist
        // before any draw in this fixture.
        CreateQuadIndexBuffer();
    }
    void TearDown() override {
        ReleaseQuadIndexBuffer();
        GraphicsTest::TearDown();
    }

    // An 8x8 texture whose texels all differ from their neighbours, in colours the 16-bit back
    // buffer holds exactly.
    static D3DCOLOR Texel(int x, int y) {
        static const D3DCOLOR c[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF,
                                      0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF, 0xFF000000 | 0x00FF0000};
        // Stepping x changes the index by 1 and stepping y by 3 (mod 7), so neighbours never share
        // one of the seven distinct colours. Every channel is 0 or 0xFF, which survives the 16-bit
        // round trip.
        return c[(x + 3 * y) % 7];
    }
    void MakeTexture(TEXTURE* t, int size = 8) {
        ASSERT_TRUE(t->CreateTexture(size, size, D3DFMT_A8R8G8B8));
        LockTexture32(t->m_pTexture, &t->m_lock);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) t->m_lock.m_pBits32[y * t->m_lock.m_nPitch + x] = Texel(x, y);
        UnlockTexture(t->m_pTexture);
    }
    static D3DCOLOR BackPixel(int x, int y) {
        D3DLOCKED_RECT lr{};
        if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        WORD p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
        GetBackBufferSurface()->UnlockRect();
        DWORD r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
        // Expands 5-6-5 to 8-8-8 by copying the high bits into the low ones, so 31 becomes 255 and
        // 0 stays 0. Expected texel colours can then be compared exactly.
        return 0xFF000000 | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
    }
    static void Clear() {
        // Opaque black with depth 1 is the background that every pixel outside a sprite must keep.
        GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }
};

TEST_F(SpriteDrawTest, ASpriteWithASubRectangleShowsExactlyThoseTexels) {
    TEXTURE t;
    MakeTexture(&t);
    Clear();
    const float rect[4] = {2, 1, 6, 4};
    GetGraphicsDevice()->BeginScene();
    // Half a pixel back, so pixel centres fall on texel centres.
    DrawSprite(&t, VECTOR(9.5f, 19.5f, 0), 0, 0, VECTOR2(1, 1), VECTOR(), VECTOR(), 0xFFFFFFFF, rect, 0);
    GetGraphicsDevice()->EndScene();
    // The 4x3 rectangle at (10,20) covers pixels 10..13 and 20..22. The loop also checks a
    // one-pixel border, which must stay black, and maps each inside pixel (x,y) to texel (2 + x -
    // 10, 1 + y - 20).
    for (int y = 19; y <= 23; ++y)
        for (int x = 9; x <= 14; ++x) {
            const bool inside = x >= 10 && x < 14 && y >= 20 && y < 23;
            const D3DCOLOR want = inside ? Texel(2 + x - 10, 1 + y - 20) : 0xFF000000;
            EXPECT_EQ(BackPixel(x, y), want) << x << "," << y;
        }
}

TEST_F(SpriteDrawTest, TheLockedDrawShowsTheSameAndLeavesTheLockFree) {
    TEXTURE t;
    MakeTexture(&t);
    Clear();
    LOCK lock;
    const float rect[4] = {0, 0, 2, 2};
    DrawSpriteLocked(&t, VECTOR(49.5f, 49.5f, 0), 0, 0, VECTOR2(1, 1), VECTOR(), VECTOR(), 0xFFFFFFFF, rect, 0, &lock);
    EXPECT_EQ(BackPixel(50, 50), Texel(0, 0));
    EXPECT_EQ(BackPixel(51, 51), Texel(1, 1));
    bool free = false;
    // The check runs on another thread because try_lock from a thread that already owns a
    // std::mutex is undefined; success there shows the lock was released.
    std::thread other([&] {
        free = lock.m_mutex.try_lock();
        if (free) lock.m_mutex.unlock();
    });
    other.join();
    EXPECT_TRUE(free);
}

TEST_F(SpriteDrawTest, UnloadedTexturesAndEmptyBatchesDrawNothing) {
    TEXTURE unloaded;
    SPRITE s;
    // A default TEXTURE has nothing loaded, so none of the four draw paths may create a vertex or
    // index buffer.
    DrawSprite(&unloaded, VECTOR(), 0, 0, VECTOR2(1, 1), VECTOR(), VECTOR(), 0xFFFFFFFF, nullptr, 0);
    DrawSprites2D(&unloaded, &s, 1);
    DrawSprites3DFacing(&unloaded, &s, 1, MATRIX());
    DrawSprite3DFacing(&unloaded, VECTOR(), VECTOR2(1, 1), 0xFFFFFFFF, nullptr, 0, MATRIX());
    EXPECT_EQ(unloaded.m_pVB, nullptr);
    EXPECT_EQ(unloaded.m_pIB, nullptr);
    TEXTURE t;
    MakeTexture(&t);
    // A count of zero likewise creates no buffers, even with a loaded texture.
    DrawSprites2D(&t, &s, 0);
    DrawSprites3DFacing(&t, &s, 0, MATRIX());
    EXPECT_EQ(t.m_pVB, nullptr);
    EXPECT_EQ(t.m_pIB, nullptr);
}

TEST_F(SpriteDrawTest, BatchesBeyondSixteenBitIndicesAreDrawnInPieces) {
    TEXTURE t;
    MakeTexture(&t);
    // One sprite past SPRITE_BATCH_MAX forces a second piece. Only the first and last sprites are
    // on screen, so both pixels lit means both pieces were drawn.
    std::vector<SPRITE> sprites(SPRITE_BATCH_MAX + 1);
    for (SPRITE& s : sprites) {
        s.m_vScale = VECTOR2(1, 1);
        s.m_color = 0xFFFFFFFF;
        s.m_fLeft = 3;
        s.m_fTop = 0;
        s.m_fRight = 4;
        // Texel (3,0) has index (3 + 0) % 7 = 3, which is white.
        s.m_fBottom = 1;  // one white texel
        s.m_nFlags = 0;
        s.m_vPos = VECTOR(-50, -50, 0);  // off screen
    }
    sprites.front().m_vPos = VECTOR(9.5f, 9.5f, 0);
    sprites.back().m_vPos = VECTOR(29.5f, 9.5f, 0);
    Clear();
    DrawSprites2D(&t, sprites.data(), static_cast<unsigned int>(sprites.size()));
    EXPECT_EQ(BackPixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(BackPixel(30, 10), 0xFFFFFFFFu);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_NE(t.m_pVB, nullptr);
    t.m_pVB->GetDesc(&desc);
    // The buffer left behind holds only the last piece's single sprite.
    EXPECT_EQ(desc.Size, 4 * sizeof(SCREEN_VERTEX));  // the last piece: one sprite
}

TEST_F(SpriteDrawTest, AFoldedSpriteShowsOnlyItsOtherTriangle) {
    TEXTURE t;
    MakeTexture(&t);
    SPRITE s;
    s.m_vPos = VECTOR(100, 100, 0);
    s.m_vScale = VECTOR2(8, 8);
    s.m_color = 0xFFFFFFFF;
    s.m_fLeft = 3;
    s.m_fTop = 0;
    s.m_fRight = 4;
    s.m_fBottom = 1;
    s.m_nFlags = SPRITE_FOLD_2;
    Clear();
    DrawSprites2D(&t, &s, 1);
    // An 8x8 quad from one texel at (100,100). The triangle below the diagonal stays; the one
    // above is folded away.
    EXPECT_EQ(BackPixel(101, 106), 0xFFFFFFFFu);  // below the diagonal: top-left, bottom-left, bottom-right
    EXPECT_EQ(BackPixel(106, 101), 0xFF000000u);  // above it: folded away
}

TEST_F(SpriteDrawTest, WorldBatchesLeaveDepthWritesAndCullingOn) {
    TEXTURE t;
    MakeTexture(&t);
    SPRITE s;
    s.m_vScale = VECTOR2(1, 1);
    s.m_color = 0xFFFFFFFF;
    s.m_fLeft = s.m_fTop = 0;
    s.m_fRight = s.m_fBottom = 8;
    s.m_nFlags = SPRITE_CENTER;
    IDirect3DDevice8* device = GetGraphicsDevice();
    // Each state is set to the opposite of what the draw should leave, so the checks below show
    // that the draw restored them.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SetCulling(false);
    SetZEnable(false);
    DrawSprites3DFacing(&t, &s, 1, MATRIX());
    EXPECT_EQ(RenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(D3DRS_ZENABLE), static_cast<DWORD>(TRUE));
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_NE(t.m_pVB, nullptr);
    t.m_pVB->GetDesc(&desc);
    EXPECT_EQ(desc.FVF, BILLBOARD_VERTEX_FVF);
}

TEST_F(SpriteDrawTest, TheWorldDrawsTurnTowardTheCamera) {
    TEXTURE t;
    MakeTexture(&t);
    SPRITE s;
    s.m_vPos = VECTOR(10, 20, 30);
    s.m_vScale = VECTOR2(1, 1);
    s.m_color = 0xFFFFFFFF;
    s.m_fLeft = s.m_fTop = 0;
    s.m_fRight = s.m_fBottom = 2;
    s.m_nFlags = 0;
    D3DXMatrixRotationY(&GetCamera()->m_matLookAt, 0.5f);
    DrawSprites3D(&t, &s, 1);
    ASSERT_NE(t.m_pVB, nullptr);
    BYTE* data = nullptr;
    ASSERT_EQ(t.m_pVB->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    BILLBOARD_VERTEX want[4];
    // The texture is 8x8, matching the builder's size arguments, and both calls use the camera's
    // own matrix.
    BuildWorldBatchVertices(8, 8, s, GetCamera()->m_matLookAt, want);
    const auto* got = reinterpret_cast<const BILLBOARD_VERTEX*>(data);
    EXPECT_FLOAT_EQ(got[3].x, want[3].x);
    EXPECT_FLOAT_EQ(got[3].z, want[3].z);
    t.m_pVB->Unlock();
    // Resets the shared camera before the single-sprite draw, which makes a buffer for just four
    // vertices.
    D3DXMatrixIdentity(&GetCamera()->m_matLookAt);
    DrawSprite3D(&t, VECTOR(1, 2, 3), VECTOR2(1, 1), 0xFFFFFFFF, nullptr, 0);
    D3DVERTEXBUFFER_DESC desc{};
    t.m_pVB->GetDesc(&desc);
    EXPECT_EQ(desc.Size, 4 * sizeof(BILLBOARD_VERTEX));
}

TEST_F(SpriteDrawTest, TheQuadIndexBufferHoldsTheSharedSixIndices) {
    ASSERT_NE(g_pQuadIB, nullptr);
    BYTE* data = nullptr;
    // Twelve bytes are the six 16-bit indices of two triangles over vertices 0..3.
    ASSERT_EQ(g_pQuadIB->Lock(0, 12, &data, D3DLOCK_READONLY), D3D_OK);
    const WORD want[6] = {0, 1, 2, 3, 2, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(reinterpret_cast<const WORD*>(data)[i], want[i]);
    g_pQuadIB->Unlock();
    ReleaseQuadIndexBuffer();
    EXPECT_EQ(g_pQuadIB, nullptr);
    // A second release on the already-null buffer must be harmless.
    ReleaseQuadIndexBuffer();
}

TEST_F(SpriteDrawTest, ScreenQuadsShowTheWholeTexture) {
    TEXTURE t;
    MakeTexture(&t, 2);
    Clear();
    // Running from -0.5 to 1.5 lines pixel centres 0 and 1 up with the two texel centres, so each
    // pixel shows exactly one texel.
    EXPECT_TRUE(t.DrawScreenQuad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF));
    EXPECT_EQ(BackPixel(1, 1), Texel(1, 1));
    EXPECT_EQ(BackPixel(0, 1), Texel(0, 1));
}

}  // namespace
}  // namespace graphics_test
