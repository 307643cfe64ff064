// Hierarchical .x models: a tree of frames with their meshes, animation sets whose keys move named
// frames, loaded from one file, animated by time and drawn with a body's world matrix and state.
#pragma once

#include "core/math.h"
#include "graphics/hit_part.h"
#include "graphics/mesh_container.h"
#include "graphics/model_object.h"
#include "platform/d3dx8/math.h"
#include "platform/xfile/xfile.h"

struct ROTATION_KEY {
    DWORD dwTime;
    float x, y, z, w;
};
struct SCALE_KEY {
    DWORD dwTime;
    D3DXVECTOR3 vScale;
};
struct POSITION_KEY {
    DWORD dwTime;
    D3DXVECTOR3 vPos;
};
struct MATRIX_KEY {
    DWORD dwTime;
    D3DXMATRIX mat;
};

class FRAME {
public:
    FRAME();
    ~FRAME();

    void AddChild(FRAME* pChild);
    void AddMeshContainer(MESH_CONTAINER* pContainer);
    FRAME* FindByName(const char* pszName);
    // On an animation frame: sets its target's frame matrix from the keys at that time
    // (graphics/skin_model_draw.cpp).
    void ApplyAnimationKeys(float fTime);

    MESH_CONTAINER* m_pmcMesh;
    D3DXMATRIX m_matRot;
    D3DXMATRIX m_matTrans;
    D3DXMATRIX m_matOrig;
    D3DXMATRIX m_matCombined;
    POSITION_KEY* m_pPositionKeys;
    DWORD m_dwPositionKeys;
    ROTATION_KEY* m_pRotateKeys;
    DWORD m_dwRotateKeys;
    SCALE_KEY* m_pScaleKeys;
    DWORD m_dwScaleKeys;
    MATRIX_KEY* m_pMatrixKeys;
    DWORD m_dwMatrixKeys;
    FRAME* m_pframeAnimNext;
    FRAME* m_pframeToAnimate;
    FRAME* m_pframeSibling;
    FRAME* m_pframeFirstChild;
    unsigned char m_bAnimationFrame;
    char* m_pszName;
};

class DRAW_ELEMENT {
public:
    DRAW_ELEMENT();
    ~DRAW_ELEMENT();

    void AddAnimatedFrame(FRAME* pFrame);
    FRAME* FindFrame(const char* pszName);

    FRAME* m_pframeRoot;
    D3DXVECTOR3 m_vCenter;
    float m_fRadius;
    char* m_pszName;
    FRAME* m_pframeAnimHead;
    DRAW_ELEMENT* m_pdeNext;
    float m_fCurTime;
    float m_fMaxTime;
};

// Where lo, hi and the blend between them stand in one key array at a time.
struct KEY_SPAN {
    DWORD lo;
    DWORD hi;
    float f;
};

// Loading lives in graphics/skin_model.cpp, except ReadMesh and GenerateMesh, which build a mesh
// container (graphics/mesh_container.cpp); animation and drawing live in
// graphics/skin_model_draw.cpp.
class SKIN_MODEL {
public:
    SKIN_MODEL();
    ~SKIN_MODEL();

    bool Init();
    void LoadModel(const char* pszFile);
    void DeleteSelectedElement();
    // Nothing in the game calls these.
    void DeleteAll();
    void ReleaseDeviceMeshes();
    HRESULT CheckDeviceBehavior(DWORD dwBehavior);

    HRESULT LoadFrames(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent);
    HRESULT ReadMesh(IDirectXFileData* pxofobjCur, FRAME* pframeParent);
    HRESULT ReadAnimationSet(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent);
    HRESULT ReadAnimation(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent);
    HRESULT FindBones(FRAME* pframeCur, DRAW_ELEMENT* pde);
    HRESULT CalculateBoundingSphere(DRAW_ELEMENT* pde);
    HRESULT GenerateMesh(MESH_CONTAINER* pmcMesh);

    void SetModelTime(float fTime);
    HRESULT DrawModel(MODEL_OBJECT* pBody);
    HRESULT ComputeCombinedMatrices(FRAME* pframe, const D3DXMATRIX* pmatCur);
    HRESULT DrawFrames(FRAME* pframe, MODEL_OBJECT* pBody);
    HRESULT DrawMeshContainer(MESH_CONTAINER* pmcMesh, MODEL_OBJECT* pBody);
    void CaptureWorldMatrix(MODEL_OBJECT* pBody);

    // Members kept from the tools; nothing in the game calls them.
    HRESULT RestoreDeviceObjects();
    HRESULT InvalidateDeviceObjects();
    HRESULT FrameMove();
    bool Render();
    bool Update();
    bool IsReady();
    D3DXMATRIX GetBoneMatrix(int nIndex);
    void ProjectPosition(MODEL_OBJECT* pBody);

    int m_nMethod;
    MESH_CONTAINER* m_pmcSelectedMesh;
    FRAME* m_pframeSelected;
    DRAW_ELEMENT* m_pdeSelected;
    DRAW_ELEMENT* m_pdeHead;
    char m_szFileName[260];
    D3DXMATRIX* m_pBoneMatrices;
    DWORD m_maxBones;
    HIT_PARTS m_hitParts;
    D3DXMATRIX m_matBones[128];

private:
    // Nothing in the game calls it.
    void ReleaseFrameMeshes(FRAME* pframe);
};

// Test hooks: what no other game code reads or calls, exported only for tests, benchmarks and fuzz targets.
// The template block registered before every load, and its size.
extern const char* const g_xfileTemplates;
extern const DWORD g_dwXfileTemplatesSize;
// times: the key times, count > 0.
KEY_SPAN FindKeySpan(const DWORD* pTimes, size_t stride, DWORD count, float fTime);
