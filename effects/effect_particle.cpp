/*
 * Keeps a singly linked list of short-lived billboard particles behind the static sentinel m_head,
 * with m_pTail for appending and m_nCount for sizing the draw batch. Callers first fill the static
 * emission settings through the setters or through ResetEffectParams, SetEffectParams and
 * SetEffectAnimation. Spawn or EmitEffect then copies those settings into a new calloc'd node. The
 * settings persist, so every later spawn inherits them until they are changed. Each frame
 * DrawEffects sets additive blending, and DrawAll runs Update on every node, drops those whose
 * alpha has reached zero and draws the survivors in one DrawSprites3D batch.
 */
#include "effects/effect_particle.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "core/geometry.h"
#include "core/random.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "platform/win32/crt.h"

EFFECT g_effects;
TEXTURE g_effectTexture;

EFFECT EFFECT::m_head;
// The tail starts at the sentinel, so the first Spawn links its node straight to m_head.
EFFECT* EFFECT::m_pTail = &EFFECT::m_head;
int EFFECT::m_nCount = 0;

float EFFECT::m_fSetRect[4] = {};
float EFFECT::m_fSetDrift = 0.0f;
short EFFECT::m_sSetRed = 0;
short EFFECT::m_sSetGreen = 0;
short EFFECT::m_sSetBlue = 0;
short EFFECT::m_sSetAlpha = 0;
unsigned char EFFECT::m_bySetFade = 0;
float EFFECT::m_fSetGravity = 0.0f;
VECTOR EFFECT::m_vSetSpin;
float EFFECT::m_fSetScaleStep = 0.0f;
VECTOR EFFECT::m_vSetAccel;
TEXTURE* EFFECT::m_pSetTexture = nullptr;
float EFFECT::m_fSetPhaseA = 0.0f;
float EFFECT::m_fSetPhaseB = 0.0f;
int EFFECT::m_nSetDelay = 0;
int EFFECT::m_nSetFrameCount = 0;
unsigned char EFFECT::m_bySetAnimate = 0;

namespace {

// 3.14, not pi: the game's own degree, which its patterns are laid out with.
constexpr float DEGREES_TO_RADIANS = 3.14f / 180.0f;

// Packs the channels as 0xAARRGGBB, each taken modulo 256: a red of 300 packs as 44.
D3DCOLOR PackColour(short alpha, short red, short green, short blue) {
    return (static_cast<DWORD>(alpha & 255) << 24) | (static_cast<DWORD>(red & 255) << 16) |
           (static_cast<DWORD>(green & 255) << 8) | static_cast<DWORD>(blue & 255);
}

short LowByte(int value) { return static_cast<short>(value & 0xff); }

}  // namespace

// Fields not set here start at zero from calloc, among them the offset, the acceleration sum, the
// angle, the tick and the frame, so every particle begins at its origin with no motion built up.
bool EFFECT::Spawn(VECTOR position, VECTOR velocity, float phaseBSpeed, float phaseASpeed) {
    // Nodes are plain zero-filled memory, as every list of the game keeps them.
    auto* node = static_cast<EFFECT*>(std::calloc(1, sizeof(EFFECT)));
    if (!node) return false;
    node->m_pNext = nullptr;
    node->m_vPos = position;
    node->m_vOrigin = position;
    node->m_vVelocity = velocity;
    node->m_fVSpeed = 0.0f;
    node->m_fScale = 1.0f;
    node->m_vSpin = m_vSetSpin;
    node->m_pTexture = m_pSetTexture;
    for (int i = 0; i < 4; ++i) node->m_fRect[i] = m_fSetRect[i];
    node->m_sRed = m_sSetRed;
    node->m_sGreen = m_sSetGreen;
    node->m_sBlue = m_sSetBlue;
    node->m_sAlpha = m_sSetAlpha;
    node->m_vAccel = m_vSetAccel;
    node->m_fDrift = m_fSetDrift;
    node->m_fScaleStep = m_fSetScaleStep;
    node->m_wFade = m_bySetFade;
    node->m_fPhaseA = m_fSetPhaseA;
    node->m_fPhaseB = m_fSetPhaseB;
    node->m_fGravity = m_fSetGravity;
    node->m_nDelay = m_nSetDelay;
    node->m_nFrameCount = m_nSetFrameCount;
    node->m_byAnimate = m_bySetAnimate;
    node->m_fPhaseBSpeed = phaseBSpeed;
    node->m_fPhaseASpeed = phaseASpeed;
    // Appending at the tail keeps spawn order, which is also the order of the sprites in the
    // batch.
    m_pTail->m_pNext = node;
    m_pTail = node;
    ++m_nCount;
    return true;
}

