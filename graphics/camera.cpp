/*
 * Keeps the single camera object g_camera and builds view matrices from it in several modes:
 * chase, follow, overhead, head, orbit, free and a timed move. Most modes call BuildView, which
 * writes g_matView only. Just the chase and move modes also set the projection and send both
 * matrices to the device. The move slerps between two rotations and Hermite-interpolates position,
 * so Apply must be called once a frame. The remaining helpers set, add, copy or step the camera's
 * position and angles.
 */
#include "graphics/camera.h"

#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "graphics/device.h"
#include "platform/d3dx8/math.h"

MODEL_OBJECT g_camera;
MATRIX g_matView;
MATRIX g_matProj;
float g_fCameraDistance = 1700.0f;
float g_fCameraHeight = 640.0f;

namespace {

// π/4 radians (45 degrees) with a 4:3 aspect ratio.
constexpr float FOV = 0.785398f;
constexpr float ASPECT = 1.333333f;
constexpr float NEAR_PLANE = 100.0f;
constexpr float CHASE_FAR_PLANE = 600000.0f;
constexpr float MOVE_FAR_PLANE = 100000.0f;

// The orbit view's extra distance, which nothing sets.
float s_fOrbitDistance = 0.0f;

void SetViewAndProjection() {
    // Without a device, the matrices are still computed but not sent.
    if (IDirect3DDevice8* device = GetGraphicsDevice()) {
        device->SetTransform(D3DTS_VIEW, &g_matView);
        device->SetTransform(D3DTS_PROJECTION, &g_matProj);
    }
}

// T(-eye) x Ry(-y) x Rx(-x) x Rz(-z): the view of an eye turned by the given angles.
void BuildView(VECTOR eye, float az, float ax, float ay) {
    D3DXMATRIX t, ry, rx, rz;
    D3DXMatrixTranslation(&t, -eye.x, -eye.y, -eye.z);
    D3DXMatrixRotationY(&ry, -ay);
    D3DXMatrixRotationX(&rx, -ax);
    D3DXMatrixRotationZ(&rz, -az);
    // With D3DX row vectors, a point is first moved by -eye, then turned by -y, -x and -z in that
    // order.
    g_matView = t * ry * rx * rz;
}

}  // namespace

void CAMERA_QUATERNION::QuaternionFromAngles(float ax, float ay, float az) {
    // Half angles, because a quaternion for a turn of θ holds sin(θ/2) and cos(θ/2). All-zero
    // angles give (0, 0, 0, 1).
    float sx = std::sin(ax / 2), cx = std::cos(ax / 2);
    float sy = std::sin(ay / 2), cy = std::cos(ay / 2);
    float sz = std::sin(az / 2), cz = std::cos(az / 2);
    x = sz * cy * cx - cz * sy * sx;
    y = cz * sy * cx + sz * cy * sx;
    z = cz * cy * sx - sz * sy * cx;
    w = cz * cy * cx + sz * sy * sx;
}

void CAMERA_QUATERNION::MatrixFromQuaternion(MATRIX* out) const {
    float xx = x * x, yy = y * y, zz = z * z, xy = x * y, xz = x * z, yz = y * z;
    float wx = w * x, wy = w * y, wz = w * z;
    MATRIX& m = *out;
    // Expects a unit quaternion; the identity quaternion gives the identity matrix.
    m._11 = 1 - 2 * (yy + zz), m._12 = 2 * (xy - wz), m._13 = 2 * (xz + wy), m._14 = 0;
    m._21 = 2 * (xy + wz), m._22 = 1 - 2 * (xx + zz), m._23 = 2 * (yz - wx), m._24 = 0;
    m._31 = 2 * (xz - wy), m._32 = 2 * (yz + wx), m._33 = 1 - 2 * (xx + yy), m._34 = 0;
    m._41 = 0, m._42 = 0, m._43 = 0, m._44 = 1;
}

