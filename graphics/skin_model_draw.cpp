// The skinned model's animation and drawing: SKIN_MODEL's time, matrices and draws and FRAME's
// animation keys (graphics/skin_model.h), apart from the loading in graphics/skin_model.cpp.
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "graphics/buffer.h"
#include "graphics/device.h"
#include "graphics/envmap.h"
#include "graphics/projection.h"
#include "graphics/render_state.h"
#include "graphics/shader_set.h"
#include "graphics/skin_model.h"

namespace {

// Byte stride handed to SetStreamSource for every unskinned mesh's vertex buffer; it has to match
// the layout the buffer was filled with, or every vertex after the first is read from the wrong
// offset.
constexpr DWORD DRAW_STRIDE = 32;

// Reads key i's time from an array of larger records: each time sits stride bytes after the one
// before, and memcpy reads it without assuming the address is aligned for a DWORD.
DWORD KeyTime(const DWORD* times, size_t stride, DWORD i) {
    DWORD t;
    std::memcpy(&t, reinterpret_cast<const BYTE*>(times) + stride * i, sizeof t);
    return t;
}

// Points FindKeySpan at the first key's dwTime and steps by the whole key's size, so one search
// serves all four key types; count must not exceed the array's length.
template <typename KEY>
KEY_SPAN Span(const KEY* keys, DWORD count, float t) {
    return FindKeySpan(&keys[0].dwTime, sizeof(KEY), count, t);
}

}  // namespace

// Wraps fTime into the last key's time, then finds the first key later than that: hi is that key,
// lo the one before it (0 when hi is the first), f the fraction of the way from lo to hi. For
// times 0, 10, 20 and fTime 25: period 20, tm 5, hi 1, lo 0, f 0.5. A wrapped time before the
// first key (a negative fTime, say) gives lo = hi = 0 and f = 0. When no key is later, the span
// stays at key 0.
KEY_SPAN FindKeySpan(const DWORD* pTimes, size_t stride, DWORD count, float fTime) {
    KEY_SPAN span{0, 0, 0.0f};
    if (count == 0) return span;
    const float period = static_cast<float>(KeyTime(pTimes, stride, count - 1));
    // An array that ends at time 0 has no period: it holds its first key.
    if (!(period > 0.0f)) return span;
    const float tm = static_cast<float>(std::fmod(static_cast<double>(fTime), static_cast<double>(period)));
    for (DWORD i = 0; i < count; ++i) {
        if (static_cast<float>(KeyTime(pTimes, stride, i)) > tm) {
            span.hi = i;
            span.lo = i ? i - 1 : 0;
            break;
        }
    }
    const float lo = static_cast<float>(KeyTime(pTimes, stride, span.lo));
    const float hi = static_cast<float>(KeyTime(pTimes, stride, span.hi));
    span.f = (hi == lo) ? 0.0f : (tm - lo) / (hi - lo);
    return span;
}