// The acceleration is summed into m_vAccelSum each frame, and the offset gains velocity plus that
// sum. A constant acceleration therefore makes the speed grow linearly and the offset
// quadratically. The vertical speed likewise gathers gravity before it is added to y, less the
// drift.
bool EFFECT::Update(EFFECT* node, SPRITE* sprite) {
    node->m_vAccelSum.x += node->m_vAccel.x;
    node->m_vAccelSum.y += node->m_vAccel.y;
    node->m_vAccelSum.z += node->m_vAccel.z;
    // Both tests in one frame: a drift inside (0, 0.01) is taken off and given back.
    if (node->m_fDrift > 0.0f) node->m_fDrift -= 0.01f;
    if (node->m_fDrift < 0.0f) node->m_fDrift += 0.01f;
    node->m_fScale += node->m_fScaleStep;
    // Alpha loses the fade each frame. With alpha 255 and fade 10 the particle shows 25 frames and
    // falls to -5 on the 26th. With ResetParams' alpha 0 and fade 0, the very first update ends
    // it.
    node->m_sAlpha = static_cast<short>(node->m_sAlpha - node->m_wFade);
    node->m_fVSpeed += node->m_fGravity;
    node->m_fPhaseB += node->m_fPhaseBSpeed;
    node->m_fPhaseA += node->m_fPhaseASpeed;
    node->m_vOffset.x += node->m_vVelocity.x + node->m_vAccelSum.x;
    node->m_vOffset.y += node->m_vVelocity.y + node->m_vAccelSum.y;
    node->m_vOffset.z += node->m_vVelocity.z + node->m_vAccelSum.z;
    node->m_vOffset.y += node->m_fVSpeed - node->m_fDrift;
    float px = node->m_vOffset.x;
    float py = node->m_vOffset.y;
    // The scaling applies only when both phases are non-zero. Then x and y are scaled by the
    // cosine of phase B and the sine of phase A instead of being taken as they are.
    if (node->m_fPhaseB != 0.0f && node->m_fPhaseA != 0.0f) {
        px = std::cos(node->m_fPhaseB) * node->m_vOffset.x;
        py = std::sin(node->m_fPhaseA) * node->m_vOffset.y;
    }
    node->m_vPos = VECTOR(node->m_vOrigin.x + px, node->m_vOrigin.y + py, node->m_vOrigin.z + node->m_vOffset.z);
    node->m_vAngle.x += node->m_vSpin.x;
    node->m_vAngle.y += node->m_vSpin.y;
    node->m_vAngle.z += node->m_vSpin.z;

    float left = node->m_fRect[0];
    float right = node->m_fRect[2];
    // With animation on, the frame advances once the tick passes the delay: a delay of 2 moves it
    // every third update. A frame count of 0 leaves it at frame 0.
    if (node->m_byAnimate == 1) {
        ++node->m_nTick;
        if (node->m_nTick > node->m_nDelay) {
            node->m_nTick = 0;
            if (node->m_nFrameCount != 0) node->m_nFrame = (node->m_nFrame + 1) % node->m_nFrameCount;
        }
    }
    const float width = right - left;
    // Frames are cut side by side from the set rectangle: EFFECT_RECT_GLOW, 0 to 64, spans 192 to
    // 256 on frame 3. The top and bottom never change.
    left += static_cast<float>(node->m_nFrame) * width;
    right += static_cast<float>(node->m_nFrame) * width;

    // The sprite is filled even for a particle that dies now; DrawAll does not count that slot, so
    // the next particle overwrites it.
    if (sprite) {
        sprite->m_vPos = node->m_vPos;
        sprite->m_vScale = VECTOR2(node->m_fScale, node->m_fScale);
        sprite->m_vPivot = VECTOR(0.5f, 0.5f, 0.0f);
        sprite->m_vAngle = node->m_vAngle;
        sprite->m_color = PackColour(node->m_sAlpha, node->m_sRed, node->m_sGreen, node->m_sBlue);
        sprite->m_fLeft = left;
        sprite->m_fTop = node->m_fRect[1];
        sprite->m_fRight = right;
        sprite->m_fBottom = node->m_fRect[3];
        sprite->m_nFlags = SPRITE_CENTER;
    }
    return node->m_sAlpha > 0;
}

