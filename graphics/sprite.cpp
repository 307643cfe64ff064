/*
 * Builds textured quads in memory and draws them: a single screen sprite, batches of screen
 * sprites, batches of world sprites turned by the camera's lookAt, and a single such world sprite.
 * It also builds rotation matrices that turn an object toward the camera. The Build functions only
 * compute vertices and indices. The Draw functions copy those into the texture's own m_pVB (and,
 * for batches, its m_pIB), replacing what the last draw left there, then set device state and
 * draw. Single-sprite draws read the shared g_pQuadIB, so CreateQuadIndexBuffer must have
 * succeeded on a device before them, and ReleaseQuadIndexBuffer comes after the last.
 */
#include "graphics/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/thread.h"
#include "graphics/buffer.h"
#include "graphics/camera.h"
#include "graphics/device.h"
#include "graphics/render_state.h"

// Quad index buffer shared by every single-sprite draw; null until CreateQuadIndexBuffer succeeds
// and again after ReleaseQuadIndexBuffer.
IDirect3DIndexBuffer8* g_pQuadIB = nullptr;

// texWidth, texHeight: the texture's float size. rect: left, top, right, bottom in texels, or null
// for the whole texture. anchors: whether 0x08 and 0x10 count. nudgeMirror: the world batch's
// mirror, which first moves the right coordinate in by 0.0001.
static SPRITE_QUAD ComputeSpriteQuad(float texWidth, float texHeight, VECTOR2 scale, const float* rect, int flags,
                                     bool anchors, bool nudgeMirror) {
    SPRITE_QUAD q{};
    // A rect gives sizes in texels and texture coordinates one whole texture past the texel
    // fraction: width 256 with left 64 and right 128 gives rw 64, uLeft 1.25 and uRight 1.5.
    if (rect) {
        q.rw = rect[2] - rect[0];
        q.rh = rect[3] - rect[1];
        q.uLeft = (texWidth + rect[0]) / texWidth;
        q.uRight = (texWidth + rect[2]) / texWidth;
        q.vTop = (texHeight + rect[1]) / texHeight;
        q.vBottom = (texHeight + rect[3]) / texHeight;
    } else {
        q.rw = texWidth;
        q.rh = texHeight;
        q.uLeft = 0.0f;
        q.uRight = 1.0f;
        q.vTop = 0.0f;
        q.vBottom = 1.0f;
    }
    // A centred quad straddles the origin: rw 64 at scale 2 runs from -64 to 64. Otherwise the
    // quad starts at 0 and grows by its scale.
    if (flags & SPRITE_CENTER) {
        q.x0 = -scale.x * q.rw / 2;
        q.x1 = scale.x * q.rw / 2;
        q.y0 = -scale.y * q.rh / 2;
        q.y1 = scale.y * q.rh / 2;
    } else {
        q.x0 = 0.0f;
        q.x1 = scale.x * q.rw;
        q.y0 = 0.0f;
        q.y1 = scale.y * q.rh;
        // A right anchor holds the right edge at rw and moves the left edge in: rw 64 at scale 0.5
        // runs from 32 to 64. The bottom anchor does the same in y.
        if (anchors && (flags & SPRITE_ANCHOR_RIGHT)) {
            q.x0 = q.rw * (1.0f - scale.x);
            q.x1 = q.rw;
        }
        if (anchors && (flags & SPRITE_ANCHOR_BOTTOM)) {
            q.y0 = q.rh * (1.0f - scale.y);
            q.y1 = q.rh;
        }
    }
    // Mirroring swaps the texture coordinates, not the corners; the world batch's nudge lands on
    // the coordinate that ends up at the left corners.
    if (flags & SPRITE_MIRROR_X) {
        if (nudgeMirror) q.uRight -= 0.0001f;
        std::swap(q.uLeft, q.uRight);
    }
    if (flags & SPRITE_MIRROR_Y) std::swap(q.vTop, q.vBottom);
    return q;
}

