/*
 * Builds small meshes on the CPU, turns them into a vertex and an index buffer of their own, and
 * draws them as one indexed triangle list. Each generator fills the arrays Alloc makes, then calls
 * Finish, which sums face normals into the vertices, copies vertices and indices into the device
 * buffers and frees the arrays. After a build only m_pVB, m_pIB, the two counts and the tag
 * remain. Generators that take a count refuse sizes 16-bit indices cannot address. Release frees
 * buffers and any leftover arrays, and Draw needs a shape Upload has filled.
 */
#include "graphics/shape.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "graphics/device.h"
#include "graphics/ground_heights.h"

namespace {

// Angles in units of 4096 to the turn.
constexpr float ANGLE_TO_RADIAN = 0.00153398f;

}  // namespace

// Starts with null buffers and arrays and zero counts, so Release or FreeArrays on a shape never
// built frees nothing.
SHAPE::SHAPE()
    : m_pVB(nullptr),
      m_pIB(nullptr),
      m_pVertices(nullptr),
      m_pIndices(nullptr),
      m_dwTriangles(0),
      m_dwVertices(0),
      m_nTag(0),
      m_pFaceNormalX(nullptr),
      m_pFaceNormalY(nullptr),
      m_pFaceNormalZ(nullptr) {}

// Sizes the CPU arrays for one build: nVertices vertices, three 16-bit indices per triangle, and
// one entry per triangle in each of the three face normal arrays. It always returns true; a failed
// array new throws instead of returning null.
bool SHAPE::Alloc(unsigned nVertices, unsigned nTriangles) {
    // Arrays left by an unfinished build are replaced, not written past.
    FreeArrays();
    m_dwVertices = nVertices;
    m_dwTriangles = nTriangles;
    m_pVertices = new MESH_VERTEX[nVertices];
    m_pIndices = new WORD[static_cast<size_t>(nTriangles) * 3];
    m_pFaceNormalX = new float[nTriangles];
    m_pFaceNormalY = new float[nTriangles];
    m_pFaceNormalZ = new float[nTriangles];
    // Vertices start at zero because ComputeNormals adds into their normals and most generators
    // set only positions. The face normal arrays stay unset, as ComputeNormals writes every entry
    // before reading it.
    std::memset(m_pVertices, 0, sizeof(MESH_VERTEX) * nVertices);
    std::memset(m_pIndices, 0, sizeof(WORD) * 3 * static_cast<size_t>(nTriangles));
    return true;
}

// A face normal is the cross product of the edges p0→p1 and p0→p2, not normalised, so a larger
// triangle weighs more in a vertex's sum and the side it points to follows the winding. For
// p0=(0,0,0), p1=(1,0,0), p2=(0,1,0) it is (0,0,1). The summed vertex normals are left
// unnormalised too.
bool SHAPE::ComputeNormals() {
    for (DWORD t = 0; t < m_dwTriangles; ++t) {
        const MESH_VERTEX& p0 = m_pVertices[m_pIndices[t * 3]];
        const MESH_VERTEX& p1 = m_pVertices[m_pIndices[t * 3 + 1]];
        const MESH_VERTEX& p2 = m_pVertices[m_pIndices[t * 3 + 2]];
        float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
        float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
        m_pFaceNormalX[t] = e1y * e2z - e1z * e2y;
        m_pFaceNormalY[t] = e1z * e2x - e1x * e2z;
        m_pFaceNormalZ[t] = e1x * e2y - e1y * e2x;
    }
    // Each vertex gains the normal of every triangle it is in, once per triangle, in triangle
    // order: the same sums as a search of all triangles for each vertex, in linear time.
    for (DWORD t = 0; t < m_dwTriangles; ++t) {
        const WORD* tri = &m_pIndices[t * 3];
        for (int k = 0; k < 3; ++k) {
            WORD v = tri[k];
            // A corner index repeated within one triangle adds that triangle only once, and an
            // index at or past m_dwVertices is skipped rather than written.
            if ((k > 0 && tri[0] == v) || (k > 1 && tri[1] == v) || v >= m_dwVertices) continue;
            m_pVertices[v].nx += m_pFaceNormalX[t];
            m_pVertices[v].ny += m_pFaceNormalY[t];
            m_pVertices[v].nz += m_pFaceNormalZ[t];
        }
    }
    return true;
}

