// Vectors, row-vector matrices and the solid shapes the models and stages are built from.
#include <cmath>

#include "tools/datagen.h"

namespace datagen {

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero-length vector gives +y instead of dividing by zero, so degenerate normals come out
// pointing up.
Vec3 Normalize(Vec3 a) {
    const float l = std::sqrt(Dot(a, a));
    return l > 0 ? a * (1.0f / l) : Vec3{0, 1, 0};
}

// Entry (i, j) is row i of a times column j of b; with row vectors p * (a * b) applies a first,
// then b.
Mat4 operator*(const Mat4& a, const Mat4& b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    return r;
}

Mat4 Translation(Vec3 t) {
    Mat4 r;
    r(3, 0) = t.x;
    r(3, 1) = t.y;
    r(3, 2) = t.z;
    return r;
}

// The same sense as the game's rotations: a positive angle about y turns +z towards +x.
Mat4 RotationX(float a) {
    // Traced with p' = p * M at a quarter turn, this sends +y to +z; RotationZ below sends +x to
    // +y.
    Mat4 r;
    r(1, 1) = std::cos(a);
    r(1, 2) = std::sin(a);
    r(2, 1) = -std::sin(a);
    r(2, 2) = std::cos(a);
    return r;
}
Mat4 RotationY(float a) {
    Mat4 r;
    r(0, 0) = std::cos(a);
    r(0, 2) = -std::sin(a);
    r(2, 0) = std::sin(a);
    r(2, 2) = std::cos(a);
    return r;
}
Mat4 RotationZ(float a) {
    Mat4 r;
    r(0, 0) = std::cos(a);
    r(0, 1) = std::sin(a);
    r(1, 0) = -std::sin(a);
    r(1, 1) = std::cos(a);
    return r;
}
Mat4 Scaling(Vec3 s) {
    Mat4 r;
    r(0, 0) = s.x;
    r(1, 1) = s.y;
    r(2, 2) = s.z;
    return r;
}

// Rows are the images of +x, +y and +z, so row 1 set to d sends +y onto d. Example: d = +y gives
// side +x and back +z, the identity; d = +z falls back to d x +x and gives side +y, back +x.
Mat4 AlignY(Vec3 d) {
    d = Normalize(d);
    Vec3 side = Cross(d, Vec3{0, 0, 1});
    if (Dot(side, side) < 1e-6f) side = Cross(d, Vec3{1, 0, 0});
    side = Normalize(side);
    const Vec3 back = Normalize(Cross(side, d));  // side, d, back: a rotation, not a mirror
    Mat4 r;
    r(0, 0) = side.x, r(0, 1) = side.y, r(0, 2) = side.z;
    r(1, 0) = d.x, r(1, 1) = d.y, r(1, 2) = d.z;
    r(2, 0) = back.x, r(2, 1) = back.y, r(2, 2) = back.z;
    return r;
}

// Transposes the 3 x 3 part and sets the fourth row to minus the old translation times that
// transpose; example: a pure translation by (2, 0, 0) inverts to one by (-2, 0, 0).
Mat4 RigidInverse(const Mat4& a) {
    Mat4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r(i, j) = a(j, i);
    for (int j = 0; j < 3; ++j) r(3, j) = -(a(3, 0) * r(0, j) + a(3, 1) * r(1, j) + a(3, 2) * r(2, j));
    return r;
}

Vec3 TransformPoint(const Mat4& a, Vec3 p) {
    return {p.x * a(0, 0) + p.y * a(1, 0) + p.z * a(2, 0) + a(3, 0),
            p.x * a(0, 1) + p.y * a(1, 1) + p.z * a(2, 1) + a(3, 1),
            p.x * a(0, 2) + p.y * a(1, 2) + p.z * a(2, 2) + a(3, 2)};
}
// Drops the translation row and renormalises, so a uniform scale does not change the normal's
// length.
Vec3 TransformNormal(const Mat4& a, Vec3 n) {
    return Normalize({n.x * a(0, 0) + n.y * a(1, 0) + n.z * a(2, 0), n.x * a(0, 1) + n.y * a(1, 1) + n.z * a(2, 1),
                      n.x * a(0, 2) + n.y * a(1, 2) + n.z * a(2, 2)});
}

// Each triangle gets three new vertices, none shared; base is 16-bit, so indices wrap once the
// mesh passes 65535 vertices.
void Mesh::AddTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, uint32_t material) {
    const uint16_t base = uint16_t(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    faces.push_back({base, uint16_t(base + 1), uint16_t(base + 2)});
    faceMaterials.push_back(material);
}

// Split along the a to c diagonal into (a, b, c) and (a, c, d), both keeping the quad's winding;
// two faces and two material entries.
void Mesh::AddQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d,
                   uint32_t material) {
    const uint16_t base = uint16_t(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    vertices.push_back(d);
    faces.push_back({base, uint16_t(base + 1), uint16_t(base + 2)});
    faces.push_back({base, uint16_t(base + 2), uint16_t(base + 3)});
    faceMaterials.push_back(material);
    faceMaterials.push_back(material);
}

// Indices shift by this mesh's vertex count before the append; other's material list is not
// copied, so its faceMaterials must already be valid here.
void Mesh::Append(const Mesh& other, const Mat4& transform) {
    const uint16_t base = uint16_t(vertices.size());
    for (const MeshVertex& v : other.vertices)
        vertices.push_back({TransformPoint(transform, v.pos), TransformNormal(transform, v.normal), v.u, v.v});
    for (const auto& f : other.faces)
        faces.push_back({uint16_t(f[0] + base), uint16_t(f[1] + base), uint16_t(f[2] + base)});
    faceMaterials.insert(faceMaterials.end(), other.faceMaterials.begin(), other.faceMaterials.end());
}

namespace {

MeshVertex V(Vec3 p, Vec3 n, float u, float v) { return {p, n, u, v}; }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

// Six quads with flat per-face normals, 24 vertices and 12 faces; each face maps the whole uv
// rectangle.
void AddBox(Mesh& mesh, Vec3 lo, Vec3 hi, UvRect uv, uint32_t material) {
    const float u0 = uv.u0, u1 = uv.u1, v0 = uv.v0, v1 = uv.v1;
    // Each face listed clockwise seen from outside, top of the face first.
    const Vec3 n[6] = {{0, 1, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}};
    mesh.AddQuad(V({lo.x, hi.y, lo.z}, n[0], u0, v1), V({lo.x, hi.y, hi.z}, n[0], u0, v0),
                 V({hi.x, hi.y, hi.z}, n[0], u1, v0), V({hi.x, hi.y, lo.z}, n[0], u1, v1), material);
    mesh.AddQuad(V({lo.x, lo.y, hi.z}, n[1], u0, v0), V({lo.x, lo.y, lo.z}, n[1], u0, v1),
                 V({hi.x, lo.y, lo.z}, n[1], u1, v1), V({hi.x, lo.y, hi.z}, n[1], u1, v0), material);
    mesh.AddQuad(V({lo.x, hi.y, lo.z}, n[2], u0, v0), V({hi.x, hi.y, lo.z}, n[2], u1, v0),
                 V({hi.x, lo.y, lo.z}, n[2], u1, v1), V({lo.x, lo.y, lo.z}, n[2], u0, v1), material);
    mesh.AddQuad(V({hi.x, hi.y, hi.z}, n[3], u0, v0), V({lo.x, hi.y, hi.z}, n[3], u1, v0),
                 V({lo.x, lo.y, hi.z}, n[3], u1, v1), V({hi.x, lo.y, hi.z}, n[3], u0, v1), material);
    mesh.AddQuad(V({hi.x, hi.y, lo.z}, n[4], u0, v0), V({hi.x, hi.y, hi.z}, n[4], u1, v0),
                 V({hi.x, lo.y, hi.z}, n[4], u1, v1), V({hi.x, lo.y, lo.z}, n[4], u0, v1), material);
    mesh.AddQuad(V({lo.x, hi.y, hi.z}, n[5], u0, v0), V({lo.x, hi.y, lo.z}, n[5], u1, v0),
                 V({lo.x, lo.y, lo.z}, n[5], u1, v1), V({lo.x, lo.y, hi.z}, n[5], u0, v1), material);
}

// Ring vertex i sits at angle 2 pi i / segments with x from sine and z from cosine, so i = 0 lies
// on +z and i = segments meets it again; vertices are not shared between quads.
void AddTube(Mesh& mesh, float y0, float y1, float r0, float r1, int segments, UvRect uv, uint32_t material,
             float sx, float sz, bool caps) {
    const float pi = 3.14159265f;
    auto ring = [&](float y, float r, int i) {
        const float a = 2 * pi * float(i) / float(segments);
        return Vec3{std::sin(a) * r * sx, y, std::cos(a) * r * sz};
    };
    // The height is clamped to 1e-4 so a flat tube does not divide by zero. The slope tilts side
    // normals up where the tube narrows: r0 = 1, r1 = 0 over height 1 gives slope 1, a 45 degree
    // normal.
    const float slope = (r0 - r1) / std::max(1e-4f, y1 - y0);
    for (int i = 0; i < segments; ++i) {
        const Vec3 a0 = ring(y0, r0, i), a1 = ring(y0, r0, i + 1), b0 = ring(y1, r1, i), b1 = ring(y1, r1, i + 1);
        const float t0 = float(i) / float(segments), t1 = float(i + 1) / float(segments);
        const float ang0 = 2 * pi * t0, ang1 = 2 * pi * t1;
        // Dividing by sx and sz keeps the normal perpendicular to an elliptical section stretched
        // by those factors.
        const Vec3 n0 = Normalize({std::sin(ang0) / sx, slope, std::cos(ang0) / sz});
        const Vec3 n1 = Normalize({std::sin(ang1) / sx, slope, std::cos(ang1) / sz});
        const float u0 = Lerp(uv.u0, uv.u1, t0), u1 = Lerp(uv.u0, uv.u1, t1);
        // Bottom, bottom next, top next, top: clockwise seen from outside.
        mesh.AddQuad(V(a0, n0, u0, uv.v1), V(a1, n1, u1, uv.v1), V(b1, n1, u1, uv.v0), V(b0, n0, u0, uv.v0),
                     material);
        // Each segment adds a fan triangle from the axis at each end; an end with zero radius is a
        // point and gets no cap.
        if (caps) {
            const float um = (uv.u0 + uv.u1) / 2;
            if (r1 > 0)
                mesh.AddTriangle(V({0, y1, 0}, {0, 1, 0}, um, uv.v0), V(b0, {0, 1, 0}, u0, uv.v0),
                                 V(b1, {0, 1, 0}, u1, uv.v0), material);
            if (r0 > 0)
                mesh.AddTriangle(V({0, y0, 0}, {0, -1, 0}, um, uv.v1), V(a1, {0, -1, 0}, u1, uv.v1),
                                 V(a0, {0, -1, 0}, u0, uv.v1), material);
        }
    }
}

// Theta goes from 0 at +y to pi at -y across the rings and phi around from +z towards +x; normals
// divide the unit direction by the radii, the gradient of the ellipsoid.
void AddSphere(Mesh& mesh, Vec3 centre, Vec3 radii, int rings, int segments, UvRect uv, uint32_t material,
               bool inside) {
    const float pi = 3.14159265f;
    auto point = [&](int ring, int seg, Vec3& n) {
        const float theta = pi * float(ring) / float(rings);
        const float phi = 2 * pi * float(seg) / float(segments);
        const Vec3 unit{std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
        n = Normalize({unit.x / radii.x, unit.y / radii.y, unit.z / radii.z});
        if (inside) n = n * -1.0f;
        return centre + Vec3{unit.x * radii.x, unit.y * radii.y, unit.z * radii.z};
    };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            Vec3 na, nb, nc, nd;
            const Vec3 a = point(r, s, na), b = point(r, s + 1, nb), c = point(r + 1, s + 1, nc),
                       d = point(r + 1, s, nd);
            const float u0 = Lerp(uv.u0, uv.u1, float(s) / float(segments));
            const float u1 = Lerp(uv.u0, uv.u1, float(s + 1) / float(segments));
            const float v0 = Lerp(uv.v0, uv.v1, float(r) / float(rings));
            const float v1 = Lerp(uv.v0, uv.v1, float(r + 1) / float(rings));
            const MeshVertex va = V(a, na, u0, v0), vb = V(b, nb, u1, v0), vc = V(c, nc, u1, v1),
                             vd = V(d, nd, u0, v1);
            // Increasing phi and theta run clockwise seen from inside.
            if (inside) {
                // At the top pole a and b coincide, so the first ring keeps only (a, c, d); at the
                // bottom pole c and d coincide, so the last ring keeps only (a, b, c).
                if (r != 0) mesh.AddTriangle(va, vb, vc, material);
                if (r != rings - 1) mesh.AddTriangle(va, vc, vd, material);
            } else {
                // The same triangles with their last two vertices swapped, reversing the winding
                // so the outside is the front.
                if (r != 0) mesh.AddTriangle(va, vc, vb, material);
                if (r != rings - 1) mesh.AddTriangle(va, vd, vc, material);
            }
        }
}

}  // namespace datagen