namespace {

// Turns the (a, b) pair of every vertex by angle about the point (ca, cb) of that plane.
void RotatePlane(SCREEN_VERTEX* v, int count, float SCREEN_VERTEX::*a, float SCREEN_VERTEX::*b, float ca,
                 float cb, float angle) {
    // A plane rotation about (ca, cb). The member pointers a and b pick which two coordinates of
    // each vertex turn, so one loop serves all three planes.
    float c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < count; ++i) {
        float da = v[i].*a - ca, db = v[i].*b - cb;
        v[i].*a = ca + da * c - db * s;
        v[i].*b = cb + da * s + db * c;
    }
}

}  // namespace

// The screen rotations about z, x and y (each only when its angle is not zero), then the move
// to the position in x and y.
static void RotateScreenQuad(SCREEN_VERTEX* v, int count, float rw, float rh, VECTOR pivot, VECTOR angles,
                             VECTOR position) {
    // The pivot is a fraction of the quad's size: pivot (0.5, 0.5) on a 64 by 32 quad turns the x,
    // y plane about (32, 16). The other two planes use one centre value, k, for both of their
    // coordinates.
    if (angles.x != 0.0f)
        RotatePlane(v, count, &SCREEN_VERTEX::x, &SCREEN_VERTEX::y, pivot.x * rw, pivot.y * rh, angles.x);
    if (angles.y != 0.0f) {
        float k = 0.5f * rh * pivot.y;
        RotatePlane(v, count, &SCREEN_VERTEX::y, &SCREEN_VERTEX::z, k, k, angles.y);
    }
    if (angles.z != 0.0f) {
        float k = 0.5f * rw * pivot.z;
        RotatePlane(v, count, &SCREEN_VERTEX::z, &SCREEN_VERTEX::x, k, k, angles.z);
    }
    // The position is added only after the turns, so every pivot is measured from the quad's own
    // origin. z is not moved here, since each builder already took it from the position.
    for (int i = 0; i < count; ++i) {
        v[i].x += position.x;
        v[i].y += position.y;
    }
}

// Corners run top-left, top-right, bottom-left, bottom-right, the order g_pQuadIB's first four
// indices draw as a two-triangle strip. The anchors count here, and the mirror is not nudged.
void BuildSpriteVertices(float texWidth, float texHeight, VECTOR position, VECTOR2 scale, VECTOR pivot,
                         VECTOR angles, D3DCOLOR colour, const float* rect, int flags, SCREEN_VERTEX out[4]) {
    SPRITE_QUAD q = ComputeSpriteQuad(texWidth, texHeight, scale, rect, flags, true, false);
    out[0] = {q.x0, q.y0, position.z, 1.0f, colour, q.uLeft, q.vTop};
    out[1] = {q.x1, q.y0, position.z, 1.0f, colour, q.uRight, q.vTop};
    out[2] = {q.x0, q.y1, position.z, 1.0f, colour, q.uLeft, q.vBottom};
    out[3] = {q.x1, q.y1, position.z, 1.0f, colour, q.uRight, q.vBottom};
    RotateScreenQuad(out, 4, q.rw, q.rh, pivot, angles, position);
}

// Batch corners run top-left, bottom-left, top-right, bottom-right to suit
// BuildScreenBatchIndices, and the anchor flags are ignored.
void BuildScreenBatchVertices(float texWidth, float texHeight, const SPRITE& sprite, SCREEN_VERTEX out[4]) {
    const float rect[4] = {sprite.m_fLeft, sprite.m_fTop, sprite.m_fRight, sprite.m_fBottom};
    SPRITE_QUAD q = ComputeSpriteQuad(texWidth, texHeight, sprite.m_vScale, rect, sprite.m_nFlags, false, false);
    const float z = sprite.m_vPos.z;
    out[0] = {q.x0, q.y0, z, 1.0f, sprite.m_color, q.uLeft, q.vTop};
    out[1] = {q.x0, q.y1, z, 1.0f, sprite.m_color, q.uLeft, q.vBottom};
    out[2] = {q.x1, q.y0, z, 1.0f, sprite.m_color, q.uRight, q.vTop};
    out[3] = {q.x1, q.y1, z, 1.0f, sprite.m_color, q.uRight, q.vBottom};
    // A fold copies corner 0, in white, over another corner and flattens the first triangle of the
    // pair. With FOLD_2, only the triangle through bottom-left, top-left and bottom-right still
    // covers anything. With both flags set, both triangles are flattened.
    if (sprite.m_nFlags & SPRITE_FOLD_2) {
        out[2] = out[0];
        out[2].color = 0xffffffff;
    }
    if (sprite.m_nFlags & SPRITE_FOLD_1) {
        out[1] = out[0];
        out[1].color = 0xffffffff;
    }
    RotateScreenQuad(out, 4, q.rw, q.rh, sprite.m_vPivot, sprite.m_vAngle, sprite.m_vPos);
}