void FRAME::ApplyAnimationKeys(float fTime) {
    // An animation whose frame was never found moves nothing.
    FRAME* target = m_pframeToAnimate;
    if (!target) return;

    // Matrix keys override the other three kinds and are not blended: the nearer key is copied
    // whole, so f 0.6 picks hi while exactly 0.5 still picks lo.
    if (m_pMatrixKeys && m_dwMatrixKeys) {
        const KEY_SPAN s = Span(m_pMatrixKeys, m_dwMatrixKeys, fTime);
        target->m_matRot = m_pMatrixKeys[s.f > 0.5f ? s.hi : s.lo].mat;
        return;
    }

    // The other kinds are multiplied onto an identity as scale, then rotation, then translation,
    // so each kind a frame lacks just drops its step.
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    D3DXMATRIX step;
    bool changed = false;
    if (m_pScaleKeys && m_dwScaleKeys) {
        const KEY_SPAN s = Span(m_pScaleKeys, m_dwScaleKeys, fTime);
        D3DXVECTOR3 v;
        D3DXVec3Lerp(&v, &m_pScaleKeys[s.lo].vScale, &m_pScaleKeys[s.hi].vScale, s.f);
        D3DXMatrixScaling(&step, v.x, v.y, v.z);
        D3DXMatrixMultiply(&m, &m, &step);
        changed = true;
    }
    if (m_pRotateKeys && m_dwRotateKeys) {
        const KEY_SPAN s = Span(m_pRotateKeys, m_dwRotateKeys, fTime);
        const ROTATION_KEY& a = m_pRotateKeys[s.lo];
        const ROTATION_KEY& b = m_pRotateKeys[s.hi];
        // The file's quaternions turn the other way round from the device's.
        const D3DXQUATERNION qa(-a.x, -a.y, -a.z, a.w);
        const D3DXQUATERNION qb(-b.x, -b.y, -b.z, b.w);
        D3DXQUATERNION q;
        D3DXQuaternionSlerp(&q, &qa, &qb, s.f);
        D3DXMatrixRotationQuaternion(&step, &q);
        D3DXMatrixMultiply(&m, &m, &step);
        changed = true;
    }
    if (m_pPositionKeys && m_dwPositionKeys) {
        const KEY_SPAN s = Span(m_pPositionKeys, m_dwPositionKeys, fTime);
        D3DXVECTOR3 v;
        D3DXVec3Lerp(&v, &m_pPositionKeys[s.lo].vPos, &m_pPositionKeys[s.hi].vPos, s.f);
        D3DXMatrixTranslation(&step, v.x, v.y, v.z);
        changed = true;
    } else {
        // Without position keys the target keeps the translation of its original matrix. This
        // branch does not set changed, so a frame with none of the three key kinds leaves its
        // target untouched.
        D3DXMatrixTranslation(&step, target->m_matOrig._41, target->m_matOrig._42, target->m_matOrig._43);
    }
    D3DXMatrixMultiply(&m, &m, &step);
    if (changed) target->m_matRot = m;
}

// Every element gets the same time, and each of its animation frames is reapplied right away. This
// must happen before DrawModel, which builds the combined matrices from m_matRot. A time above
// 1e15 is taken as 0.
void SKIN_MODEL::SetModelTime(float fTime) {
    for (DRAW_ELEMENT* e = m_pdeHead; e; e = e->m_pdeNext) {
        e->m_fCurTime = fTime > 1e15f ? 0.0f : fTime;
        for (FRAME* f = e->m_pframeAnimHead; f; f = f->m_pframeAnimNext) f->ApplyAnimationKeys(e->m_fCurTime);
    }
}

// Walks depth first from a root. Each frame's combined matrix is its m_matRot, then its parent's
// combined matrix (for a root, the body's world matrix), then its m_matTrans, and its children use
// the result as their parent. It must run before DrawFrames, which only reads m_matCombined.
HRESULT SKIN_MODEL::ComputeCombinedMatrices(FRAME* pframe, const D3DXMATRIX* pmatCur) {
    D3DXMatrixMultiply(&pframe->m_matCombined, &pframe->m_matRot, pmatCur);
    D3DXMatrixMultiply(&pframe->m_matCombined, &pframe->m_matCombined, &pframe->m_matTrans);
    for (FRAME* child = pframe->m_pframeFirstChild; child; child = child->m_pframeSibling)
        ComputeCombinedMatrices(child, &pframe->m_matCombined);
    return S_OK;
}