void SlerpQuaternion(CAMERA_QUATERNION* out, CAMERA_QUATERNION q1, CAMERA_QUATERNION q2, float t) {
    float cosom = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    // q and -q are the same rotation, so flipping q2 makes the slerp take the shorter arc.
    if (cosom < 0.0f) {
        cosom = -cosom;
        q2 = {-q2.x, -q2.y, -q2.z, -q2.w};
    }
    float scale0 = 1.0f - t, scale1 = t;
    // When the quaternions are nearly equal, sin(omega) nears 0, so the plain weights 1 - t and t
    // are kept instead.
    if (1.0f - cosom > 0.001f) {
        float omega = std::acos(cosom);
        float sinom = std::sin(omega);
        scale0 = std::sin(scale0 * omega) / sinom;
        scale1 = std::sin(t * omega) / sinom;
    }
    out->x = scale0 * q1.x + scale1 * q2.x;
    out->y = scale0 * q1.y + scale1 * q2.y;
    out->z = scale0 * q1.z + scale1 * q2.z;
    out->w = scale0 * q1.w + scale1 * q2.w;
}

// Zeroes every field, so a new move is idle at T 0.
CAMERA_MOVE::CAMERA_MOVE() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

bool CAMERA_MOVE::SetTarget(VECTOR position) {
    m_end.position = position;
    return true;
}

// The start pose copies the current one, and the current angles jump to the end angles at once.
// Rotation and position still move over the following Updates.
bool CAMERA_MOVE::Start(VECTOR position, VECTOR angles) {
    m_start = m_current;
    m_current.angles = angles;
    m_end.position = position;
    m_end.angles = angles;
    m_start.rotation.QuaternionFromAngles(m_start.angles.x, m_start.angles.y, m_start.angles.z);
    m_end.rotation.QuaternionFromAngles(m_end.angles.x, m_end.angles.y, m_end.angles.z);
    m_fT = 0.0f;
    m_fS = 0.0f;
    m_bMoving = 1;
    return true;
}

bool CAMERA_MOVE::IsMoving() { return m_bMoving != 0; }

bool CAMERA_MOVE::Update() {
    // T grows by 0.01 per Update, so a move takes 100 Updates. The next call clears m_bMoving and
    // returns false.
    if (m_fT >= 1.0f || !m_bMoving) {
        m_bMoving = 0;
        return false;
    }
    m_fS += 0.01f;
    m_fT += 0.01f;
    SlerpQuaternion(&m_current.rotation, m_start.rotation, m_end.rotation, m_fT);
    D3DXVECTOR3 p1(m_start.position.x, m_start.position.y, m_start.position.z);
    D3DXVECTOR3 p2(m_end.position.x, m_end.position.y, m_end.position.z);
    // The tangents point backwards, so the path starts slowly. At s = 0.5 the position is 0.75 ×
    // p1 + 0.25 × p2. The end position is read each Update, so SetTarget redirects a move already
    // running.
    D3DXVECTOR3 t1 = p1 - p2, t2 = p2 - p1, out;
    D3DXVec3Hermite(&out, &p1, &t1, &p2, &t2, m_fS);
    m_current.position.x = out.x;
    m_current.position.y = out.y;
    m_current.position.z = out.z;
    return true;
}

void CAMERA_MOVE::Apply() {
    // Each Apply advances the move by one step.
    Update();
    MATRIX t;
    t.Translate(-m_current.position.x, -m_current.position.y, -m_current.position.z);
    MATRIX r;
    m_current.rotation.MatrixFromQuaternion(&r);
    MATRIX view;
    view *= t;
    view *= r;
    g_matView = view;
    // This far plane is 100000, while the chase view's is 600000.
    D3DXMatrixPerspectiveFovLH(&g_matProj, FOV, ASPECT, NEAR_PLANE, MOVE_FAR_PLANE);
    SetViewAndProjection();
}

void ComputeChaseView(MODEL_OBJECT* target) {
    float ax = g_camera.m_fAngleX, ay = g_camera.m_fAngleY;
    float d = g_fCameraDistance, h = g_fCameraHeight;
    const VECTOR& p = target->m_vPos;
    // With both angles 0 and the default distance and height, the eye sits at the target's x and
    // z, 1060 below it.
    g_camera.m_vPos.x = p.x - std::sin(ay) * d;
    g_camera.m_vPos.y = p.y - std::cos(ax) * d + h;
    g_camera.m_vPos.z = p.z + std::cos(ay) * std::sin(ax) * d;
    VECTOR eye(g_camera.m_vPos.x, g_camera.m_vPos.y, g_camera.m_vPos.z);
    // Looks at a point 500 above the target, with +y as up.
    MakeLookAtMatrix(&g_camera.m_matLookAt, eye, p + VECTOR(0.0f, 500.0f, 0.0f), VECTOR(0.0f, 1.0f, 0.0f));
    // The view translates by -eye and then applies the look-at rotation.
    D3DXMatrixTranslation(&g_matView, -eye.x, -eye.y, -eye.z);
    g_matView *= g_camera.m_matLookAt;
}

