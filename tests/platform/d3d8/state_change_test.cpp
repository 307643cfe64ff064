// State changed between draws reaches the next draw, and state set back or set again to the value
// it holds draws as before; buffers refilled or remade between draws are drawn with their new
// contents.
#include <functional>
#include <thread>
#include <vector>

#include "tests/platform/d3d8/device_fixture.h"

namespace d3d8_test {
namespace {

class StateChangeTest : public DeviceTest {
protected:
    // Clears to a grey, draws the rectangle (0,0)-(size,size) in white through stage 0's texture
    // and reads the pixel (8,8).
    D3DCOLOR DrawTextured(IDirect3DBaseTexture8* texture, float size = 16) {
        device_->SetTexture(0, texture);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
        DrawRect(0, 0, size, size, 0xFFFFFFFF);
        return Pixel(8, 8);
    }

    // Clears to a grey and draws the rectangle (4,4)-(28,28) in a translucent orange.
    D3DCOLOR DrawAndRead(int x = 8, int y = 8) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF404040, 1.0f, 0);
        DrawRect(4, 4, 28, 28, 0x80FF8000);
        return Pixel(x, y);
    }

    template <class Vertex>
    IDirect3DVertexBuffer8* FilledVertexBuffer(const Vertex* vertices, UINT count, DWORD fvf) {
        IDirect3DVertexBuffer8* vb = nullptr;
        EXPECT_EQ(device_->CreateVertexBuffer(count * sizeof(Vertex), 0, fvf, D3DPOOL_DEFAULT, &vb), D3D_OK);
        BYTE* p = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, vertices, count * sizeof(Vertex));
        vb->Unlock();
        return vb;
    }

    void Fill(IDirect3DIndexBuffer8* ib, const std::vector<WORD>& indices) {
        BYTE* p = nullptr;
        ASSERT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, indices.data(), indices.size() * sizeof(WORD));
        ib->Unlock();
    }
};

// Each case changes one piece of state so the draw comes out differently, then sets it back.
struct Change {
    const char* name;
    std::function<void(IDirect3DDevice8*)> set, reset;
};

TEST_F(StateChangeTest, StateSetDrawnSetBackAndDrawnAgainDrawsAsBefore) {
    // Green and blue texels: pixel (16, 8) lies between them.
    IDirect3DTexture8* texture = MakeTexture(2, 1, [](UINT x, UINT) -> D3DCOLOR {
        return x ? 0xFF0000FFu : 0xFF00FF00u;
    });
    IDirect3DTexture8* white = MakeTexture(1, 1, [](UINT, UINT) -> D3DCOLOR { return 0xFFFFFFFF; });
    auto rs = [](D3DRENDERSTATETYPE state, DWORD value) {
        return [=](IDirect3DDevice8* d) { d->SetRenderState(state, value); };
    };
    auto tss = [](D3DTEXTURESTAGESTATETYPE type, DWORD value) {
        return [=](IDirect3DDevice8* d) { d->SetTextureStageState(0, type, value); };
    };
    const Change changes[] = {
        {"blend",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
         },
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
             d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
             d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
         }},
        {"colour writes", rs(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED),
         rs(D3DRS_COLORWRITEENABLE, 0xF)},
        {"fill mode", rs(D3DRS_FILLMODE, D3DFILL_WIREFRAME), rs(D3DRS_FILLMODE, D3DFILL_SOLID)},
        {"culling", rs(D3DRS_CULLMODE, D3DCULL_CW), rs(D3DRS_CULLMODE, D3DCULL_NONE)},
        {"depth test",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
             d->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
         },
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
             d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
         }},
        {"alpha test",
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAREF, 0xC0);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
         },
         [](IDirect3DDevice8* d) {
             d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
             d->SetRenderState(D3DRS_ALPHAREF, 0);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
         }},
        {"texture factor",
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF2060A0);
         },
         [](IDirect3DDevice8* d) {
             d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
             d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
             d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
         }},
        {"texture", [=](IDirect3DDevice8* d) { d->SetTexture(0, white); },
         [=](IDirect3DDevice8* d) { d->SetTexture(0, texture); }},
        {"sampler filter", tss(D3DTSS_MAGFILTER, D3DTEXF_LINEAR), tss(D3DTSS_MAGFILTER, D3DTEXF_POINT)},
        {"stage operation", tss(D3DTSS_COLOROP, D3DTOP_ADD), tss(D3DTSS_COLOROP, D3DTOP_MODULATE)},
    };
    device_->SetTexture(0, texture);
    const D3DCOLOR before = DrawAndRead(16, 8);
    for (const Change& c : changes) {
        c.set(device_);
        D3DCOLOR changed = DrawAndRead(16, 8);
        EXPECT_NE(changed, before) << c.name;
        // Setting the same values again changes nothing.
        c.set(device_);
        EXPECT_EQ(DrawAndRead(16, 8), changed) << c.name;
        c.reset(device_);
        EXPECT_EQ(DrawAndRead(16, 8), before) << c.name;
        c.reset(device_);
        EXPECT_EQ(DrawAndRead(16, 8), before) << c.name;
    }
    device_->SetTexture(0, nullptr);
    white->Release();
    texture->Release();
}

