/*
 * Loads a DirectX .x file into a DRAW_ELEMENT: a tree of FRAME nodes holding mesh containers,
 * transform matrices and animation key arrays, with the element's animated frames also chained
 * through m_pframeAnimNext. LoadModel feeds the file's top-level objects to LoadFrames, which
 * recurses into frames, animation sets and animations, then binds skin bones to named frames with
 * FindBones and sets a bounding sphere from vertex positions. Finished elements join a singly
 * linked list headed by m_pdeHead, and the newest becomes the selected one. Frames own their
 * children, siblings, meshes and keys, and an element owns those after it.
 */
#include "graphics/skin_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/projection.h"
#include "platform/xfile/templates.h"

// The template text registered with every file LoadModel opens, before its objects are enumerated.
const char* const g_xfileTemplates = XFILE_TEMPLATES;
const DWORD g_dwXfileTemplatesSize = XFILE_TEMPLATES_SIZE;

namespace {

// Heap copy of text with its terminator, or null when the nothrow allocation fails; the caller
// frees it with delete[].
char* CopyString(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// The object's name as a heap copy; *name stays null for an unnamed object.
HRESULT CopyObjectName(IDirectXFileObject* object, char** name) {
    *name = nullptr;
    DWORD size = 0;
    // The first call, with no buffer, only reports the size; a failure or a size of 0 returns here
    // with *name still null, so an unnamed object is not an error.
    HRESULT hr = object->GetName(nullptr, &size);
    if (FAILED(hr) || size == 0) return hr;
    *name = new (std::nothrow) char[size];
    if (!*name) return E_OUTOFMEMORY;
    hr = object->GetName(*name, &size);
    if (FAILED(hr)) {
        delete[] *name;
        *name = nullptr;
    }
    return hr;
}

// An animation key block is a 4-byte key type, a 4-byte count n, then n records of recordSize
// bytes, each turned into one KEY by convert. Two rotation keys of 24 bytes need a block of at
// least 8 + 48 = 56 bytes.
template <typename KEY>
HRESULT CopyKeys(const BYTE* data, DWORD size, DWORD recordSize, KEY** keys, DWORD* count,
                 void (*convert)(const BYTE* record, KEY* key)) {
    // A second block of the same kind for one animation is refused, since the first block's array
    // is already in place.
    if (*keys) return E_INVALIDARG;
    if (size < 8) return E_INVALIDARG;
    DWORD n = 0;
    std::memcpy(&n, data + 4, 4);
    // The product is taken in 64 bits so a huge count cannot wrap past the size check.
    if (static_cast<unsigned long long>(n) * recordSize > size - 8) return E_INVALIDARG;
    // A count of 0 still gets a one-element array, so *keys is non-null and a later block of that
    // kind is refused too.
    KEY* array = new (std::nothrow) KEY[n ? n : 1];
    if (!array) return E_OUTOFMEMORY;
    for (DWORD i = 0; i < n; ++i) convert(data + 8 + static_cast<size_t>(i) * recordSize, &array[i]);
    *keys = array;
    *count = n;
    return S_OK;
}

// Each record starts with a 4-byte time; the next four bytes are skipped and the values follow
// from byte 8. A rotation is four floats in w, x, y, z order, 24 bytes a record; scale and
// position are three floats, 20 bytes; a matrix is 16 floats, 72 bytes.
void ConvertRotation(const BYTE* record, ROTATION_KEY* key) {
    float wxyz[4];
    std::memcpy(&key->dwTime, record, 4);
    std::memcpy(wxyz, record + 8, 16);
    key->w = wxyz[0];
    key->x = wxyz[1];
    key->y = wxyz[2];
    key->z = wxyz[3];
}

D3DXVECTOR3 ReadVector(const BYTE* record) {
    float xyz[3];
    std::memcpy(xyz, record + 8, 12);
    return D3DXVECTOR3(xyz[0], xyz[1], xyz[2]);
}

void ConvertScale(const BYTE* record, SCALE_KEY* key) {
    std::memcpy(&key->dwTime, record, 4);
    key->vScale = ReadVector(record);
}

void ConvertPosition(const BYTE* record, POSITION_KEY* key) {
    std::memcpy(&key->dwTime, record, 4);
    key->vPos = ReadVector(record);
}

void ConvertMatrix(const BYTE* record, MATRIX_KEY* key) {
    std::memcpy(&key->dwTime, record, 4);
    std::memcpy(&key->mat, record + 8, 64);
}

// False when GetType fails or yields no GUID, so no comparison goes through a null pointer.
bool IsType(IDirectXFileData* data, const GUID& type) {
    const GUID* got = nullptr;
    return SUCCEEDED(data->GetType(&got)) && got && *got == type;
}

}  // namespace

// ---- FRAME ----

FRAME::FRAME()
    : m_pmcMesh(nullptr),
      m_pPositionKeys(nullptr),
      m_dwPositionKeys(0),
      m_pRotateKeys(nullptr),
      m_dwRotateKeys(0),
      m_pScaleKeys(nullptr),
      m_dwScaleKeys(0),
      m_pMatrixKeys(nullptr),
      m_dwMatrixKeys(0),
      m_pframeAnimNext(nullptr),
      m_pframeToAnimate(nullptr),
      m_pframeSibling(nullptr),
      m_pframeFirstChild(nullptr),
      m_bAnimationFrame(false),
      m_pszName(nullptr) {
    // All four matrices start as identity, so a frame with no transform record leaves positions as
    // they are.
    D3DXMatrixIdentity(&m_matRot);
    D3DXMatrixIdentity(&m_matTrans);
    D3DXMatrixIdentity(&m_matOrig);
    D3DXMatrixIdentity(&m_matCombined);
}

// Children are freed through m_pframeFirstChild, whose destructor frees that child's own siblings
// in its loop, so recursion depth follows the tree's depth rather than the number of siblings.
FRAME::~FRAME() {
    delete[] m_pszName;
    delete m_pmcMesh;
    // Siblings are walked here rather than through each destructor, so a long list stays shallow.
    delete m_pframeFirstChild;
    FRAME* sibling = m_pframeSibling;
    m_pframeSibling = nullptr;
    while (sibling) {
        FRAME* next = sibling->m_pframeSibling;
        sibling->m_pframeSibling = nullptr;
        delete sibling;
        sibling = next;
    }
    delete[] m_pPositionKeys;
    delete[] m_pRotateKeys;
    delete[] m_pScaleKeys;
    delete[] m_pMatrixKeys;
}

// The first child stays first and each later one goes right after it: adding A, B, C gives A, C,
// B, the order FindByName searches.
void FRAME::AddChild(FRAME* pChild) {
    if (!m_pframeFirstChild) {
        m_pframeFirstChild = pChild;
    } else {
        pChild->m_pframeSibling = m_pframeFirstChild->m_pframeSibling;
        m_pframeFirstChild->m_pframeSibling = pChild;
    }
}

// Pushes onto the front of this frame's mesh list, so the most recent container comes first.
void FRAME::AddMeshContainer(MESH_CONTAINER* pContainer) {
    pContainer->m_pNext = m_pmcMesh;
    m_pmcMesh = pContainer;
}

// Depth-first: this frame, then its whole child subtree, then its later siblings; the first match
// wins, and a frame without a name never matches.
FRAME* FRAME::FindByName(const char* pszName) {
    if (m_pszName && std::strcmp(m_pszName, pszName) == 0) return this;
    if (m_pframeFirstChild) {
        if (FRAME* found = m_pframeFirstChild->FindByName(pszName)) return found;
    }
    if (m_pframeSibling) return m_pframeSibling->FindByName(pszName);
    return nullptr;
}

// ---- DRAW_ELEMENT ----

DRAW_ELEMENT::DRAW_ELEMENT()
    : m_pframeRoot(nullptr),
      m_vCenter(0.0f, 0.0f, 0.0f),
      m_fRadius(1.0f),
      m_pszName(nullptr),
      m_pframeAnimHead(nullptr),
      m_pdeNext(nullptr),
      m_fCurTime(0.0f),
      m_fMaxTime(0.0f) {}

// Deleting an element also deletes every element after it, walked in a loop; DeleteSelectedElement
// nulls m_pdeNext first to free just one.
DRAW_ELEMENT::~DRAW_ELEMENT() {
    delete m_pframeRoot;
    delete[] m_pszName;
    DRAW_ELEMENT* next = m_pdeNext;
    m_pdeNext = nullptr;
    while (next) {
        DRAW_ELEMENT* after = next->m_pdeNext;
        next->m_pdeNext = nullptr;
        delete next;
        next = after;
    }
}

// Pushes onto the front of the element's animated-frame list, linked through m_pframeAnimNext.
void DRAW_ELEMENT::AddAnimatedFrame(FRAME* pFrame) {
    pFrame->m_pframeAnimNext = m_pframeAnimHead;
    m_pframeAnimHead = pFrame;
}

FRAME* DRAW_ELEMENT::FindFrame(const char* pszName) {
    return m_pframeRoot ? m_pframeRoot->FindByName(pszName) : nullptr;
}

// ---- SKIN_MODEL ----

SKIN_MODEL::SKIN_MODEL() {
    // The bone matrices start as identity, then Init clears every pointer.
    m_szFileName[0] = '\0';
    for (D3DXMATRIX& m : m_matBones) D3DXMatrixIdentity(&m);
    Init();
}

SKIN_MODEL::~SKIN_MODEL() {}

// Sets the selection, list head and bone array pointers to null and the counts to their start
// values, without freeing anything they held.
bool SKIN_MODEL::Init() {
    m_pmcSelectedMesh = nullptr;
    m_pframeSelected = nullptr;
    m_pdeSelected = nullptr;
    m_pdeHead = nullptr;
    m_nMethod = 2;
    m_pBoneMatrices = nullptr;
    m_maxBones = 0;
    return true;
}

// Loads one file as a new element, built off the list and linked in only after its frames and
// bones are read, so a failed load leaves the list as it was, apart from the selected element
// deleted at the start.
void SKIN_MODEL::LoadModel(const char* pszFile) {
    // The previously selected element is deleted before the load begins, even if the load then
    // fails.
    DeleteSelectedElement();
    // Longer paths are cut to the buffer; the load itself uses the full path.
    std::snprintf(m_szFileName, sizeof m_szFileName, "%s", pszFile ? pszFile : "");
    const char* path = pszFile ? pszFile : "";

    HRESULT hr = S_OK;
    IDirectXFile* file = nullptr;
    IDirectXFileEnumObject* enumObject = nullptr;
    // Records whether the element reached the list, so a later failure knows to unlink it and
    // clear the selection.
    bool listed = false;
    DRAW_ELEMENT* element = new (std::nothrow) DRAW_ELEMENT;
    if (element) element->m_pframeRoot = new (std::nothrow) FRAME;

    if (!element || !element->m_pframeRoot) {
        hr = E_OUTOFMEMORY;
        LogPrintf("E_OUTOFMEMORY -> %s", LOG_QUOTE(path).m_szText);
    } else if (std::strlen(path) <= 1) {
        hr = E_FAIL;
        LogPrintf("strlen(pszFile) -> %s", LOG_QUOTE(path).m_szText);
    } else if (FAILED(hr = DirectXFileCreate(&file))) {
        LogPrintf("DirectXFileCreate -> %s", LOG_QUOTE(path).m_szText);
    } else if (FAILED(hr = file->RegisterTemplates(const_cast<char*>(g_xfileTemplates), g_dwXfileTemplatesSize))) {
        LogPrintf("RegisterTemplates -> %s", LOG_QUOTE(path).m_szText);
    } else if (FAILED(hr = file->CreateEnumObject(const_cast<char*>(path), DXFILELOAD_FROMFILE, &enumObject))) {
        LogPrintf("CreateEnumObject -> %s", LOG_QUOTE(path).m_szText);
    } else {
        IDirectXFileData* object = nullptr;
        HRESULT next;
        // Each top-level object is read into the element's root frame, and a failed object stops
        // the loop.
        while (SUCCEEDED(next = enumObject->GetNextDataObject(&object))) {
            hr = LoadFrames(object, element, element->m_pframeRoot);
            object->Release();
            if (FAILED(hr)) break;
        }
        // Only the end of the objects ends the file well; any other stop is a damaged file.
        if (SUCCEEDED(hr) && next != DXFILEERR_NOMOREOBJECTS) hr = next;
        if (FAILED(hr)) {
            LogPrintf("LoadFrames -> %s", LOG_QUOTE(path).m_szText);
        } else if (FAILED(hr = FindBones(element->m_pframeRoot, element))) {
            LogPrintf("FindBones -> %s", LOG_QUOTE(path).m_szText);
        } else if (!(element->m_pszName = CopyString(path))) {
            hr = E_OUTOFMEMORY;
            LogPrintf("E_OUTOFMEMORY -> %s", LOG_QUOTE(path).m_szText);
        } else {
            // Linked at the head and selected, with its root frame and that frame's first mesh
            // container, before the bounding sphere is computed; listed lets a sphere failure undo
            // this.
            element->m_pdeNext = m_pdeHead;
            m_pdeHead = element;
            listed = true;
            m_pdeSelected = element;
            m_pframeSelected = element->m_pframeRoot;
            m_pmcSelectedMesh = m_pframeSelected->m_pmcMesh;
            if (FAILED(hr = CalculateBoundingSphere(element))) {
                LogPrintf("CalculateBoundingSphere -> %s", LOG_QUOTE(path).m_szText);
            } else {
                element->m_fCurTime = 0.0f;
                element->m_fMaxTime = 200.0f;
            }
        }
    }

    if (enumObject) enumObject->Release();
    if (file) file->Release();

    // On any failure the element and everything it read are deleted, after unlinking it if it was
    // listed, and the path is logged as an open error.
    if (FAILED(hr)) {
        LogOpenError(path);
        if (listed) {
            m_pdeHead = element->m_pdeNext;
            element->m_pdeNext = nullptr;
            m_pdeSelected = nullptr;
            m_pframeSelected = nullptr;
            m_pmcSelectedMesh = nullptr;
        }
        delete element;
        return;
    }
    LogLoad(path);
}

// Unlinks the selected element, whether it is the head or further down the list, then deletes only
// it; with nothing selected it does nothing.
void SKIN_MODEL::DeleteSelectedElement() {
    if (!m_pdeSelected) return;
    if (m_pdeHead == m_pdeSelected) {
        m_pdeHead = m_pdeSelected->m_pdeNext;
    } else {
        for (DRAW_ELEMENT* e = m_pdeHead; e; e = e->m_pdeNext) {
            if (e->m_pdeNext == m_pdeSelected) {
                e->m_pdeNext = m_pdeSelected->m_pdeNext;
                break;
            }
        }
    }
    // Cut the link first, or the element's destructor would delete the rest of the list too.
    m_pdeSelected->m_pdeNext = nullptr;
    delete m_pdeSelected;
    m_pdeSelected = nullptr;
}

// Deleting the head frees the whole list through DRAW_ELEMENT's destructor; the bone matrix array
// is freed as well.
void SKIN_MODEL::DeleteAll() {
    if (m_pdeSelected == m_pdeHead) m_pdeSelected = nullptr;
    delete m_pdeHead;
    m_pdeHead = nullptr;
    m_pdeSelected = nullptr;
    delete[] m_pBoneMatrices;
    m_pBoneMatrices = nullptr;
}

// Walks siblings in the loop and children by recursion. Only containers with a skin mesh lose
// their meshes, and are marked MESH_CONTAINER_UNPREPARED; their skin mesh and bone data are kept.
void SKIN_MODEL::ReleaseFrameMeshes(FRAME* pframe) {
    for (; pframe; pframe = pframe->m_pframeSibling) {
        for (MESH_CONTAINER* c = pframe->m_pmcMesh; c; c = c->m_pNext) {
            if (!c->m_pSkinMesh) continue;
            if (c->m_pMesh) c->m_pMesh->Release();
            if (c->m_pSplitMesh) c->m_pSplitMesh->Release();
            c->m_pMesh = nullptr;
            c->m_pSplitMesh = nullptr;
            c->m_nMethod = MESH_CONTAINER_UNPREPARED;
        }
        ReleaseFrameMeshes(pframe->m_pframeFirstChild);
    }
}

void SKIN_MODEL::ReleaseDeviceMeshes() {
    for (DRAW_ELEMENT* e = m_pdeHead; e; e = e->m_pdeNext) ReleaseFrameMeshes(e->m_pframeRoot);
}

HRESULT SKIN_MODEL::CheckDeviceBehavior(DWORD dwBehavior) { return (dwBehavior & 0x40) ? E_FAIL : S_OK; }

// Dispatches on type: a mesh goes to ReadMesh on the parent frame, a transform matrix sets the
// parent's matrices, animation sets and animations build animation frames, a frame becomes a new
// child read recursively, and any other type is skipped.
HRESULT SKIN_MODEL::LoadFrames(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent) {
    const GUID* type = nullptr;
    HRESULT hr = pxofobjCur->GetType(&type);
    if (FAILED(hr)) return hr;

    if (*type == TID_D3DRMMesh) return ReadMesh(pxofobjCur, pframeParent);
    if (*type == TID_D3DRMFrameTransformMatrix) {
        DWORD size = 0;
        void* data = nullptr;
        hr = pxofobjCur->GetData(nullptr, &size, &data);
        if (FAILED(hr)) return hr;
        // A record shorter than one matrix is refused instead of copied.
        if (size < sizeof(D3DXMATRIX) || !data) return E_INVALIDARG;
        std::memcpy(&pframeParent->m_matRot, data, sizeof(D3DXMATRIX));
        // m_matOrig keeps the file's matrix alongside m_matRot.
        pframeParent->m_matOrig = pframeParent->m_matRot;
        return S_OK;
    }
    if (*type == TID_D3DRMAnimationSet) {
        // Its result is not passed on, so a damaged animation set does not stop the load.
        ReadAnimationSet(pxofobjCur, pde, pframeParent);
        return S_OK;
    }
    if (*type == TID_D3DRMAnimation) {
        ReadAnimation(pxofobjCur, pde, pframeParent);
        return S_OK;
    }
    if (*type != TID_D3DRMFrame) return S_OK;

    FRAME* frame = new (std::nothrow) FRAME;
    if (!frame) return E_OUTOFMEMORY;
    // Only running out of memory fails here; any other name error leaves the frame unnamed.
    if (CopyObjectName(pxofobjCur, &frame->m_pszName) == E_OUTOFMEMORY) {
        delete frame;
        return E_OUTOFMEMORY;
    }
    pframeParent->AddChild(frame);

    IDirectXFileObject* child = nullptr;
    // Each child that is data is read under the new frame; other children are released and
    // skipped, and the first failure stops the walk.
    while (SUCCEEDED(pxofobjCur->GetNextObject(&child))) {
        IDirectXFileData* data = nullptr;
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
            hr = LoadFrames(data, pde, frame);
            data->Release();
        }
        child->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// Adds an animation frame under pframeParent and reads only its Animation children; it joins the
// tree before its name is copied, so an early return leaves it owned by the tree.
HRESULT SKIN_MODEL::ReadAnimationSet(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent) {
    FRAME* set = new (std::nothrow) FRAME;
    if (!set) return E_OUTOFMEMORY;
    set->m_bAnimationFrame = true;
    pframeParent->AddChild(set);
    if (CopyObjectName(pxofobjCur, &set->m_pszName) == E_OUTOFMEMORY) return E_OUTOFMEMORY;

    HRESULT hr = S_OK;
    IDirectXFileObject* child = nullptr;
    while (SUCCEEDED(pxofobjCur->GetNextObject(&child))) {
        IDirectXFileData* data = nullptr;
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
            const GUID* type = nullptr;
            hr = data->GetType(&type);
            if (SUCCEEDED(hr) && *type == TID_D3DRMAnimation) hr = ReadAnimation(data, pde, set);
            data->Release();
        }
        child->Release();
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

// The animation frame is placed in the tree and on the element's animated list before its children
// are read, so the tree owns it whatever happens next.
HRESULT SKIN_MODEL::ReadAnimation(IDirectXFileData* pxofobjCur, DRAW_ELEMENT* pde, FRAME* pframeParent) {
    FRAME* anim = new (std::nothrow) FRAME;
    if (!anim) return E_OUTOFMEMORY;
    anim->m_bAnimationFrame = true;
    pframeParent->AddChild(anim);
    pde->AddAnimatedFrame(anim);

    HRESULT hr = S_OK;
    IDirectXFileObject* child = nullptr;
    // The loop ends at the first failure, and that code is returned.
    while (SUCCEEDED(hr) && SUCCEEDED(pxofobjCur->GetNextObject(&child))) {
        IDirectXFileDataReference* reference = nullptr;
        IDirectXFileData* data = nullptr;
        if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileDataReference, reinterpret_cast<void**>(&reference)))) {
            IDirectXFileData* resolved = nullptr;
            if (SUCCEEDED(reference->Resolve(&resolved))) {
                if (IsType(resolved, TID_D3DRMFrame)) {
                    char* name = nullptr;
                    // An animation may refer to one frame only; a second reference is refused.
                    if (anim->m_pframeToAnimate) {
                        hr = E_INVALIDARG;
                    } else if (FAILED(CopyObjectName(resolved, &name)) || !name) {
                        hr = E_INVALIDARG;
                    } else {
                        // The name is looked up in the element's tree as read so far, so the
                        // animated frame must come earlier in the file than the animation.
                        anim->m_pframeToAnimate = pde->FindFrame(name);
                        if (!anim->m_pframeToAnimate) hr = E_INVALIDARG;
                    }
                    delete[] name;
                }
                resolved->Release();
            } else {
                // A reference to a name the file does not hold.
                hr = E_INVALIDARG;
            }
            reference->Release();
        } else if (SUCCEEDED(child->QueryInterface(IID_IDirectXFileData, reinterpret_cast<void**>(&data)))) {
            const GUID* type = nullptr;
            if (SUCCEEDED(data->GetType(&type))) {
                if (*type == TID_D3DRMFrame) {
                    // A frame written inside the animation becomes a child of the animation frame.
                    hr = LoadFrames(data, pde, anim);
                } else if (*type == TID_D3DRMAnimationKey) {
                    DWORD size = 0;
                    void* raw = nullptr;
                    hr = data->GetData(nullptr, &size, &raw);
                    if (SUCCEEDED(hr) && (size < 8 || !raw)) hr = E_INVALIDARG;
                    if (SUCCEEDED(hr)) {
                        const BYTE* bytes = static_cast<const BYTE*>(raw);
                        DWORD keyType = 0;
                        std::memcpy(&keyType, bytes, 4);
                        // Key type 0 is rotation, 1 scale, 2 position and 4 matrix; 3 and any
                        // other value are refused.
                        switch (keyType) {
                            case 0:
                                hr = CopyKeys<ROTATION_KEY>(bytes, size, 24, &anim->m_pRotateKeys,
                                                            &anim->m_dwRotateKeys, ConvertRotation);
                                break;
                            case 1:
                                hr = CopyKeys<SCALE_KEY>(bytes, size, 20, &anim->m_pScaleKeys, &anim->m_dwScaleKeys,
                                                         ConvertScale);
                                break;
                            case 2:
                                hr = CopyKeys<POSITION_KEY>(bytes, size, 20, &anim->m_pPositionKeys,
                                                            &anim->m_dwPositionKeys, ConvertPosition);
                                break;
                            case 4:
                                hr = CopyKeys<MATRIX_KEY>(bytes, size, 72, &anim->m_pMatrixKeys,
                                                          &anim->m_dwMatrixKeys, ConvertMatrix);
                                break;
                            default:
                                hr = E_INVALIDARG;
                                break;
                        }
                    }
                }
            }
            data->Release();
        }
        child->Release();
    }
    return hr;
}