void BuildScreenBatchIndices(unsigned int i, WORD out[6]) {
    // Six indices for sprite i of a piece, as triangles (2, 1, 0) and (1, 2, 3) offset by 4i:
    // sprite 3 gives 14, 13, 12, 13, 14, 15. Past i = 16383 the 16-bit values wrap.
    const WORD b = static_cast<WORD>(4 * i);
    const WORD indices[6] = {static_cast<WORD>(b + 2), static_cast<WORD>(b + 1), b,
                             static_cast<WORD>(b + 1), static_cast<WORD>(b + 2), static_cast<WORD>(b + 3)};
    std::memcpy(out, indices, sizeof indices);
}

void BuildWorldBatchIndices(unsigned int i, WORD out[6]) {
    // Triangles (0, 1, 2) and (3, 2, 1) offset by 4i, matching the world batch's corner order:
    // sprite 3 gives 12, 13, 14, 15, 14, 13.
    const WORD b = static_cast<WORD>(4 * i);
    const WORD indices[6] = {b, static_cast<WORD>(b + 1), static_cast<WORD>(b + 2),
                             static_cast<WORD>(b + 3), static_cast<WORD>(b + 2), static_cast<WORD>(b + 1)};
    std::memcpy(out, indices, sizeof indices);
}

void BuildWorldBatchVertices(float texWidth, float texHeight, const SPRITE& sprite, const D3DXMATRIX& lookAt,
                             BILLBOARD_VERTEX out[4]) {
    const float rect[4] = {sprite.m_fLeft, sprite.m_fTop, sprite.m_fRight, sprite.m_fBottom};
    // The anchors are ignored and the mirror is nudged. Each corner takes its v from the edge
    // opposite its y, so y0 gets vBottom.
    SPRITE_QUAD q = ComputeSpriteQuad(texWidth, texHeight, sprite.m_vScale, rect, sprite.m_nFlags, false, true);
    const D3DCOLOR c = sprite.m_color;
    out[0] = {q.x0, q.y0, 0.0f, 0.0f, 1.0f, 0.0f, c, q.uLeft, q.vBottom};
    out[1] = {q.x0, q.y1, 0.0f, 0.0f, 1.0f, 0.0f, c, q.uLeft, q.vTop};
    out[2] = {q.x1, q.y0, 0.0f, 0.0f, 1.0f, 0.0f, c, q.uRight, q.vBottom};
    out[3] = {q.x1, q.y1, 0.0f, 0.0f, 1.0f, 0.0f, c, q.uRight, q.vTop};
    // The folds flatten the first triangle of each pair here too, through the world batch indices.
    if (sprite.m_nFlags & SPRITE_FOLD_2) {
        out[2] = out[0];
        out[2].color = 0xffffffff;
    }
    if (sprite.m_nFlags & SPRITE_FOLD_1) {
        out[1] = out[0];
        out[1].color = 0xffffffff;
    }
    // The corners, laid flat at z 0, are turned by the lookAt matrix scaled by 4 and then
    // transposed, and afterwards moved by the sprite's full position.
    MATRIX m;
    m *= MATRIX(lookAt);
    m.Scale(4.0f, 4.0f, 4.0f);
    m.Transpose();
    for (int k = 0; k < 4; ++k) {
        VECTOR p = m.TransformPoint(VECTOR(out[k].x, out[k].y, 0.0f));
        out[k].x = p.x + sprite.m_vPos.x;
        out[k].y = p.y + sprite.m_vPos.y;
        out[k].z = p.z + sprite.m_vPos.z;
    }
}