// Errors from DrawFrames are not passed on: a failure only cuts its own element's tree short, and
// the call still returns S_OK, as it does when no element was loaded.
HRESULT SKIN_MODEL::DrawModel(MODEL_OBJECT* pBody) {
    const MATRIX world = pBody->GetWorldMatrix();
    if (!m_pdeHead) {
        LogPrintf("m_pdeHead がNULL 存在しないオブジェクトを呼ぼうとした -> %s", LOG_QUOTE(m_szFileName).m_szText);
        return S_OK;
    }
    for (DRAW_ELEMENT* e = m_pdeHead; e; e = e->m_pdeNext) {
        if (!e->m_pframeRoot) continue;
        ComputeCombinedMatrices(e->m_pframeRoot, &world);
        DrawFrames(e->m_pframeRoot, pBody);
    }
    // The body's capture count restarts after each draw, so the next DrawModel fills its slots
    // from the first again.
    pBody->m_nCaptured = 0;
    return S_OK;
}

// One world transform, set only when the frame has meshes, serves every container chained from
// m_pmcMesh. Children are drawn after the frame's own meshes. The first failure stops the walk and
// is returned up through every level.
HRESULT SKIN_MODEL::DrawFrames(FRAME* pframe, MODEL_OBJECT* pBody) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    if (pframe->m_pmcMesh) {
        const HRESULT hr = device->SetTransform(D3DTS_WORLD, &pframe->m_matCombined);
        // Recorded before the result is checked, from what the device reports back: one slot per
        // frame with a mesh, in draw order.
        CaptureWorldMatrix(pBody);
        if (FAILED(hr)) {
            LogPrintf("SetTransform -> Error %s", LOG_QUOTE(m_szFileName).m_szText);
            return hr;
        }
    }
    for (MESH_CONTAINER* c = pframe->m_pmcMesh; c; c = c->m_pNext) {
        const HRESULT hr = DrawMeshContainer(c, pBody);
        if (FAILED(hr)) {
            LogPrintf("error -> DrawMeshContainer %s", LOG_QUOTE(m_szFileName).m_szText);
            return hr;
        }
    }
    for (FRAME* child = pframe->m_pframeFirstChild; child; child = child->m_pframeSibling) {
        const HRESULT hr = DrawFrames(child, pBody);
        if (FAILED(hr)) {
            LogPrintf("error -> DrawFrames %s", LOG_QUOTE(m_szFileName).m_szText);
            return hr;
        }
    }
    return S_OK;
}

// Copies the device's current world transform into the body's next slot and advances the count. A
// negative count, a full body, a missing device or a failed read leaves both unchanged.
void SKIN_MODEL::CaptureWorldMatrix(MODEL_OBJECT* pBody) {
    // The body has room for a fixed number; frames past it are drawn but not recorded.
    if (pBody->m_nCaptured < 0 || pBody->m_nCaptured >= MODEL_OBJECT_CAPTURES) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    D3DMATRIX world;
    if (!device || FAILED(device->GetTransform(D3DTS_WORLD, &world))) return;
    std::memcpy(static_cast<void*>(&pBody->m_matCaptured[pBody->m_nCaptured]), &world, sizeof world);
    pBody->m_nCaptured += 1;
}