// Vertex bytes are count × sizeof(MESH_VERTEX), and 6 per triangle is three indices of two bytes
// each. The helpers' results are not checked, so it always returns true.
bool SHAPE::Upload() {
    CreateVertexBufferFVF(&m_pVB, m_dwVertices * sizeof(MESH_VERTEX), MESH_VERTEX_FVF);
    FillVertexBuffer(m_pVertices, &m_pVB, m_dwVertices * sizeof(MESH_VERTEX));
    CreateIndexBuffer16(&m_pIB, m_dwTriangles * 6);
    FillIndexBuffer(m_pIndices, &m_pIB, m_dwTriangles * 6);
    return true;
}

// Writes only what it frees: a cell's thousands of unbuilt shapes stay untouched memory.
bool SHAPE::FreeArrays() {
    // One generic lambda frees any of the five arrays and nulls it, so a second call or a later
    // Alloc never frees the same array twice.
    auto drop = [](auto*& array) {
        if (!array) return;
        delete[] array;
        array = nullptr;
    };
    drop(m_pVertices);
    drop(m_pIndices);
    drop(m_pFaceNormalX);
    drop(m_pFaceNormalY);
    drop(m_pFaceNormalZ);
    return true;
}

// Frees the device buffers first, then any arrays an unfinished build left; the counts and tag
// keep their values.
bool SHAPE::Release() {
    if (m_pVB) {
        m_pVB->Release();
        m_pVB = nullptr;
    }
    if (m_pIB) {
        m_pIB->Release();
        m_pIB = nullptr;
    }
    FreeArrays();
    return true;
}

// Uses the fixed-function vertex format, one stream of MESH_VERTEX and the shape's own indices,
// from index 0 with base vertex 0.
bool SHAPE::Draw() {
    IDirect3DDevice8* device = GetGraphicsDevice();
    device->SetVertexShader(MESH_VERTEX_FVF);
    device->SetStreamSource(0, m_pVB, sizeof(MESH_VERTEX));
    device->SetIndices(m_pIB, 0);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_dwVertices, 0, m_dwTriangles);
    return true;
}

// Order matters: normals need the arrays, Upload copies the arrays with those normals, and only
// then are the arrays freed, after which MakeDoubleSided has nothing left to double.
bool SHAPE::Finish() {
    ComputeNormals();
    Upload();
    FreeArrays();
    return true;
}

// Shared by every box generator: eight corners in MakeBox's order and twelve triangles, two per
// face, from the fixed index table.
bool SHAPE::MakeBoxFrom(const float (*pPositions)[3]) {
    static const WORD INDICES[36] = {0, 1, 2, 0, 2, 3, 6, 5, 4, 7, 6, 4, 4, 5, 0, 5, 1, 0,
                                     2, 6, 7, 3, 2, 7, 1, 5, 6, 1, 6, 2, 7, 4, 0, 3, 7, 0};
    Alloc(8, 12);
    for (int i = 0; i < 8; ++i) {
        m_pVertices[i].x = pPositions[i][0];
        m_pVertices[i].y = pPositions[i][1];
        m_pVertices[i].z = pPositions[i][2];
    }
    std::memcpy(m_pIndices, INDICES, sizeof INDICES);
    return Finish();
}

// Sets the tag, which MakeBox leaves alone, then builds a cube of side 2 × fHalf centred on the
// origin; fHalf = 1 gives corners from (-1,-1,-1) to (1,1,1).
bool SHAPE::MakeCube(float fHalf, int nTag) {
    m_nTag = nTag;
    return MakeBox(VECTOR(-fHalf, -fHalf, -fHalf), VECTOR(fHalf, fHalf, fHalf));
}