// Sizes the sprite array by m_nCount and walks the list through previous, so a dead node can be
// unlinked in place. If the array cannot be had, particles still move and die but nothing is
// drawn. Every sprite is drawn with g_effectTexture, whatever the node's m_pTexture holds.
void EFFECT::DrawAll() {
    // The count can only disagree with the list after ResetCount; the array is never overrun.
    const unsigned int capacity = m_nCount > 0 ? static_cast<unsigned int>(m_nCount) : 0u;
    auto* sprites = new (std::nothrow) SPRITE[capacity];
    unsigned int used = 0;
    EFFECT* previous = &m_head;
    while (previous->m_pNext) {
        EFFECT* node = previous->m_pNext;
        SPRITE* slot = sprites && used < capacity ? &sprites[used] : nullptr;
        if (Update(node, slot)) {
            if (slot) ++used;
            // Only a surviving node advances previous; after an unlink, the same previous is
            // tested against its new successor.
            previous = node;
        } else {
            if (node == m_pTail) m_pTail = previous;
            Unlink(previous, node);
        }
    }
    if (used > 0) DrawSprites3D(&g_effectTexture, sprites, used);
    delete[] sprites;
}

void EFFECT::Unlink(EFFECT* previous, EFFECT* node) {
    // Does nothing unless node directly follows previous.
    if (!previous || !node || previous->m_pNext != node) return;
    previous->m_pNext = node->m_pNext;
    if (m_pTail == node) m_pTail = previous;
    std::free(node);
    --m_nCount;
}

void EFFECT::FreeAll() {
    EFFECT* node = m_head.m_pNext;
    while (node) {
        EFFECT* next = node->m_pNext;
        std::free(node);
        --m_nCount;
        node = next;
    }
    m_pTail = &m_head;
    m_head.m_pNext = nullptr;
}

void EFFECT::Clear() {
    FreeAll();
    // Zeroes the count even where ResetCount had earlier left it out of step with the list.
    m_nCount = 0;
}

void EFFECT::ResetCount() { m_nCount = 0; }

// Leaves the rectangle, texture, frame count, delay and animate flag as they were.
void EFFECT::ResetParams() {
    m_bySetFade = 0;
    m_fSetGravity = 0.0f;
    m_sSetRed = m_sSetGreen = m_sSetBlue = m_sSetAlpha = 0;
    m_fSetScaleStep = 0.0f;
    m_fSetPhaseA = m_fSetPhaseB = 0.0f;
    m_fSetDrift = 0.0f;
    m_vSetAccel = VECTOR();
    m_vSetSpin = VECTOR();
}

void EFFECT::SetRect(const float* rect) {
    if (!rect) return;
    for (int i = 0; i < 4; ++i) m_fSetRect[i] = rect[i];
}

void EFFECT::SetTexture(TEXTURE* texture) { m_pSetTexture = texture; }
void EFFECT::SetFade(int fade) { m_bySetFade = static_cast<unsigned char>(fade & 0xff); }
void EFFECT::SetGravity(float gravity) { m_fSetGravity = gravity; }
void EFFECT::SetScaleStep(float step) { m_fSetScaleStep = step; }