// Corner y values are negated before the turn and the position's y is subtracted after it. z
// enters the turn as position.z and gets no offset afterwards: position (10, 5, 2) puts a corner
// turned to p at (p.x + 10, p.y - 5, p.z). The corners keep the strip order of
// BuildSpriteVertices.
void BuildSprite3DVertices(float texWidth, float texHeight, VECTOR position, VECTOR2 scale, D3DCOLOR colour,
                           const float* rect, int flags, const D3DXMATRIX& lookAt, BILLBOARD_VERTEX out[4]) {
    SPRITE_QUAD q = ComputeSpriteQuad(texWidth, texHeight, scale, rect, flags, true, false);
    const float z = position.z;
    out[0] = {q.x0, -q.y0, z, 0.0f, 1.0f, 0.0f, colour, q.uLeft, q.vTop};
    out[1] = {q.x1, -q.y0, z, 0.0f, 1.0f, 0.0f, colour, q.uRight, q.vTop};
    out[2] = {q.x0, -q.y1, z, 0.0f, 1.0f, 0.0f, colour, q.uLeft, q.vBottom};
    out[3] = {q.x1, -q.y1, z, 0.0f, 1.0f, 0.0f, colour, q.uRight, q.vBottom};
    MATRIX m(lookAt);
    m.Transpose();
    for (int k = 0; k < 4; ++k) {
        VECTOR p = m.TransformPoint(VECTOR(out[k].x, out[k].y, out[k].z));
        out[k].x = p.x + position.x;
        out[k].y = p.y - position.y;
        out[k].z = p.z;
    }
}

namespace {

// Makes the texture's vertex buffer anew and fills it; false when either step fails.
bool FillSpriteVertices(TEXTURE* texture, const void* vertices, UINT bytes, DWORD fvf) {
    // Each call puts a newly created buffer of exactly these bytes into the texture's m_pVB, so
    // the texture holds only the latest draw's vertices; FillSpriteIndices does the same with
    // m_pIB.
    if (FAILED(CreateVertexBufferFVF(&texture->m_pVB, bytes, fvf))) return false;
    return SUCCEEDED(FillVertexBuffer(vertices, &texture->m_pVB, bytes));
}

bool FillSpriteIndices(TEXTURE* texture, const WORD* indices, UINT bytes) {
    if (FAILED(CreateIndexBuffer16(&texture->m_pIB, bytes))) return false;
    return SUCCEEDED(FillIndexBuffer(indices, &texture->m_pIB, bytes));
}

// Runs one device step, under the lock when there is one.
template <typename Step>
void Locked(LOCK* lock, Step step) {
    // The lock is entered and left around each step on its own, so DrawSpriteWith holds it once
    // per device call, not across the whole draw.
    if (lock) lock->Enter();
    step();
    if (lock) lock->Leave();
}

void DrawSpriteWith(TEXTURE* texture, VECTOR position, VECTOR2 scale, VECTOR pivot, VECTOR angles, D3DCOLOR colour,
                    const float* rect, int flags, LOCK* lock) {
    // Nothing is drawn, and nothing is reported, for a missing or unloaded texture, a missing
    // device or a failed upload.
    if (!texture || !texture->m_bLoaded) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    SCREEN_VERTEX v[4];
    BuildSpriteVertices(texture->m_fWidth, texture->m_fHeight, position, scale, pivot, angles, colour, rect, flags, v);
    bool filled = false;
    Locked(lock, [&] { filled = FillSpriteVertices(texture, v, sizeof v, SCREEN_VERTEX_FVF); });
    if (!filled) return;
    Locked(lock, [&] { device->SetVertexShader(SCREEN_VERTEX_FVF); });
    Locked(lock, [&] { device->SetStreamSource(0, texture->m_pVB, sizeof(SCREEN_VERTEX)); });
    Locked(lock, [&] { device->SetIndices(g_pQuadIB, 0); });
    Locked(lock, [&] { SetStageModulate(0, STAGE_MODULATE_DIFFUSE); });
    Locked(lock, [&] { device->SetTexture(0, texture->m_pTexture); });
    // Four vertices make two strip triangles, read through g_pQuadIB's first four indices.
    Locked(lock, [&] { device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2); });
    Locked(lock, [&] { device->SetTexture(0, nullptr); });
}

}  // namespace

