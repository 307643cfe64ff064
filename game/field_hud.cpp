// Three subjects, declared in game/field.h: the field's HUD gauges (FIELD::DrawGauge), its camera
// control (FIELD::UpdateCamera and the mouse camera), and the render-state switches the field
// shares with the title and the stage select.
#include <cmath>

#include "core/key_pad.h"
#include "core/window_globals.h"
#include "game/field.h"
#include "graphics/camera.h"
#include "graphics/device.h"
#include "graphics/render_state.h"
#include "graphics/sprite_queue.h"
#include "platform/win32/win32.h"

// The mouse camera: the right button turns the camera, a right drag raises it, a left drag moves
// it over the ground.
static bool MouseLookCamera();
static void MouseZoomCamera();
static void MousePanCamera();

namespace {

// The drag starts of the mouse camera, one per function.
POINT g_ptLookStart;
// Each drag function keeps its own start point, a snapshot of the camera taken at the press, and a
// latch. Offsets apply to that snapshot, so moving the cursor back to its start restores the
// camera.
VECTOR g_vLookAngles;
// Cleared when the drag's button is released, so the next press takes a new snapshot.
unsigned char g_bLookDrag = 0;
POINT g_ptZoomStart;
VECTOR g_vZoomPos;
unsigned char g_bZoomDrag = 0;
POINT g_ptPanStart;
VECTOR g_vPanPos;
unsigned char g_bPanDrag = 0;

// The auto camera's two views, relative to the player.
const VECTOR CAMERA_ABOVE(0.0f, 4000.0f, 0.0f);
// Fixed world offsets that do not turn with the player: the behind view sits 400 up and 1500
// toward -z.
const VECTOR CAMERA_BEHIND(0.0f, 400.0f, -1500.0f);

// The cursor position in pixels of g_hWnd's client area.
POINT CursorInClient() {
    POINT point{};
    GetCursorPos(&point);
    ScreenToClient(g_hWnd, &point);
    return point;
}

// False without a device or when the device call fails.
bool SetRenderStateBool(D3DRENDERSTATETYPE state, bool on) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return false;
    return SUCCEEDED(device->SetRenderState(state, on ? TRUE : FALSE));
}

// A lagging gauge moves 1 toward its value.
void Follow(float* gauge, float value) {
    // Both tests run in one call. A gauge at 50 following 47.5 goes to 49, then 48, then drops to
    // 47 and climbs back to 48 on each later call, so it settles within 1; a whole-number gap
    // closes exactly.
    if (*gauge > value) *gauge -= 1.0f;
    if (*gauge < value) *gauge += 1.0f;
}

// Left, top, right and bottom cut a rectangle from the HUD texture, which is drawn unscaled at
// screen x, y.
void QueueGaugeSprite(float left, float top, float right, float bottom, float x, float y, D3DCOLOR colour) {
    g_spriteQueue.Add(VECTOR(x, y, 0.0f), VECTOR2(D3DXVECTOR2(1.0f, 1.0f)), VECTOR(), VECTOR(), colour, left, top,
                      right, bottom, 0);
}

}  // namespace

bool SetEdgeAntialias(bool on) { return SetRenderStateBool(D3DRS_EDGEANTIALIAS, on); }
bool SetDither(bool on) { return SetRenderStateBool(D3DRS_DITHERENABLE, on); }
bool SetNormalizeNormals(bool on) { return SetRenderStateBool(D3DRS_NORMALIZENORMALS, on); }

void SetFieldRenderStates() {
    SetCulling(true);
    SetZEnable(true);
    SetBlendMode(BLEND_ALPHA);
    SetNormalizeNormals(true);
    SetDither(true);
    SetEdgeAntialias(true);
}

void FIELD::DrawGauge() {
    g_spriteQueue.Clear();
    CHARA_PART& part = m_player.m_part;
    // The widths come from the values before this frame's step.
    float health = 1.92f * part.m_fHealth;
    float gaugeHealth = 1.92f * part.m_fGaugeHealth;
    float gaugeEnergy = 1.6f * part.m_fGaugeEnergy;

    ++part.m_nHealthFrames;
    // Capping both energies at 100 keeps the energy bar's right edge at 352 or less, inside its
    // 192 to 384 frame.
    if (part.m_fGaugeEnergy > 100.0f) part.m_fGaugeEnergy = 100.0f;
    if (part.m_fEnergy > 100.0f) part.m_fEnergy = 100.0f;
    // Each lagging gauge moves only after its frame counter passes 8, that is, from the ninth
    // frame after the counter was last zeroed.
    if (part.m_nHealthFrames > 8) Follow(&part.m_fGaugeHealth, part.m_fHealth);
    ++part.m_nEnergyFrames;
    if (part.m_nEnergyFrames > 8) Follow(&part.m_fGaugeEnergy, part.m_fEnergy);

    QueueGaugeSprite(0, 0, 256, 64, 0, 0, 0xBEFFFFFF);
    QueueGaugeSprite(0, 64, 96, 128, 192, 0, 0xC8FFFFFF);
    QueueGaugeSprite(0, 128, 192, 160, 0, 0, 0xC8FFFFFF);
    // The lagging health bar is queued before the current one, at the same place.
    QueueGaugeSprite(0, 192, gaugeHealth, 224, 0, 0, 0xC8FFFFFF);
    QueueGaugeSprite(0, 160, health, 192, 0, 0, 0xC8FFFFFF);
    QueueGaugeSprite(192, 128, 384, 160, 0, 32, 0xBEFFFFFF);
    QueueGaugeSprite(192, 160, 192 + gaugeEnergy, 192, 0, 32, 0xBEFFFFFF);

    SetCulling(true);
    g_spriteQueue.Draw(&m_texHud, SPRITE_QUEUE_SCREEN);
}

