// The view and projection of the 3D scene: the chase camera, the moving camera, and the view
// builders and setters around them.
#pragma once

#include "core/math.h"
#include "graphics/model_object.h"

struct CAMERA_QUATERNION {
    float x, y, z, w;

    void QuaternionFromAngles(float ax, float ay, float az);
    void MatrixFromQuaternion(MATRIX* out) const;
};

struct CAMERA_KEY {
    CAMERA_QUATERNION rotation;
    VECTOR position;
    VECTOR angles;
};

class CAMERA_MOVE {
public:
    CAMERA_MOVE();

    bool SetTarget(VECTOR position);
    bool Start(VECTOR position, VECTOR angles);
    bool IsMoving();
    bool Update();
    void Apply();

    CAMERA_KEY m_start;
    CAMERA_KEY m_end;
    CAMERA_KEY m_current;
    float m_fT;
    float m_fS;
    unsigned char m_bMoving;
};

extern MODEL_OBJECT g_camera;
extern MATRIX g_matView;
extern MATRIX g_matProj;
extern float g_fCameraDistance;
extern float g_fCameraHeight;

void SetChaseCamera(MODEL_OBJECT* target, int unused);
MODEL_OBJECT* GetCamera();
// Nothing in the game calls it.
VECTOR* GetCameraPosition(VECTOR* out);
void ResetCamera();

// Nothing in the game calls these.
void SetFollowView(MODEL_OBJECT* target);
void SetFreeView();
void ResetFreeView();
void UpdateFreeView();
void SetOverheadView(MODEL_OBJECT* target);
void SetHeadView(MODEL_OBJECT* target);
void SetOrbitView(MODEL_OBJECT* target);
void SetCameraAngles(float az, float ax, float ay);
void SetCameraPosition(float x, float y, float z);
void AddCameraAngles(float dz, float dx, float dy);
void AddCameraPosition(float dx, float dy, float dz);
void CopyCamera(MODEL_OBJECT* source);
MATRIX* MultiplyCameraWorld(MATRIX* out);
bool TurnAnglesToward(VECTOR* angles, float tx, float ty, float tz);
bool MoveCameraToward(MODEL_OBJECT* camera, MODEL_OBJECT target);
bool StepToward(VECTOR* position, VECTOR* target, float speed);

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
void SlerpQuaternion(CAMERA_QUATERNION* out, CAMERA_QUATERNION q1, CAMERA_QUATERNION q2, float t);
void ComputeChaseView(MODEL_OBJECT* target);
// A pure rotation with the axes in its columns. When eye and target line up with up, the matrix
// keeps its last good value.
MATRIX* MakeLookAtMatrix(MATRIX* out, VECTOR eye, VECTOR at, VECTOR up);