// The two unnamed floats are accepted and ignored. DrawSpriteLocked does the same, with the lock
// around each device step.
void DrawSprite(TEXTURE* texture, VECTOR position, float, float, VECTOR2 scale, VECTOR pivot, VECTOR angles,
                D3DCOLOR colour, const float* rect, int flags) {
    DrawSpriteWith(texture, position, scale, pivot, angles, colour, rect, flags, nullptr);
}

void DrawSpriteLocked(TEXTURE* texture, VECTOR position, float, float, VECTOR2 scale, VECTOR pivot, VECTOR angles,
                      D3DCOLOR colour, const float* rect, int flags, LOCK* lock) {
    DrawSpriteWith(texture, position, scale, pivot, angles, colour, rect, flags, lock);
}

void DrawSprites2D(TEXTURE* texture, SPRITE* sprites, unsigned int count) {
    if (!texture || !texture->m_bLoaded || !sprites || count == 0) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    // Each piece holds at most SPRITE_BATCH_MAX sprites and reuses the same two arrays: count 5
    // with a maximum of 2 draws pieces of 2, 2 and 1, and the indices restart from 0 in each
    // piece.
    const unsigned int most = std::min(count, SPRITE_BATCH_MAX);
    // If either allocation fails, the loop below never runs and nothing is drawn; the delete[]
    // calls at the end accept the null left behind.
    auto* vertices = new (std::nothrow) SCREEN_VERTEX[4 * most];
    auto* indices = new (std::nothrow) WORD[6 * most];
    // More sprites than 16-bit indices can reach are drawn in pieces, in order.
    for (unsigned int first = 0; vertices && indices && first < count; first += most) {
        const unsigned int n = std::min(most, count - first);
        for (unsigned int i = 0; i < n; ++i) {
            BuildScreenBatchVertices(texture->m_fWidth, texture->m_fHeight, sprites[first + i], &vertices[4 * i]);
            BuildScreenBatchIndices(i, &indices[6 * i]);
        }
        // A failed upload ends the draw, so the later pieces are not drawn.
        if (!FillSpriteVertices(texture, vertices, 4 * n * sizeof(SCREEN_VERTEX), SCREEN_VERTEX_FVF) ||
            !FillSpriteIndices(texture, indices, 6 * n * sizeof(WORD)))
            break;
        device->SetVertexShader(SCREEN_VERTEX_FVF);
        device->SetStreamSource(0, texture->m_pVB, sizeof(SCREEN_VERTEX));
        device->SetIndices(texture->m_pIB, 0);
        SetStageModulate(0, STAGE_MODULATE_DIFFUSE);
        device->SetTexture(0, texture->m_pTexture);
        // A triangle list of 4 vertices and 2 triangles for each sprite in the piece.
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * n, 0, 2 * n);
        device->SetTexture(0, nullptr);
    }
    delete[] vertices;
    delete[] indices;
}