void FIELD::UpdateCamera() {
    // The latch holds while space is down, so a press toggles the auto camera once however long
    // the key is held.
    if (!IsKeyHeld(VK_SPACE)) {
        g_bSpaceLatch = 0;
    } else if (!g_bSpaceLatch) {
        g_bCameraAuto = (g_bCameraAuto + 1) % 2;
        g_bSpaceLatch = 1;
    }
    ++g_nCameraFrames;
    MODEL_OBJECT* body = &m_player.m_part.m_body;

    // The auto camera waits until g_nCameraFrames passes 4. After that, each frame retargets the
    // current pose relative to the player, and when a move ends the next one starts: moves 0 to 4
    // view from behind, 5 to 9 from above. Worked example: with g_nCameraMoves at 4, the next is
    // 5, giving pose 0 and a start above the player with a z angle of 1.57.
    if (g_bCameraAuto == 1) {
        if (g_nCameraFrames > 4) {
            g_cameraMove.SetTarget(body->m_vPos + (g_nCameraPose == 0 ? CAMERA_ABOVE : CAMERA_BEHIND));
            if (!g_cameraMove.IsMoving()) {
                g_nCameraMoves = (g_nCameraMoves + 1) % FIELD_CAMERA_MOVES;
                g_nCameraPose = g_nCameraMoves < 5 ? 1 : 0;
                if (g_nCameraPose == 0) {
                    g_cameraMove.Start(body->m_vPos + CAMERA_ABOVE, VECTOR(0.0f, 0.0f, 1.57f));
                } else {
                    g_cameraMove.Start(body->m_vPos + CAMERA_BEHIND, VECTOR(0.0f, 0.0f, 0.0f));
                }
            }
        }
        // The auto camera returns here and skips SetChaseCamera.
        g_cameraMove.Apply();
        return;
    }
    if (g_bMouseCamera) {
        if (!MouseLookCamera()) {
            MouseZoomCamera();
            MousePanCamera();
        }
    } else {
        // From the starting 640, the height reaches 1500 after 43 held frames, with the distance
        // then at 2560. Numpad 2 brings the height from 640 to 0 in 32 frames. The test comes
        // before the step, so the height lands exactly on a bound only when the gap is a multiple
        // of 20.
        if (IsKeyHeld(VK_NUMPAD8) && g_fCameraHeight < FIELD_CAMERA_HEIGHT_MAX) {
            g_fCameraDistance += 20.0f;
            g_fCameraHeight += 20.0f;
        }
        if (IsKeyHeld(VK_NUMPAD2) && g_fCameraHeight > FIELD_CAMERA_HEIGHT_MIN) {
            g_fCameraDistance -= 20.0f;
            g_fCameraHeight -= 20.0f;
        }
    }
    SetChaseCamera(body, 0);
}

static bool MouseLookCamera() {
    // The look drag runs and returns true only while both buttons are held; then zoom and pan are
    // skipped.
    if (!IsKeyHeld(VK_RBUTTON)) return false;
    if (!IsKeyHeld(VK_LBUTTON)) {
        g_bLookDrag = 0;
        return false;
    }
    POINT cursor = CursorInClient();
    if (!g_bLookDrag) {
        g_ptLookStart = cursor;
        g_vLookAngles = VECTOR(g_camera.m_fAngleX, g_camera.m_fAngleY, g_camera.m_fAngleZ);
        g_bLookDrag = 1;
    }
    if (cursor.y != g_ptLookStart.y) {
        // 128 pixels of drag turn the camera by one radian.
        g_camera.m_fAngleX = g_vLookAngles.x + static_cast<float>(cursor.y - g_ptLookStart.y) / 128.0f;
    }
    if (cursor.x != g_ptLookStart.x) {
        g_camera.m_fAngleY = g_vLookAngles.y + static_cast<float>(cursor.x - g_ptLookStart.x) / 128.0f;
    }
    return true;
}

static void MouseZoomCamera() {
    if (!IsKeyHeld(VK_RBUTTON)) {
        g_bZoomDrag = 0;
        return;
    }
    POINT cursor = CursorInClient();
    if (!g_bZoomDrag) {
        g_ptZoomStart = cursor;
        g_vZoomPos = g_camera.m_vPos;
        g_bZoomDrag = 1;
    }
    // Dragging down lowers the camera 16 units per pixel: 10 pixels down puts it 160 below its
    // height at the press.
    g_camera.m_vPos.y = g_vZoomPos.y - static_cast<float>(cursor.y - g_ptZoomStart.y) * 16.0f;
}

static void MousePanCamera() {
    if (!IsKeyHeld(VK_LBUTTON)) {
        g_bPanDrag = 0;
        return;
    }
    POINT cursor = CursorInClient();
    if (!g_bPanDrag) {
        g_ptPanStart = cursor;
        g_vPanPos = g_camera.m_vPos;
        g_bPanDrag = 1;
    }
    // The drag is turned into the camera's heading frame at 8 units per pixel; the 1.57 puts the
    // side axis a quarter turn from forward.
    float a = g_camera.m_fAngleY;
    float forward = static_cast<float>(cursor.y - g_ptPanStart.y) * 8.0f;
    float side = static_cast<float>(cursor.x - g_ptPanStart.x) * 8.0f;
    float dx = -forward * std::sin(a) + side * std::sin(a + 1.57f);
    float dz = -forward * std::cos(a) + side * std::cos(a + 1.57f);
    g_camera.m_vPos.x = g_vPanPos.x + dx;
    g_camera.m_vPos.z = g_vPanPos.z + dz;
}