void SetChaseCamera(MODEL_OBJECT* target, int) {
    ComputeChaseView(target);
    D3DXMatrixPerspectiveFovLH(&g_matProj, FOV, ASPECT, NEAR_PLANE, CHASE_FAR_PLANE);
    SetViewAndProjection();
}

MATRIX* MakeLookAtMatrix(MATRIX* out, VECTOR eye, VECTOR at, VECTOR up) {
    VECTOR z = at - eye;
    z.Normalize();
    // A left-handed basis: z points forward, x is up × z and y is z × x. The axes are written as
    // columns, so the matrix turns world directions into camera space.
    VECTOR x = up.Cross(z);
    // Looking straight along up leaves no horizontal axis: keep the last good rotation.
    if (x.LengthSq() == 0.0f || z.LengthSq() == 0.0f) return out;
    x.Normalize();
    VECTOR y = z.Cross(x);
    MATRIX& m = *out;
    m._11 = x.x, m._12 = y.x, m._13 = z.x, m._14 = 0;
    m._21 = x.y, m._22 = y.y, m._23 = z.y, m._24 = 0;
    m._31 = x.z, m._32 = y.z, m._33 = z.z, m._34 = 0;
    m._41 = 0, m._42 = 0, m._43 = 0, m._44 = 1;
    return out;
}

MODEL_OBJECT* GetCamera() { return &g_camera; }

VECTOR* GetCameraPosition(VECTOR* out) {
    // The translation sits in the world matrix's fourth row.
    MATRIX world = g_camera.GetWorldMatrix();
    out->x = world._41;
    out->y = world._42;
    out->z = world._43;
    return out;
}

void ResetCamera() {
    std::memset(static_cast<void*>(&g_camera), 0, sizeof g_camera);
    // Scale is set to 1 so the camera is not left at scale 0.
    g_camera.m_fScale = 1.0f;
}

void SetFollowView(MODEL_OBJECT* target) {
    float ay = g_camera.m_fAngleY;
    // Eye 840 behind along angle y and 540 up. At angle 0 it is the target plus (0, 540, -840).
    VECTOR eye = target->m_vPos + VECTOR(-840.0f * std::sin(ay), 540.0f, -840.0f * std::cos(ay));
    BuildView(eye, g_camera.m_fAngleZ, g_camera.m_fAngleX, ay);
}

void SetFreeView() { BuildView(g_camera.m_vPos, g_camera.m_fAngleZ, g_camera.m_fAngleX, g_camera.m_fAngleY); }

void ResetFreeView() {
    g_matView.Identity();
    SetFreeView();
}

void UpdateFreeView() { SetFreeView(); }

void SetOverheadView(MODEL_OBJECT* target) {
    // The camera's own position is used here as an offset, added to the target's position and (0,
    // 100, -500).
    VECTOR eye = g_camera.m_vPos + target->m_vPos + VECTOR(0.0f, 100.0f, -500.0f);
    BuildView(eye, g_camera.m_fAngleZ, g_camera.m_fAngleX, g_camera.m_fAngleY);
}

void SetHeadView(MODEL_OBJECT* target) {
    VECTOR eye = target->m_vPos + VECTOR(0.0f, g_fCameraHeight, 0.0f);
    // The Z angle is doubled and the X angle tilted up by 0.3 radians.
    BuildView(eye, 2.0f * target->m_fAngleZ, 0.3f + target->m_fAngleX, target->m_fAngleY);
}

void SetOrbitView(MODEL_OBJECT* target) {
    const VECTOR& p = target->m_vPos;
    // Angle y aims from the old camera position at the target. The camera is then placed on a
    // circle of radius 800 around the origin at height 800. For example, a camera at z = -800
    // facing a target at the origin gets angle 0 and lands at (0, 800, -800).
    g_camera.m_fAngleY = std::atan2(p.x - g_camera.m_vPos.x, p.z - g_camera.m_vPos.z);
    float ay = g_camera.m_fAngleY;
    float d = 800.0f + s_fOrbitDistance;
    g_camera.m_vPos.x = -d * std::sin(ay);
    g_camera.m_vPos.y = 800.0f;
    g_camera.m_vPos.z = -d * std::cos(ay);
    BuildView(g_camera.m_vPos, g_camera.m_fAngleZ, g_camera.m_fAngleX, ay);
}