// For each skinned container, points entry i of m_pBoneMatrix at m_matCombined of the frame named
// by bone i, then recurses into every child. These pointers alias frame matrices, so the frames
// must outlive their use.
HRESULT SKIN_MODEL::FindBones(FRAME* pframeCur, DRAW_ELEMENT* pde) {
    for (MESH_CONTAINER* c = pframeCur->m_pmcMesh; c; c = c->m_pNext) {
        if (!c->m_pSkinMesh || !c->m_pBoneMatrix || !c->m_pBoneNamesBuf) continue;
        char** names = static_cast<char**>(c->m_pBoneNamesBuf->GetBufferPointer());
        const DWORD bones = c->m_pSkinMesh->GetNumBones();
        for (DWORD i = 0; i < bones; ++i) {
            // A bone that names no frame keeps a null pointer, which the skinned draw skips.
            FRAME* frame = names && names[i] ? pde->FindFrame(names[i]) : nullptr;
            c->m_pBoneMatrix[i] = frame ? &frame->m_matCombined : nullptr;
        }
    }
    for (FRAME* child = pframeCur->m_pframeFirstChild; child; child = child->m_pframeSibling) {
        HRESULT hr = FindBones(child, pde);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

namespace {

// Visits every transformed, non-origin vertex position of the tree.
template <typename VISIT>
HRESULT WalkFrameVertices(FRAME* frame, const D3DXMATRIX& parent, VISIT&& visit) {
    // Local matrix first, then the parent's, in D3DX row-vector order, so a point passes through
    // this frame's matrix and then each ancestor's.
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, &frame->m_matRot, &parent);
    for (MESH_CONTAINER* c = frame->m_pmcMesh; c; c = c->m_pNext) {
        if (!c->m_pMesh) continue;
        BYTE* data = nullptr;
        HRESULT hr = c->m_pMesh->LockVertexBuffer(0, &data);
        if (FAILED(hr)) return hr;
        const DWORD count = c->m_pMesh->GetNumVertices();
        // Only the first 12 bytes of each vertex are read, as its position, whatever the stride.
        const UINT stride = D3DXGetFVFVertexSize(c->m_pMesh->GetFVF());
        for (DWORD i = 0; i < count; ++i) {
            D3DXVECTOR3 p;
            std::memcpy(&p, data + static_cast<size_t>(i) * stride, sizeof p);
            // A vertex exactly at the origin is left out of both passes of
            // CalculateBoundingSphere.
            if (p.x == 0.0f && p.y == 0.0f && p.z == 0.0f) continue;
            D3DXVECTOR3 t;
            D3DXVec3TransformCoord(&t, &p, &m);
            visit(t);
        }
        c->m_pMesh->UnlockVertexBuffer();
    }
    for (FRAME* child = frame->m_pframeFirstChild; child; child = child->m_pframeSibling) {
        HRESULT hr = WalkFrameVertices(child, m, visit);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

}  // namespace

// Two passes over the same vertices: the first averages positions into the centre, the second
// finds the largest squared distance from it, and the radius is its root. Vertices (2,0,0) and
// (4,0,0) give centre (3,0,0) and radius 1; no vertices give the origin and radius 0. Only
// m_matRot is used, not animated matrices.
HRESULT SKIN_MODEL::CalculateBoundingSphere(DRAW_ELEMENT* pde) {
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    D3DXVECTOR3 sum(0.0f, 0.0f, 0.0f);
    DWORD count = 0;
    HRESULT hr = WalkFrameVertices(pde->m_pframeRoot, identity, [&](const D3DXVECTOR3& p) {
        sum.x += p.x;
        sum.y += p.y;
        sum.z += p.z;
        ++count;
    });
    if (FAILED(hr)) return hr;
    D3DXVECTOR3 centre(0.0f, 0.0f, 0.0f);
    float largest = 0.0f;
    if (count != 0) {
        centre = D3DXVECTOR3(sum.x / count, sum.y / count, sum.z / count);
        hr = WalkFrameVertices(pde->m_pframeRoot, identity, [&](const D3DXVECTOR3& p) {
            const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
            const float d = dx * dx + dy * dy + dz * dz;
            if (d > largest) largest = d;
        });
        if (FAILED(hr)) return hr;
    }
    pde->m_vCenter = centre;
    pde->m_fRadius = std::sqrt(largest);
    return S_OK;
}

// ---- Members nothing calls ----

HRESULT SKIN_MODEL::RestoreDeviceObjects() { return S_OK; }
HRESULT SKIN_MODEL::InvalidateDeviceObjects() { return S_OK; }
HRESULT SKIN_MODEL::FrameMove() { return S_OK; }
bool SKIN_MODEL::Render() { return true; }
bool SKIN_MODEL::Update() { return true; }
bool SKIN_MODEL::IsReady() { return true; }

// An index outside 0-127 reads entry 0 instead.
D3DXMATRIX SKIN_MODEL::GetBoneMatrix(int nIndex) {
    if (nIndex < 0 || nIndex >= 128) nIndex = 0;
    return m_matBones[nIndex];
}

// A null body is skipped, and WorldToScreen's result is discarded.
void SKIN_MODEL::ProjectPosition(MODEL_OBJECT* pBody) {
    if (pBody) (void)WorldToScreen(pBody);
}