void DrawSprites3DFacing(TEXTURE* texture, SPRITE* sprites, unsigned int count, const D3DXMATRIX& lookAt) {
    if (!texture || !texture->m_bLoaded || !sprites || count == 0) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    const unsigned int most = std::min(count, SPRITE_BATCH_MAX);
    auto* vertices = new (std::nothrow) BILLBOARD_VERTEX[4 * most];
    auto* indices = new (std::nothrow) WORD[6 * most];
    // An allocation failure returns before any render state is changed.
    if (!vertices || !indices) {
        delete[] vertices;
        delete[] indices;
        return;
    }
    SetZEnable(true);
    // Off here and on again below before any draw, as the game had it: every batch draws culled.
    // The quads face the camera's lookAt, not always the view: under the automatic camera, whose
    // view is its own, those turned away from the view are culled and not drawn.
    SetCulling(false);
    // Depth is tested but not written, so sprites never block one another through the depth
    // buffer. It is set again for each piece and turned back on at the end.
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    for (unsigned int first = 0; first < count; first += most) {
        const unsigned int n = std::min(most, count - first);
        for (unsigned int i = 0; i < n; ++i) {
            BuildWorldBatchVertices(texture->m_fWidth, texture->m_fHeight, sprites[first + i], lookAt,
                                    &vertices[4 * i]);
            BuildWorldBatchIndices(i, &indices[6 * i]);
        }
        SetCulling(true);
        if (!FillSpriteVertices(texture, vertices, 4 * n * sizeof(BILLBOARD_VERTEX), BILLBOARD_VERTEX_FVF) ||
            !FillSpriteIndices(texture, indices, 6 * n * sizeof(WORD)))
            break;
        device->SetVertexShader(BILLBOARD_VERTEX_FVF);
        device->SetStreamSource(0, texture->m_pVB, sizeof(BILLBOARD_VERTEX));
        device->SetIndices(texture->m_pIB, 0);
        SetStageModulate(0, STAGE_MODULATE_DIFFUSE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        device->SetTexture(0, texture->m_pTexture);
        MATRIX identity;
        device->SetTransform(D3DTS_WORLD, &identity);
        device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4 * n, 0, 2 * n);
        device->SetTexture(0, nullptr);
    }
    // Left as the draw promises, whatever happened to the buffers.
    SetCulling(true);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    delete[] vertices;
    delete[] indices;
}

void DrawSprite3DFacing(TEXTURE* texture, VECTOR position, VECTOR2 scale, D3DCOLOR colour, const float* rect,
                        int flags, const D3DXMATRIX& lookAt) {
    // Unlike the batches, this draw uses g_pQuadIB as a strip and SetStageTextureTimesDiffuse. It
    // also leaves the device's world transform set to lookAt itself, applied on top of the
    // transposed lookAt already in the vertices.
    if (!texture || !texture->m_bLoaded) return;
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return;
    BILLBOARD_VERTEX v[4];
    BuildSprite3DVertices(texture->m_fWidth, texture->m_fHeight, position, scale, colour, rect, flags, lookAt, v);
    if (!FillSpriteVertices(texture, v, sizeof v, BILLBOARD_VERTEX_FVF)) return;
    device->SetVertexShader(BILLBOARD_VERTEX_FVF);
    device->SetStreamSource(0, texture->m_pVB, sizeof(BILLBOARD_VERTEX));
    device->SetIndices(g_pQuadIB, 0);
    SetStageTextureTimesDiffuse();
    device->SetTexture(0, texture->m_pTexture);
    device->SetTransform(D3DTS_WORLD, &lookAt);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 4, 0, 2);
    device->SetTexture(0, nullptr);
}

void DrawSprites3D(TEXTURE* texture, SPRITE* sprites, unsigned int count) {
    // Both camera-facing wrappers pass the current camera's m_matLookAt.
    DrawSprites3DFacing(texture, sprites, count, GetCamera()->m_matLookAt);
}

void DrawSprite3D(TEXTURE* texture, VECTOR position, VECTOR2 scale, D3DCOLOR colour, const float* rect, int flags) {
    DrawSprite3DFacing(texture, position, scale, colour, rect, flags, GetCamera()->m_matLookAt);
}

namespace {

// n / d for the angle's arctangent; 0 / 0 (the object at the camera) counts as 0, not NaN.
float Ratio(float n, float d) { return (n == 0.0f && d == 0.0f) ? 0.0f : n / d; }

// The object's position minus the camera's position.
VECTOR OffsetFromCamera(MODEL_OBJECT* object) {
    VECTOR camera;
    GetCameraPosition(&camera);
    return object->m_vPos - camera;
}

// The rotation replaces all but the translation row, whose last element becomes 1.
void KeepTranslation(const D3DXMATRIX& rotation, MATRIX* out) {
    const float x = out->_41, y = out->_42, z = out->_43;
    static_cast<D3DXMATRIX&>(*out) = rotation;
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    out->_44 = 1.0f;
}

}  // namespace