bool SHAPE::MakeBox(VECTOR vMin, VECTOR vMax) {
    float x0 = vMin.x, y0 = vMin.y, z0 = vMin.z, x1 = vMax.x, y1 = vMax.y, z1 = vMax.z;
    // Corners 0-3 lie on the z0 face and 4-7 on the z1 face, each going top-left, top-right,
    // bottom-right, bottom-left in x and y; MakeBoxFromCorners expects the same order.
    const float positions[8][3] = {{x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, {x0, y0, z0},
                                   {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}};
    return MakeBoxFrom(positions);
}

// pCorners must hold eight points in MakeBox's corner order; only their positions are copied.
bool SHAPE::MakeBoxFromCorners(const VECTOR* pCorners) {
    float positions[8][3];
    for (int i = 0; i < 8; ++i) {
        positions[i][0] = pCorners[i].x;
        positions[i][1] = pCorners[i].y;
        positions[i][2] = pCorners[i].z;
    }
    return MakeBoxFrom(positions);
}

// Release runs first, so buffers from an earlier build are freed before new ones are made. Only
// the positions of v0-v2 are kept; their normals come from the face normal and other fields stay
// zero.
bool SHAPE::MakeTriangle(MESH_VERTEX v0, MESH_VERTEX v1, MESH_VERTEX v2) {
    Release();
    Alloc(3, 1);
    const MESH_VERTEX* corners[3] = {&v0, &v1, &v2};
    for (int i = 0; i < 3; ++i) {
        m_pVertices[i].x = corners[i]->x;
        m_pVertices[i].y = corners[i]->y;
        m_pVertices[i].z = corners[i]->z;
    }
    m_pIndices[0] = 0;
    m_pIndices[1] = 1;
    m_pIndices[2] = 2;
    return Finish();
}

// A triangle in the z = 0 plane with its apex at (0, fSize, 0) and base corners at (fSize, 0, 0)
// and (-fSize, 0, 0); every other field stays zero from Alloc.
bool SHAPE::MakeUprightTriangle(float fSize) {
    Release();
    Alloc(3, 1);
    m_pVertices[0].y = fSize;
    m_pVertices[1].x = fSize;
    m_pVertices[2].x = -fSize;
    m_pIndices[0] = 0;
    m_pIndices[1] = 1;
    m_pIndices[2] = 2;
    return Finish();
}

bool SHAPE::MakeSphere(VECTOR vCentre, float fRadius, int nRings, int nTag) {
    // 2 + 2n(n + 1) vertices: more than 180 rings would overflow 16-bit indices.
    if (nRings < 1 || 2u + 2u * static_cast<unsigned>(nRings) * (static_cast<unsigned>(nRings) + 1) > SHAPE_MAX_VERTICES)
        return false;
    m_nTag = nTag;
    // n rings between the poles, each of m = 2n + 2 points, so the longitude step equals the
    // latitude step; vertex 0 is the top pole and vertex 1 the bottom pole.
    int n = nRings, m = 2 * n + 2;
    Alloc(static_cast<unsigned>(2 + n * m), static_cast<unsigned>(2 * m * n));
    m_pVertices[0].x = vCentre.x;
    m_pVertices[0].y = vCentre.y + fRadius;
    m_pVertices[0].z = vCentre.z;
    m_pVertices[1].x = vCentre.x;
    m_pVertices[1].y = vCentre.y - fRadius;
    m_pVertices[1].z = vCentre.z;
    for (int i = 0; i < n; ++i) {
        // With 4096 units to the turn, 1024 is a quarter turn, so ring i sits at 90° −
        // 180°(i+1)/(n+1). For n = 1 the one ring is the equator; for n = 2 the rings are at 30°
        // and −30°.
        float latitude = (1024.0f - 2048.0f * static_cast<float>(i + 1) / static_cast<float>(n + 1)) * ANGLE_TO_RADIAN;
        float y = fRadius * std::sin(latitude);
        float ring = std::sqrt(std::fmax(fRadius * fRadius - y * y, 0.0f));
        for (int j = 0; j < m; ++j) {
            // Longitude steps by 180°/(n+1) from 90°; for n = 1, m = 4 points at 90°, 180°, 270°
            // and 360°.
            float longitude = (1024.0f + 2048.0f * static_cast<float>(j) / static_cast<float>(n + 1)) * ANGLE_TO_RADIAN;
            MESH_VERTEX& v = m_pVertices[2 + i * m + j];
            v.x = vCentre.x + ring * std::sin(longitude);
            v.y = vCentre.y + y;
            v.z = vCentre.z + ring * std::cos(longitude);
        }
    }
    auto R = [m](int i, int j) { return static_cast<WORD>(2 + i * m + j); };
    WORD* p = m_pIndices;
    // Top cap: m triangles fanning from the top pole to ring 0, wrapping from the last point back
    // to the first.
    for (int j = 0; j < m; ++j) {
        *p++ = 0;
        *p++ = R(0, j);
        *p++ = R(0, (j + 1) % m);
    }
    // Bottom cap on ring n − 1, with the pole placed second, which reverses the corner order used
    // at the top cap.
    for (int j = 0; j < m; ++j) {
        *p++ = R(n - 1, j);
        *p++ = 1;
        *p++ = R(n - 1, (j + 1) % m);
    }
    // Each of the n − 1 bands between neighbouring rings adds two triangles per point, giving 2m +
    // 2m(n − 1) = 2mn triangles, as Alloc sized.
    for (int i = 0; i < n - 1; ++i) {
        for (int j = 0; j < m; ++j) {
            int jn = (j + 1) % m;
            *p++ = R(i, j);
            *p++ = R(i + 1, j);
            *p++ = R(i + 1, jn);
            *p++ = R(i, j);
            *p++ = R(i + 1, jn);
            *p++ = R(i, jn);
        }
    }
    return Finish();
}

// A flat grid in the z = 0 plane with k = nDivisions + 2 vertices per side and 2(k − 1)²
// triangles, laid out row by row from the top.
bool SHAPE::MakeGrid(float fHalf, int nDivisions, int nTag) {
    // (d + 2)^2 vertices: more than 254 divisions would overflow 16-bit indices.
    if (nDivisions < 0 || static_cast<unsigned>(nDivisions + 2) * static_cast<unsigned>(nDivisions + 2) > SHAPE_MAX_VERTICES)
        return false;
    m_nTag = nTag;
    int k = nDivisions + 2;
    Alloc(static_cast<unsigned>(k * k), static_cast<unsigned>(2 * (nDivisions + 1) * (nDivisions + 1)));
    // The width is divided by k, not k − 1, so the last row and column stop one step short of
    // +fHalf: fHalf = 1 and nDivisions = 0 give k = 2, step 1 and x in {−1, 0}.
    float step = 2.0f * fHalf / static_cast<float>(k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            MESH_VERTEX& v = m_pVertices[i * k + j];
            v.x = -fHalf + static_cast<float>(j) * step;
            v.y = fHalf - static_cast<float>(i) * step;
            v.z = 0.0f;
        }
    WORD* p = m_pIndices;
    for (int i = 0; i <= nDivisions; ++i)
        for (int j = 0; j <= nDivisions; ++j) {
            // b is the top-left vertex of a cell, which is split into (b, b+1, b+k+1) and (b,
            // b+k+1, b+k).
            WORD b = static_cast<WORD>(i * k + j);
            *p++ = b;
            *p++ = static_cast<WORD>(b + 1);
            *p++ = static_cast<WORD>(b + k + 1);
            *p++ = b;
            *p++ = static_cast<WORD>(b + k + 1);
            *p++ = static_cast<WORD>(b + k);
        }
    return Finish();
}

bool SHAPE::MakeOctahedron(float fRadius, int nTag) {
    static const WORD INDICES[24] = {4, 0, 3, 4, 2, 0, 1, 3, 4, 1, 4, 2, 5, 3, 0, 0, 2, 5, 5, 2, 1, 3, 5, 1};
    m_nTag = nTag;
    Alloc(6, 8);
    const float r = fRadius;
    const float positions[6][3] = {{0, r, 0}, {0, -r, 0}, {r, 0, 0}, {-r, 0, 0}, {0, 0, r}, {0, 0, -r}};
    for (int i = 0; i < 6; ++i) {
        m_pVertices[i].x = positions[i][0];
        m_pVertices[i].y = positions[i][1];
        m_pVertices[i].z = positions[i][2];
    }
    std::memcpy(m_pIndices, INDICES, sizeof INDICES);
    return Finish();
}

bool SHAPE::MakeHeightGrid(float fCell, int nCount, int nTag) {
    // A grid larger than the height table would read past it.
    if (nCount < 1 || nCount > GROUND_CELLS) return false;
    m_nTag = nTag;
    int k = nCount;
    // half is 20 × fCell, and as in MakeGrid the last row and column stop one step short of +half.
    float half = fCell * 40.0f / 2.0f;
    Alloc(static_cast<unsigned>(k * k), static_cast<unsigned>(2 * (k - 1) * (k - 1)));
    float step = 2.0f * half / static_cast<float>(k);
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) {
            MESH_VERTEX& v = m_pVertices[i * k + j];
            v.x = -half + static_cast<float>(j) * step;
            v.y = half - static_cast<float>(i) * step;
            // Row i, column j reads GROUND_HEIGHTS[i][j], inside the table because nCount was
            // checked against GROUND_CELLS; nCount = 1 gives one vertex and no triangles.
            v.z = -GROUND_HEIGHTS[i][j];
        }
    WORD* p = m_pIndices;
    for (int i = 0; i <= k - 2; ++i)
        for (int j = 0; j <= k - 2; ++j) {
            WORD b = static_cast<WORD>(i * k + j);
            *p++ = b;
            *p++ = static_cast<WORD>(b + 1);
            *p++ = static_cast<WORD>(b + k + 1);
            *p++ = b;
            *p++ = static_cast<WORD>(b + k + 1);
            *p++ = static_cast<WORD>(b + k);
        }
    return Finish();
}