HRESULT SKIN_MODEL::DrawMeshContainer(MESH_CONTAINER* pmcMesh, MODEL_OBJECT* pBody) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return E_FAIL;
    // Both texture stages start empty, so nothing bound by an earlier draw carries into this one.
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);

    if (pmcMesh->m_pSkinMesh) {
        // A skinned mesh built for another method is rebuilt for the current one before use.
        if (m_nMethod != pmcMesh->m_nMethod) GenerateMesh(pmcMesh);
        if (m_nMethod == 2) {
            // The palette is only written where the model has one and every bone found its frame.
            const DWORD bones = pmcMesh->m_pSkinMesh->GetNumBones();
            if (m_pBoneMatrices && pmcMesh->m_pBoneOffsetMats && pmcMesh->m_pBoneMatrix && bones <= m_maxBones) {
                for (DWORD i = 0; i < bones; ++i) {
                    if (!pmcMesh->m_pBoneMatrix[i]) continue;
                    // Each palette entry is the bone's offset matrix followed by the matrix its
                    // bone pointer refers to; a bone without a pointer keeps whatever entry was
                    // there before.
                    D3DXMatrixMultiply(&m_pBoneMatrices[i], &pmcMesh->m_pBoneOffsetMats[i],
                                       pmcMesh->m_pBoneMatrix[i]);
                }
            }
            D3DXMATRIX identity;
            D3DXMatrixIdentity(&identity);
            // With the palette written, the world transform is set to identity rather than left at
            // the frame's matrix.
            const HRESULT hr = device->SetTransform(D3DTS_WORLD, &identity);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }

    // An unskinned mesh that lacks either buffer, its attribute table or its materials is skipped
    // without an error.
    if (!pmcMesh->m_pVB || !pmcMesh->m_pIB || !pmcMesh->m_pAttrTable || !pmcMesh->m_pMaterials) return S_OK;
    device->SetStreamSource(0, pmcMesh->m_pVB, DRAW_STRIDE);
    device->SetIndices(pmcMesh->m_pIB, 0);
    // At most m_dwSlots groups are drawn: with 5 groups and 3 slots, only groups 0, 1 and 2.
    const DWORD groups = pmcMesh->m_dwGroups < pmcMesh->m_dwSlots ? pmcMesh->m_dwGroups : pmcMesh->m_dwSlots;
    // A mesh wholly out of view draws nothing: its state is still set, its draws are left out.
    D3DMATRIX current;
    const bool outside = pmcMesh->m_bBox && SUCCEEDED(device->GetTransform(D3DTS_WORLD, &current)) &&
                         IsBoxOutsideView(current, pmcMesh->m_vBoxMin, pmcMesh->m_vBoxMax);
    auto draw = [&](DWORD i) {
        if (outside) return;
        const D3DXATTRIBUTERANGE& r = pmcMesh->m_pAttrTable[i];
        // FaceStart counts triangles while the start index counts indices, hence 3 * FaceStart;
        // the faces are read as a triangle list.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, r.VertexStart, r.VertexCount, 3 * r.FaceStart, r.FaceCount);
    };

    // Any alpha below 1, or NaN, takes the blended path. The body's alpha is written into the
    // mesh's own materials through the reference, so it stays there for later draws.
    if (!(pBody->m_fAlpha >= 1.0f)) {
        SetLighting(true);
        SetAlphaBlend(true);
        device->SetVertexShader(MESH_VERTEX_FVF);
        for (DWORD i = 0; i < groups; ++i) {
            D3DMATERIAL8& material = pmcMesh->m_pMaterials[i];
            material.Emissive.a = pBody->m_fAlpha;
            material.Diffuse.a = pBody->m_fAlpha;
            device->SetMaterial(&material);
            device->SetTexture(0, pmcMesh->m_ppTextures[i]);
            draw(i);
            device->SetTexture(0, nullptr);
        }
        SetLighting(false);
    } else if (pBody->m_bEnvMap) {
        SetLighting(true);
        device->SetVertexShader(MESH_VERTEX_FVF);
        for (DWORD i = 0; i < groups; ++i) {
            D3DMATERIAL8& material = pmcMesh->m_pMaterials[i];
            material.Diffuse.a = pBody->m_fAlpha;
            device->SetMaterial(&material);
            g_envMap.Begin();
            draw(i);
            g_envMap.End();
            device->SetTexture(0, nullptr);
        }
        SetLighting(false);
    } else {
        // The shader path reads back the world transform DrawFrames set and passes it with the
        // body's shader choice; the stages are reset after the last group.
        D3DMATRIX world;
        device->GetTransform(D3DTS_WORLD, &world);
        MATRIX matWorld;
        std::memcpy(static_cast<void*>(&matWorld), &world, sizeof world);
        SetupVertexShader(matWorld, pBody->m_nShader);
        for (DWORD i = 0; i < groups; ++i) {
            SetShaderMaterial(pmcMesh->m_ppTextures[i], pmcMesh->m_pMaterials[i]);
            draw(i);
        }
        ResetShaderStages();
    }
    return S_OK;
}