// Each channel keeps its low 8 bits: -1 becomes 255, 256 becomes 0.
void EFFECT::SetColor(int red, int green, int blue, int alpha) {
    m_sSetRed = LowByte(red);
    m_sSetGreen = LowByte(green);
    m_sSetBlue = LowByte(blue);
    m_sSetAlpha = LowByte(alpha);
}

void EFFECT::SetPhases(float phaseA, float phaseB) {
    m_fSetPhaseA = phaseA;
    m_fSetPhaseB = phaseB;
}

void EFFECT::SetDrift(float drift) { m_fSetDrift = drift; }
void EFFECT::SetAccel(VECTOR accel) { m_vSetAccel = accel; }
void EFFECT::SetSpin(float x, float y, float z, float w) {
    m_vSetSpin = VECTOR(x, y, z);
    m_vSetSpin.w = w;
}

void EFFECT::SetAnimation(int frameCount, int delay) {
    m_nSetFrameCount = frameCount;
    m_nSetDelay = delay;
}

void EFFECT::SetAnimate(int animate) { m_bySetAnimate = static_cast<unsigned char>(animate & 0xff); }

bool InitEffects() {
    g_effectTexture.Load("image\\effect2.bmp", D3DFMT_A8R8G8B8);
    g_effects.ResetCount();
    return true;
}

bool ExitEffects() {
    g_effectTexture.Release();
    g_effects.Clear();
    return true;
}

// Sets white, fully opaque, with the cell animation off; the rectangle and texture stay as set
// before.
void ResetEffectParams() {
    g_effects.ResetParams();
    g_effects.SetColor(255, 255, 255, 255);
    g_effects.SetAnimation(0, 0);
    g_effects.SetAnimate(0);
}

// Also points the texture at g_effectTexture; spin and animation are left untouched.
void SetEffectParams(const EFFECT_PARAMS& p) {
    g_effects.SetGravity(p.fGravity);
    g_effects.SetAccel(p.vAccel);
    g_effects.SetTexture(&g_effectTexture);
    g_effects.SetFade(p.nFade);
    g_effects.SetColor(p.nRed, p.nGreen, p.nBlue, p.nAlpha);
    g_effects.SetScaleStep(p.fScaleStep);
    g_effects.SetRect(p.pRect);
    g_effects.SetPhases(p.fPhaseA, p.fPhaseB);
    g_effects.SetDrift(p.fDrift);
}

void SetEffectAnimation(int frameCount, float delay) {
    // Truncated toward zero; a value no int holds is kept inside the range instead.
    int frames = 0;
    // 2147483520 is the largest float below 2^31, so every delay that reaches the cast lies in int
    // range. A NaN fails delay == delay and leaves 0.
    if (delay >= 2147483520.0f)
        frames = 2147483520;
    else if (delay <= -2147483648.0f)
        frames = -2147483647 - 1;
    else if (delay == delay)
        frames = static_cast<int>(delay);
    g_effects.SetAnimation(frameCount, frames);
    g_effects.SetAnimate(1);
}

// Spawn's result is dropped, so this returns true even when no memory was had.
bool EmitEffect(int /*unused*/, VECTOR position, VECTOR velocity, float phaseBSpeed, float phaseASpeed) {
    g_effects.Spawn(position, velocity, phaseBSpeed, phaseASpeed);
    return true;
}

void DrawEffects() {
    // Render state is set only when a device exists; the list is still updated and culled without
    // one.
    if (GetGraphicsDevice()) {
        SetZEnable(true);
        SetLighting(true);
        SetAlphaBlend(true);
        SetCulling(false);
        SetFogEnable(false);
        SetLighting(false);
        SetAlphaBlend(true);
        SetFogEnable(false);
        SetBlendMode(BLEND_ADD);
    }
    g_effects.DrawAll();
    if (GetGraphicsDevice()) SetBlendMode(BLEND_ALPHA);
}

