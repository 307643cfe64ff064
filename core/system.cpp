#include "core/system.h"

#include "core/app.h"
#include "core/log.h"
#include "core/sound.h"

// The steps of the other subsystems join here in this fixed order as they are built.
bool InitSystem() {
    LogOpen();
    CoInitialize(nullptr);
    // CreateGraphicsDevice(g_hWnd): false ends start-up here.
    if (!InitDAudio()) return false;
    LogSection("InitSystem");
    // CreateQuadIndexBuffer, ENVMAP::Load, InitEffects, transition texture, CreateShadow,
    // PARTICLE::LoadTextures, ANIM_EFFECT::Load, LoadShaders, CreateSystemFont, LoadTLParticleTexture.
    return true;
}

bool ExitSystem() {
    // ReleaseTLParticleTexture comes before the section line.
    LogSection("ExitSystem");
    // ReleaseSystemFont, ReleaseShaders, ANIM_EFFECT::Release, PARTICLE::ReleaseAll, ReleaseShadow,
    // ExitEffects, transition texture, ENVMAP::Release, ReleaseQuadIndexBuffer.
    ExitDAudio();
    // ReleaseGraphicsDevice.
    CoUninitialize();
    LogClose();
    return true;
}