TEST_F(StateChangeTest, ViewportChangesClipTheNextDraw) {
    D3DVIEWPORT8 full{0, 0, kSize, kSize, 0.0f, 1.0f}, corner{16, 16, 16, 16, 0.0f, 1.0f};
    device_->SetViewport(&corner);
    DrawRect(0, 0, 32, 32, 0xFFFF0000);
    EXPECT_EQ(Pixel(8, 8), 0u);
    EXPECT_EQ(Pixel(20, 20), 0xFFFF0000u);
    device_->SetViewport(&full);
    DrawRect(0, 0, 32, 32, 0xFF00FF00);
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
    EXPECT_EQ(Pixel(20, 20), 0xFF00FF00u);
}

TEST_F(StateChangeTest, ClearBetweenDrawsLeavesTheDrawsWriteMasksInForce) {
    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    EXPECT_EQ(DrawAndRead(), 0xFF404040u);
    // The clear writes every channel; the draw after it must still write none.
    EXPECT_EQ(DrawAndRead(), 0xFF404040u);

    device_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000, 0.2f);
    device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000, 0.2f);
    // Neither near rectangle wrote depth, so the far one still passes.
    DrawRect(0, 0, 16, 16, 0xFF00FF00, 0.8f);
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);

    // A clear, then a draw without the depth test, then the test again with writes still off.
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawRect(16, 16, 32, 32, 0xFF0000FF);
    device_->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    DrawRect(0, 0, 16, 16, 0xFFFF0000, 0.2f);
    DrawRect(0, 0, 16, 16, 0xFF00FF00, 0.8f);
    EXPECT_EQ(Pixel(8, 8), 0xFF00FF00u);
}

TEST_F(StateChangeTest, ProgramFollowsTheStateAfterRedundantSets) {
    struct Plain {
        float x, y, z, rhw;
        D3DCOLOR colour;
    };
    auto draw = [&](DWORD fvf, D3DCOLOR colour) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        if (fvf == kTlFvf) {
            DrawRect(0, 0, 32, 32, colour);
        } else {
            Plain v[4] = {{0, 0, 0.5f, 1, colour}, {32, 0, 0.5f, 1, colour}, {0, 32, 0.5f, 1, colour},
                          {32, 32, 0.5f, 1, colour}};
            device_->SetVertexShader(fvf);
            EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Plain)), D3D_OK);
        }
        return Pixel(16, 16);
    };
    const DWORD kPlainFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Two layouts, two programs: each takes the vertex colour.
    EXPECT_EQ(draw(kTlFvf, 0xFFFF0000), 0xFFFF0000u);
    EXPECT_EQ(draw(kPlainFvf, 0xFF00FF00), 0xFF00FF00u);
    EXPECT_EQ(draw(kTlFvf, 0xFF0000FF), 0xFF0000FFu);

    // A value uploaded to one program while the other draws reaches both.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000);
    EXPECT_EQ(draw(kTlFvf, 0xFFFFFFFF), 0xFFFF0000u);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    EXPECT_EQ(draw(kPlainFvf, 0xFFFFFFFF), 0xFF00FF00u);
    EXPECT_EQ(draw(kTlFvf, 0xFFFFFFFF), 0xFF00FF00u);

    // Back to the vertex colour, with the states set twice on the way.
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF00FF00);
    EXPECT_EQ(draw(kTlFvf, 0xFF0000FF), 0xFF0000FFu);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    EXPECT_EQ(draw(kPlainFvf, 0xFFFF00FF), 0xFFFF00FFu);
}

