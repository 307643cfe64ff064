#include "game/loading.h"

#include "core/window_globals.h"
#include "core/log.h"
#include "core/thread.h"
#include "game/field.h"
#include "game/scene.h"
#include "graphics/device.h"
#include "graphics/model_object.h"
#include "graphics/sprite.h"
#include "platform/d3dx8/math.h"
#include "platform/testing/testing.h"
#include "platform/win32/win32.h"

// The loader thread's work: the field's build, then a short rest.
static bool LoadFieldThread();

namespace {

// A build started by Create that has not been handed to the field yet.
bool g_bLoadPending = false;

void RunLoadFieldThread() { LoadFieldThread(); }

}  // namespace

static bool LoadFieldThread() {
    g_loaderThread.SetPriority(0);
    // The device's own steps of the build wait for the game thread (FIELD::FinishCreate).
    g_field.CreateOffDevice();
    // A test may keep the build unfinished here, to see the loading frames it shows meanwhile.
    testctl::WaitWhileHeld("LoadFieldThread");
    Sleep(100);
    return true;
}

bool LOADING::Create() {
    m_texPicture.Load("image\\load.bmp", D3DFMT_A8R8G8B8);
    m_mesh.Load("x\\pel.x", D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    g_bLoadPending = g_loaderThread.StartWith(g_hWnd, RunLoadFieldThread);
    // Without a worker the field is built here, and the first Frame hands over.
    if (!g_bLoadPending) {
        LogPrintf("error -> LOADING::Create (no loader thread)");
        g_field.Create();
    }
    return true;
}

bool LOADING::Delete() {
    // Left before the hand-over (Esc, exit): the half-built field must not outlive the scene.
    if (g_bLoadPending) {
        g_loaderThread.Wait();
        g_bLoadPending = false;
        g_field.Delete();
    }
    m_texPicture.Release();
    // The model is released too, so a second visit does not load it over a live one.
    m_mesh.Release();
    return true;
}

bool LOADING::Frame() {
    static MODEL_OBJECT s_model;
    IDirect3DDevice8* device = GetGraphicsDevice();

    g_loaderThread.m_lock.Enter();
    if (device) device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x80808080, 1.0f, 0);
    g_loaderThread.m_lock.Leave();

    s_model.m_fScale = 8.0f;
    s_model.m_fAngleY += 0.01f;
    m_mesh.DrawEnvMap(s_model.GetWorldMatrix());

    DrawSpriteLocked(&m_texPicture, VECTOR(0.0f, 0.0f, 0.0f), 0.0f, 0.0f, VECTOR2(D3DXVECTOR2(1.0f, 1.0f)), VECTOR(),
                     VECTOR(), 0xFFFFFFFF, nullptr, 0, &g_loaderThread.m_lock);

    if (device) {
        D3DXMATRIX view;
        D3DXMATRIX projection;
        D3DXMatrixTranslation(&view, 0.0f, 0.0f, 80.0f);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4.0f, 4.0f / 3.0f, 0.0f, 10000.0f);
        device->SetTransform(D3DTS_VIEW, &view);
        device->SetTransform(D3DTS_PROJECTION, &projection);
    }

    if (!g_loaderThread.IsRunning()) {
        if (g_bLoadPending) {
            g_loaderThread.Wait();
            g_field.FinishCreate();
            g_bLoadPending = false;
        }
        DeleteScene(SCENE_LOADING);
        g_nScene = SCENE_FIELD;
        return true;
    }
    return false;
}