// Rotation about z from the offset's angle in the x, y plane, with the sign of x choosing between
// the two branches that atan alone cannot tell apart. d (1, 0, 0) gives -1.57 and d (-1, 0, 0)
// gives 1.57. d (0, 1, 0) gives atan of infinity, about 1.5708, so an angle near 0. The
// translation row is kept.
void BillboardMatrixZFrom(VECTOR d, MATRIX* out) {
    const float t = std::atan(Ratio(d.y, d.x));
    const float a = d.x > 0.0f ? -t - 1.57f : 1.57f - t;
    D3DXMATRIX r;
    D3DXMatrixRotationZ(&r, a);
    KeepTranslation(r, out);
}

// The same rule turned about y: the angle comes from y over z, but the branch is still chosen by
// the sign of x. d (1, 0, 1) gives -1.57.
void BillboardMatrixYFrom(VECTOR d, MATRIX* out) {
    const float t = std::atan(Ratio(d.y, d.z));
    const float a = d.x > 0.0f ? -t - 1.57f : 1.57f - t;
    D3DXMATRIX r;
    D3DXMatrixRotationY(&r, a);
    KeepTranslation(r, out);
}

// Starts from the world matrix and turns it about y by b, then replaces the translation row with
// (sin b, 0, cos b, 1), so the world position is not kept. d (1, 0, 0) gives t 0, b 1.57 and a row
// of about (1, 0, 0.0008).
void BillboardWorldMatrixFrom(VECTOR d, const MATRIX& world, MATRIX* out) {
    *out = world;
    const float t = std::atan(Ratio(d.z, d.x));
    const float b = d.x > 0.0f ? 1.57f - t : -t - 1.57f;
    out->RotateY(b);
    out->_41 = std::sin(b);
    out->_42 = 0.0f;
    out->_43 = std::cos(b);
    out->_44 = 1.0f;
}

// The three wrappers do nothing when either pointer is null.
void BillboardMatrixZ(MODEL_OBJECT* object, MATRIX* out) {
    if (object && out) BillboardMatrixZFrom(OffsetFromCamera(object), out);
}

void BillboardMatrixY(MODEL_OBJECT* object, MATRIX* out) {
    if (object && out) BillboardMatrixYFrom(OffsetFromCamera(object), out);
}

void BillboardWorldMatrix(MODEL_OBJECT* object, MATRIX* out) {
    if (object && out) BillboardWorldMatrixFrom(OffsetFromCamera(object), object->GetWorldMatrix(), out);
}

// Draws straight from the vertices on the stack, with no buffer, stretching the whole texture over
// the rectangle at depth 0; it returns true even when there is no device.
bool TEXTURE::DrawScreenQuad(float left, float top, float right, float bottom, D3DCOLOR colour) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    if (!device) return true;
    const SCREEN_VERTEX v[4] = {{left, top, 0.0f, 1.0f, colour, 0.0f, 0.0f},
                                {right, top, 0.0f, 1.0f, colour, 1.0f, 0.0f},
                                {left, bottom, 0.0f, 1.0f, colour, 0.0f, 1.0f},
                                {right, bottom, 0.0f, 1.0f, colour, 1.0f, 1.0f}};
    device->SetTexture(0, m_pTexture);
    device->SetVertexShader(SCREEN_VERTEX_FVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(SCREEN_VERTEX));
    return true;
}

// The strip draws read indices 0, 1, 2 and 3, which make triangles (0, 1, 2) and (1, 2, 3).
// Without a device, nothing is created.
void CreateQuadIndexBuffer() {
    if (!GetGraphicsDevice()) return;
    const WORD indices[6] = {0, 1, 2, 3, 2, 0};
    if (SUCCEEDED(CreateIndexBuffer16(&g_pQuadIB, sizeof indices))) FillIndexBuffer(indices, &g_pQuadIB, sizeof indices);
}

void ReleaseQuadIndexBuffer() {
    // Nulling the pointer makes a second release harmless and lets CreateQuadIndexBuffer run
    // again.
    if (g_pQuadIB) {
        g_pQuadIB->Release();
        g_pQuadIB = nullptr;
    }
}