TEST_F(StateChangeTest, TransformMaterialAndLightChangesReachTheNextDraw) {
    LitVertex tri[3] = {{-1, -1, 0.5f, 0, 0, -1}, {-1, 3, 0.5f, 0, 0, -1}, {3, -1, 0.5f, 0, 0, -1}};
    auto draw = [&] {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device_->SetVertexShader(D3DFVF_XYZ | D3DFVF_NORMAL);
        EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, tri, sizeof(LitVertex)), D3D_OK);
        return Pixel(16, 16);
    };
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
    D3DMATERIAL8 red{}, green{};
    red.Diffuse = {1, 0, 0, 1};
    green.Diffuse = {0, 1, 0, 1};
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetMaterial(&red);
    EXPECT_TRUE(Near(draw(), 0xFFFF0000));
    device_->SetMaterial(&green);
    EXPECT_TRUE(Near(draw(), 0xFF00FF00));
    device_->SetMaterial(&green);
    EXPECT_TRUE(Near(draw(), 0xFF00FF00));
    light.Diffuse = {0.5f, 0.5f, 0.5f, 1};
    device_->SetLight(0, &light);
    EXPECT_TRUE(Near(draw(), 0xFF008000));
    device_->LightEnable(0, FALSE);
    EXPECT_TRUE(Near(draw(), 0xFF000000));
    device_->LightEnable(0, TRUE);
    EXPECT_TRUE(Near(draw(), 0xFF008000));
    // Moved off to the right, the triangle no longer covers the centre; moved back it does.
    D3DMATRIX world{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._41 = 3.0f;
    device_->SetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(draw(), 0u);
    world._41 = 0.0f;
    device_->SetTransform(D3DTS_WORLD, &world);
    EXPECT_TRUE(Near(draw(), 0xFF008000));
}

TEST_F(StateChangeTest, IndexBufferIsCheckedAgainAfterEveryChangeOfItsIndices) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    const V v[4] = {{0, 0, 0.5f, 1, 0xFFFF0000}, {16, 0, 0.5f, 1, 0xFFFF0000}, {0, 16, 0.5f, 1, 0xFFFF0000},
                    {16, 16, 0.5f, 1, 0xFFFF0000}};
    IDirect3DVertexBuffer8* vb = FilledVertexBuffer(v, 4, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    device_->SetStreamSource(0, vb, sizeof(V));
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetIndices(ib, 0);
    // The first six indices stay inside the four vertices; the second six reach past them.
    Fill(ib, {0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 7});
    struct Draw {
        UINT start;
        HRESULT expected;
    } draws[] = {{0, D3D_OK}, {6, D3DERR_INVALIDCALL}, {0, D3D_OK}, {6, D3DERR_INVALIDCALL}};
    for (const Draw& d : draws)
        EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, d.start, 2), d.expected) << d.start;
    EXPECT_EQ(Pixel(8, 8), 0xFFFF0000u);

    Fill(ib, {0, 1, 2, 2, 1, 9, 0, 1, 2, 2, 1, 3});
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
    // A base vertex moves every index: the range that fitted no longer does.
    device_->SetIndices(ib, 1);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3DERR_INVALIDCALL);
    device_->SetIndices(ib, 0);
    // A read-only lock leaves the indices as they were checked.
    BYTE* p = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &p, D3DLOCK_READONLY), D3D_OK);
    ib->Unlock();
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3D_OK);
    // A smaller vertex buffer bound under the same indices refuses what fitted the larger.
    IDirect3DVertexBuffer8* small = FilledVertexBuffer(v, 3, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetStreamSource(0, small, sizeof(V));
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 6, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 6, 1), D3D_OK);
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    small->Release();
    vb->Release();
    ib->Release();
}