// Appends a reversed copy of every triangle. It acts only while the arrays exist, between Alloc
// and Finish; every generator here frees them in Finish, so after one it returns true with nothing
// changed.
bool SHAPE::MakeDoubleSided() {
    // Only a shape being built has arrays to double.
    if (!m_pIndices || !m_pFaceNormalX) return true;
    DWORD count = m_dwTriangles;
    WORD* indices = new WORD[static_cast<size_t>(count) * 6];
    std::memcpy(indices, m_pIndices, sizeof(WORD) * 3 * static_cast<size_t>(count));
    for (DWORD t = 0; t < count; ++t) {
        // Triangle count + t is triangle t with its first and last corners swapped, which flips
        // its winding and so its face normal.
        indices[(count + t) * 3] = m_pIndices[t * 3 + 2];
        indices[(count + t) * 3 + 1] = m_pIndices[t * 3 + 1];
        indices[(count + t) * 3 + 2] = m_pIndices[t * 3];
    }
    delete[] m_pIndices;
    m_pIndices = indices;
    // The face normals follow the triangle count so ComputeNormals stays inside them.
    for (float** normals : {&m_pFaceNormalX, &m_pFaceNormalY, &m_pFaceNormalZ}) {
        float* grown = new float[static_cast<size_t>(count) * 2];
        std::memcpy(grown, *normals, sizeof(float) * count);
        std::memset(grown + count, 0, sizeof(float) * count);
        delete[] *normals;
        *normals = grown;
    }
    m_dwTriangles = count * 2;
    return true;
}

// Ignores its argument and always reports success.
bool SHAPE::Nop(int) { return true; }
