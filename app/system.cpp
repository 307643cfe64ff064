/*
 * Brings up the log, COM, the graphics device, the audio and the shared resources in one order,
 * and takes them down in nearly the reverse order, so each resource goes while the device and
 * audio it was made with still exist. WinMain runs ExitSystem even after InitSystem fails.
 */
#include "app/system.h"

#include "app/app.h"
#include "core/log.h"
#include "core/sound.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/particle.h"
#include "effects/screen_particle.h"
#include "graphics/device.h"
#include "graphics/envmap.h"
#include "graphics/shader_set.h"
#include "graphics/shadow.h"
#include "graphics/sprite.h"
#include "graphics/system_font.h"
#include "graphics/texture.h"

// The steps of the other subsystems join here in this fixed order as they are built.
bool InitSystem() {
    LogOpen();
    CoInitialize(nullptr);
    // An early false leaves every later step undone, yet the caller still runs ExitSystem, so its
    // release steps meet resources that were never made.
    if (!CreateGraphicsDevice(g_hWnd)) return false;
    if (!InitDAudio()) return false;
    LogSection("InitSystem");
    CreateQuadIndexBuffer();
    g_envMap.Load();
    InitEffects();
    g_transitionTexture.CreateTexture(64, 64, D3DFMT_X8R8G8B8);
    g_transitionTexture.Fill32(0);
    CreateShadow();
    g_particles.LoadTextures();
    g_animEffects.Load();
    LoadShaders();
    CreateSystemFont(GetGraphicsDevice(), 16, 16);
    LoadTLParticleTexture();
    return true;
}

bool ExitSystem() {
    ReleaseTLParticleTexture();
    LogSection("ExitSystem");
    ReleaseSystemFont();
    ReleaseShaders();
    g_animEffects.Release();
    g_particles.ReleaseAll();
    ReleaseShadow();
    ExitEffects();
    g_transitionTexture.Release();
    g_envMap.Release();
    ReleaseQuadIndexBuffer();
    ExitDAudio();
    ReleaseGraphicsDevice();
    CoUninitialize();
    LogClose();
    return true;
}