TEST_F(StateChangeTest, BuffersMadeForEachDrawDrawTheirOwnContents) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    // The same size every time, as the sprites make them: released buffers come back refilled.
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 4; ++i) {
            auto x0 = static_cast<float>(i * 8);
            D3DCOLOR c = colours[(i + round) % 4];
            const V v[4] = {{x0, 0, 0.5f, 1, c}, {x0 + 8, 0, 0.5f, 1, c}, {x0, 8, 0.5f, 1, c}, {x0 + 8, 8, 0.5f, 1, c}};
            IDirect3DVertexBuffer8* vb = FilledVertexBuffer(v, 4, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            device_->SetStreamSource(0, vb, sizeof(V));
            ASSERT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3D_OK);
            device_->SetStreamSource(0, nullptr, 0);
            vb->Release();
            EXPECT_EQ(Pixel(i * 8 + 4, 4), c) << round << " " << i;
        }
}

TEST_F(StateChangeTest, DrawsReachEachNewRenderTargetAndTheTargetAfterAPresent) {
    for (int round = 0; round < 3; ++round) {
        // Each target is released before the next is made, so GL may hand its name out again.
        IDirect3DSurface8* level = nullptr;
        ASSERT_EQ(device_->CreateRenderTarget(kSize, kSize, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &level),
                  D3D_OK);
        ASSERT_EQ(device_->SetRenderTarget(level, depth_), D3D_OK);
        D3DCOLOR c = round == 1 ? 0xFF00FF00 : 0xFFFF0000;
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        DrawRect(0, 0, 16, 16, c);
        EXPECT_EQ(Pixel(8, 8, level), c) << round;
        EXPECT_EQ(Pixel(24, 24, level), 0u) << round;
        ASSERT_EQ(device_->SetRenderTarget(target_, depth_), D3D_OK);
        level->Release();
    }
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    DrawRect(0, 0, 8, 8, 0xFF0000FF);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    DrawRect(8, 8, 16, 16, 0xFFFF0000);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(Pixel(12, 12), 0xFFFF0000u);
}


TEST_F(StateChangeTest, TextureRefilledAfterItWasDrawnShowsItsNewTexelsAtTheNextDraw) {
    auto fill = [](IDirect3DTexture8* t, D3DCOLOR c) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
        t->UnlockRect(0);
    };
    struct Refill {
        const char* name;
        std::function<void(IDirect3DTexture8*, D3DCOLOR)> write;
    } const refills[] = {
        {"locked here", fill},
        // As the loading worker fills a texture the draws already use.
        {"locked on another thread", [&](IDirect3DTexture8* t, D3DCOLOR c) { std::thread([&] { fill(t, c); }).join(); }},
        {"locked through its level",
         [](IDirect3DTexture8* t, D3DCOLOR c) {
             IDirect3DSurface8* level = nullptr;
             ASSERT_EQ(t->GetSurfaceLevel(0, &level), D3D_OK);
             D3DLOCKED_RECT lr{};
             ASSERT_EQ(level->LockRect(&lr, nullptr, 0), D3D_OK);
             for (int y = 0; y < 2; ++y)
                 for (int x = 0; x < 2; ++x) std::memcpy(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4, &c, 4);
             level->UnlockRect();
             level->Release();
         }},
    };
    for (const Refill& r : refills) {
        IDirect3DTexture8* texture = MakeTexture(2, 2, [](UINT, UINT) -> D3DCOLOR { return 0xFFFF0000; });
        EXPECT_EQ(DrawTextured(texture), 0xFFFF0000u) << r.name;
        // Drawn again unchanged, then refilled between two draws that keep it set.
        EXPECT_EQ(DrawTextured(texture), 0xFFFF0000u) << r.name;
        r.write(texture, 0xFF00FF00);
        EXPECT_EQ(DrawTextured(texture), 0xFF00FF00u) << r.name;
        r.write(texture, 0xFF0000FF);
        EXPECT_EQ(DrawTextured(texture), 0xFF0000FFu) << r.name;
        device_->SetTexture(0, nullptr);
        texture->Release();
    }
}