void SetCameraAngles(float az, float ax, float ay) {
    g_camera.m_fAngleZ = az;
    g_camera.m_fAngleX = ax;
    g_camera.m_fAngleY = ay;
}

void SetCameraPosition(float x, float y, float z) {
    g_camera.m_vPos.x = x;
    g_camera.m_vPos.y = y;
    g_camera.m_vPos.z = z;
}

void AddCameraAngles(float dz, float dx, float dy) {
    g_camera.m_fAngleZ += dz;
    g_camera.m_fAngleX += dx;
    g_camera.m_fAngleY += dy;
}

void AddCameraPosition(float dx, float dy, float dz) {
    g_camera.m_vPos.x += dx;
    g_camera.m_vPos.y += dy;
    g_camera.m_vPos.z += dz;
}

void CopyCamera(MODEL_OBJECT* source) { g_camera = *source; }

MATRIX* MultiplyCameraWorld(MATRIX* out) {
    MATRIX world = g_camera.GetWorldMatrix();
    out->Identity();
    // Multiplies by the world matrix eight times, so the result is the world matrix to the eighth
    // power.
    for (int i = 0; i < 8; ++i) *out *= world;
    return out;
}

bool TurnAnglesToward(VECTOR* angles, float tx, float ty, float tz) {
    // Each axis turns a quarter of the remaining gap, and all three turn on every call. The result
    // is true only when all three report arrival.
    bool y = TurnAngleToward(&angles->y, &ty, std::fabs(ty - angles->y) / 4.0f);
    bool z = TurnAngleToward(&angles->z, &tz, std::fabs(tz - angles->z) / 4.0f);
    bool x = TurnAngleToward(&angles->x, &tx, std::fabs(tx - angles->x) / 4.0f);
    return x && y && z;
}

bool MoveCameraToward(MODEL_OBJECT* camera, MODEL_OBJECT target) {
    bool arrived = true;
    float dx = target.m_vPos.x - camera->m_vPos.x, dz = target.m_vPos.z - camera->m_vPos.z;
    float distance = std::sqrt(dx * dx + dz * dz);
    // 1000 away, the step is 30. Movement stops once the distance is under the step, so the camera
    // may settle up to one step short.
    float step = 10.0f + distance / 50.0f;
    if (distance >= step) {
        float a = std::atan2(dx, dz);
        camera->m_vPos.x += std::sin(a) * step;
        camera->m_vPos.z += std::cos(a) * step;
        arrived = false;
    }
    float dy = target.m_vPos.y - camera->m_vPos.y;
    float stepY = 10.0f + std::fabs(dy) / 50.0f;
    if (std::fabs(dy) >= stepY) {
        camera->m_vPos.y += dy > 0 ? stepY : -stepY;
        arrived = false;
    }
    float* angles[3] = {&camera->m_fAngleZ, &camera->m_fAngleX, &camera->m_fAngleY};
    float* targets[3] = {&target.m_fAngleZ, &target.m_fAngleX, &target.m_fAngleY};
    // The target is a copy, so writes through its pointers never reach the caller.
    for (int i = 0; i < 3; ++i)
        if (!TurnAngleToward(angles[i], targets[i], std::fabs(*targets[i] - *angles[i]) / 4.0f)) arrived = false;
    return arrived;
}

bool StepToward(VECTOR* position, VECTOR* target, float speed) {
    float dx = target->x - position->x, dz = target->z - position->z;
    // An angle of 0 heads along +z: sin gives the x part and cos gives the z part.
    float a = std::atan2(dx, dz);
    position->x += std::sin(a) * speed;
    position->z += std::cos(a) * speed;
    float rx = target->x - position->x, rz = target->z - position->z;
    // The full speed is always applied, so at 3 away with speed 10 it passes the target by 7 and
    // returns true.
    return std::sqrt(rx * rx + rz * rz) <= speed;
}