bool EmitEffectCircle(float x, float y, float speed, float phaseSpeed, unsigned int count) {
    if (count == 0) return true;
    // The angles are spread by integer division. A count of 7 gives a step of 51, so the last
    // particle sits at 306 and the gap back to 0 is 54. A count above 360 gives a step of 0 and
    // stacks every particle at angle 0.
    const unsigned int step = 360u / count;
    for (unsigned int i = 0; i < count; ++i) {
        const float a = static_cast<float>(i * step) * DEGREES_TO_RADIANS;
        // Each particle starts on the unit circle at its angle, with both phases set to that
        // angle. The gravity of 0 stays set after the call.
        g_effects.SetPhases(a, a);
        g_effects.SetGravity(0.0f);
        EmitEffect(0, VECTOR(x + std::cos(a), y + std::sin(a), 0.0f), VECTOR(speed, speed, 0.0f), phaseSpeed,
                   phaseSpeed);
    }
    return true;
}

bool EmitEffectRing(float cx, float cy, float speed, float /*unused*/, unsigned int count, float radius,
                    float startAngle, float jitterMin, float jitterMax) {
    g_effects.SetGravity(0.0f);
    if (count == 0) return true;
    const unsigned int step = 360u / count;
    for (unsigned int i = 0; i < count; ++i) {
        const float r1 = RandomFloat(jitterMin, jitterMax);
        const float r2 = RandomFloat(jitterMin, jitterMax);
        // Start points lie on the radius plus separate jitter for x and y, and the velocity points
        // back toward the centre at speed. Phases of 0 turn the phase scaling off.
        const float a = (static_cast<float>(i * step) + startAngle) * DEGREES_TO_RADIANS;
        g_effects.SetPhases(0.0f, 0.0f);
        EmitEffect(0, VECTOR(cx + (radius + r1) * std::cos(a), cy + (radius + r2) * std::sin(a), 0.0f),
                   VECTOR(-std::cos(a) * speed, -std::sin(a) * speed, 0.0f), 0.0f, 0.0f);
    }
    return true;
}

bool EmitEffectSpread(VECTOR position, VECTOR /*unused*/, int count) {
    // Every particle falls with gravity 0.2 and a drift of 0, 2, 4 or 6, with a sideways
    // acceleration that alternates -0.1 and 0.1.
    g_effects.SetGravity(0.2f);
    for (int i = 0; i < count; ++i) {
        g_effects.SetDrift(static_cast<float>(2 * (win32_rand() % 4)));
        g_effects.SetAccel(VECTOR(i % 2 == 0 ? -0.1f : 0.1f, 0.0f, 0.0f));
        g_effects.Spawn(position, VECTOR(), 0.0f, 0.0f);
    }
    // Gravity, drift and acceleration are left at zero, not restored to their earlier values.
    g_effects.SetGravity(0.0f);
    g_effects.SetDrift(0.0f);
    g_effects.SetAccel(VECTOR());
    return true;
}

bool EmitEffectScatter(VECTOR position, float min, float max, int count) {
    for (int i = 0; i < count; ++i) {
        // Each particle takes its x and y velocity from RandomFloat(min, max); a count of 0 or
        // less spawns nothing.
        const float vx = RandomFloat(min, max);
        const float vy = RandomFloat(min, max);
        g_effects.Spawn(position, VECTOR(vx, vy, 0.0f), 0.0f, 0.0f);
    }
    return true;
}

bool EmitEffectToward(VECTOR from, VECTOR to, float speed) {
    // The velocity has length speed along the angle AngleBetweenPoints gives, with the target
    // passed first.
    const float a = AngleBetweenPoints(to.x, to.y, from.x, from.y);
    g_effects.Spawn(from, VECTOR(std::cos(a) * speed, std::sin(a) * speed, 0.0f), 0.0f, 0.0f);
    return true;
}

void EmitEffectReserved1() {}
void EmitEffectReserved2() {}