TEST_F(StateChangeTest, TexturesReleasedAndMadeAgainInTheSameShapeDrawTheirOwnTexels) {
    // A released texture's GL name is kept for the next of its shape: each new one must still be
    // uploaded although the unit last held that name.
    const D3DCOLOR colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00};
    static D3DCOLOR s_colour;
    for (D3DCOLOR c : colours) {
        s_colour = c;
        IDirect3DTexture8* texture = MakeTexture(4, 4, [](UINT, UINT) -> D3DCOLOR { return s_colour; });
        EXPECT_EQ(DrawTextured(texture), c);
        device_->SetTexture(0, nullptr);
        texture->Release();
    }
    // Two of the same shape taking turns on one unit.
    s_colour = 0xFFFF0000;
    IDirect3DTexture8* a = MakeTexture(4, 4, [](UINT, UINT) -> D3DCOLOR { return s_colour; });
    s_colour = 0xFF00FF00;
    IDirect3DTexture8* b = MakeTexture(4, 4, [](UINT, UINT) -> D3DCOLOR { return s_colour; });
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DrawTextured(a), 0xFFFF0000u) << round;
        EXPECT_EQ(DrawTextured(b), 0xFF00FF00u) << round;
    }
    device_->SetTexture(0, nullptr);
    a->Release();
    b->Release();
}

TEST_F(StateChangeTest, TextureKeptOnItsUnitAcrossADrawIntoAnotherTextureStillSamplesItself) {
    IDirect3DTexture8* texture = MakeTexture(2, 2, [](UINT, UINT) -> D3DCOLOR { return 0xFF00FF00; });
    EXPECT_EQ(DrawTextured(texture), 0xFF00FF00u);
    // Making a texture's level the target binds that texture to make it, on whichever unit is active.
    IDirect3DTexture8* canvas = nullptr;
    ASSERT_EQ(device_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &canvas),
              D3D_OK);
    IDirect3DSurface8* level = nullptr;
    ASSERT_EQ(canvas->GetSurfaceLevel(0, &level), D3D_OK);
    ASSERT_EQ(device_->SetRenderTarget(level, depth_), D3D_OK);
    DrawTextured(texture, static_cast<float>(kSize));
    ASSERT_EQ(device_->SetRenderTarget(target_, depth_), D3D_OK);
    // The canvas drawn from (it holds the first texture's green, not its own grey), then the first
    // texture again.
    EXPECT_EQ(DrawTextured(canvas), 0xFF00FF00u);
    EXPECT_EQ(DrawTextured(texture), 0xFF00FF00u);
    device_->SetTexture(0, nullptr);
    level->Release();
    canvas->Release();
    texture->Release();
}

TEST_F(StateChangeTest, IndexedDrawsOfRangesAwayFromTheBufferStartDrawTheirOwnVertices) {
    struct V {
        float x, y, z, rhw;
        D3DCOLOR c;
    };
    // Two squares in one buffer: red at the top left, green beside it; each draw reads one.
    std::vector<V> v;
    for (int square = 0; square < 2; ++square) {
        float x0 = square * 16.0f;
        D3DCOLOR c = square ? 0xFF00FF00 : 0xFFFF0000;
        for (int k = 0; k < 4; ++k) v.push_back({x0 + (k & 1) * 16.0f, (k >> 1) * 16.0f, 0.5f, 1, c});
    }
    IDirect3DVertexBuffer8* vb = FilledVertexBuffer(v.data(), 8, D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(device_->CreateIndexBuffer(12 * sizeof(WORD), 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib), D3D_OK);
    Fill(ib, {4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3});
    device_->SetStreamSource(0, vb, sizeof(V));
    device_->SetVertexShader(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    struct Case {
        UINT start, base;
        int x;
        D3DCOLOR expected;
    } const cases[] = {
        {0, 0, 24, 0xFF00FF00},  // indices 4-7
        {6, 0, 8, 0xFFFF0000},   // indices 0-3
        {6, 4, 24, 0xFF00FF00},  // indices 0-3 moved by the base vertex onto 4-7
    };
    for (const Case& c : cases) {
        device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF404040, 1.0f, 0);
        device_->SetIndices(ib, c.base);
        ASSERT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, c.start, 2), D3D_OK);
        EXPECT_EQ(Pixel(c.x, 8), c.expected) << c.start << " " << c.base;
        EXPECT_EQ(Pixel(c.x == 8 ? 24 : 8, 8), 0xFF404040u) << c.start << " " << c.base;
    }
    device_->SetStreamSource(0, nullptr, 0);
    device_->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

}  // namespace
}  // namespace d3d8_test
