// Awkward meshes loaded and held against the loading rules written out plainly: polygons fanned,
// a vertex copied for each further normal its position takes, positions shared by many vertices
// (-0 and +0 alike), degenerate faces, edges held by three faces or more, short material lists.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/platform/d3dx8/adjacency_rule.h"
#include "tests/platform/d3dx8/mesh_fixture.h"

namespace mesh_test {
namespace {

using MeshLoadReferenceTest = MeshTest;

// SameBits compares these bitwise, so -0 and +0 differ there, while the point-rep search compares
// with == and treats them as equal.
struct Vec {
    float x, y, z;
};

struct FileMesh {
    std::vector<Vec> positions;
    std::vector<std::vector<DWORD>> faces;
    std::vector<Vec> normals;                        // empty: no MeshNormals
    // Each entry has as many normal indices as the face at the same place has corners.
    std::vector<std::vector<DWORD>> normalFaces;     // parallel to faces
    // Its length may be shorter than faces; Text writes it as it stands.
    std::vector<DWORD> faceMaterials;                // empty: no MeshMaterialList
};

// Nine significant digits round-trip any float exactly through the text, and -0 prints as "-0", so
// the sign survives.
std::string Float(float f) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(f));
    return text;
}

// .x array syntax: the count, then each vector's fields ending in ';', with ',' between elements
// and a final ';'. Two vectors give "2;\n0;0;0;,\n1;0;0;;\n".
std::string Vectors(const std::vector<Vec>& v) {
    std::string s = std::to_string(v.size()) + ";\n";
    for (std::size_t i = 0; i < v.size(); ++i)
        s += Float(v[i].x) + ";" + Float(v[i].y) + ";" + Float(v[i].z) + ";" + (i + 1 < v.size() ? ",\n" : ";\n");
    return s;
}

// Each face is its corner count and comma-separated indices; faces are separated by ',' and closed
// by ';'. {{0,1,2}} gives "1;\n3;0,1,2;;\n".
std::string Faces(const std::vector<std::vector<DWORD>>& faces) {
    std::string s = std::to_string(faces.size()) + ";\n";
    for (std::size_t f = 0; f < faces.size(); ++f) {
        s += std::to_string(faces[f].size()) + ";";
        for (std::size_t k = 0; k < faces[f].size(); ++k)
            s += std::to_string(faces[f][k]) + (k + 1 < faces[f].size() ? "," : ";");
        s += f + 1 < faces.size() ? ",\n" : ";\n";
    }
    return s;
}

std::string Text(const FileMesh& m) {
    std::string s = "Mesh {\n" + Vectors(m.positions) + Faces(m.faces);
    if (!m.normals.empty()) s += "MeshNormals {\n" + Vectors(m.normals) + Faces(m.normalFaces) + "}\n";
    if (!m.faceMaterials.empty()) {
        // Two materials (red, green) are always declared; the face list carries exactly as many
        // entries as faceMaterials holds.
        s += "MeshMaterialList { 2; " + std::to_string(m.faceMaterials.size()) + ";\n";
        for (std::size_t i = 0; i < m.faceMaterials.size(); ++i)
            s += std::to_string(m.faceMaterials[i]) + (i + 1 < m.faceMaterials.size() ? ",\n" : ";;\n");
        s += " Material { 1.0;0.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n"
             " Material { 0.0;1.0;0.0;1.0;; 1.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }\n}\n";
    }
    return s + "}\n";
}

// What the loader should make of a file mesh, by the rules.
struct Expected {
    // Entries 0 to n-1 are the file positions themselves; copies follow, in order of first use.
    std::vector<DWORD> source;  // file position of each vertex
    std::vector<DWORD> normal;  // file normal of each vertex
    std::vector<DWORD> indices;
    std::vector<DWORD> attributes;
    std::vector<DWORD> adjacency;
};

bool SameBits(const Vec& a, const Vec& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Each file position starts as a vertex of its own. vertexFor hands out a vertex per corner: the
// first normal to reach a position claims it, and later corners whose normal has the same bits
// reuse it. A corner with a different normal gets a copy, keyed by position and normal index and
// appended at the end.
Expected ByTheRules(const FileMesh& m) {
    Expected e;
    const DWORD n = static_cast<DWORD>(m.positions.size());
    for (DWORD v = 0; v < n; ++v) {
        e.source.push_back(v);
        e.normal.push_back(kNone);
    }
    std::map<std::pair<DWORD, DWORD>, DWORD> copies;
    auto vertexFor = [&](std::size_t f, std::size_t k) {
        const DWORD p = m.faces[f][k];
        if (m.normals.empty()) return p;
        const DWORD normal = m.normalFaces[f][k];
        // Only the first corner that reaches a position decides its normal.
        if (e.normal[p] == kNone) e.normal[p] = normal;
        if (SameBits(m.normals[e.normal[p]], m.normals[normal])) return p;
        auto [at, fresh] = copies.try_emplace({p, normal}, static_cast<DWORD>(e.source.size()));
        if (fresh) {
            e.source.push_back(p);
            e.normal.push_back(normal);
        }
        return at->second;
    };
    for (std::size_t f = 0; f < m.faces.size(); ++f) {
        DWORD material = 0;
        if (!m.faceMaterials.empty())
            material = f < m.faceMaterials.size() ? m.faceMaterials[f] : m.faceMaterials.back();
        // Fans a polygon of n corners into n-2 triangles (0,k,k+1). The pentagon 0..4 gives
        // (0,1,2), (0,2,3), (0,3,4). A face of fewer than three corners gives none. Corner 0 is
        // asked for again each time, and the copies map returns the same vertex.
        for (std::size_t k = 1; k + 1 < m.faces[f].size(); ++k) {
            e.indices.push_back(vertexFor(f, 0));
            e.indices.push_back(vertexFor(f, k));
            e.indices.push_back(vertexFor(f, k + 1));
            e.attributes.push_back(material);
        }
    }
    // Point reps: the lowest vertex at the same position.
    std::vector<DWORD> reps(e.source.size());
    // Positions are compared with ==, so -0 and +0 share a rep, and a copy takes the rep of its
    // original or of any lower vertex at that position.
    for (std::size_t v = 0; v < reps.size(); ++v) {
        const Vec& p = m.positions[e.source[v]];
        reps[v] = static_cast<DWORD>(v);
        for (std::size_t w = 0; w < v; ++w) {
            const Vec& q = m.positions[e.source[w]];
            if (p.x == q.x && p.y == q.y && p.z == q.z) {
                reps[v] = static_cast<DWORD>(w);
                break;
            }
        }
    }
    e.adjacency = adjacency_rule::ByTheRule(e.indices, reps);
    return e;
}

// The same generator as in the adjacency test, keeping the bits above the low eight, whose periods
// in such a generator are short.
class Random {
public:
    explicit Random(std::uint32_t seed) : seed_(seed) {}
    DWORD Below(DWORD n) {
        seed_ = seed_ * 1664525u + 1013904223u;
        return (seed_ >> 8) % n;
    }

private:
    std::uint32_t seed_;
};

// Few distinct positions and normals, so vertices share them; small vertex counts, so edges are
// held by many faces and some faces repeat a corner.
FileMesh Awkward(Random& r, bool withNormals, bool withMaterials, bool trianglesOnly) {
    // Both zeros are listed so that some positions differ in bits yet compare equal. z draws only
    // from the first two, so it is always a zero of one sign or the other.
    static constexpr float kCoords[] = {0.0f, -0.0f, 1.0f, 0.5f};
    // Includes normals of length other than one and a -0 component, so normalization and signs are
    // exercised.
    static constexpr Vec kNormals[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, -0.0f, 0}, {0, -2, 0}, {0.5f, 0, -0.5f}};
    FileMesh m;
    // Between 6 and 25 vertices, and below, 10 to 49 faces of 3 to 5 corners. Corners are drawn
    // independently, so a face may repeat a vertex.
    const DWORD vertices = 6 + r.Below(20);
    for (DWORD v = 0; v < vertices; ++v) m.positions.push_back({kCoords[r.Below(4)], kCoords[r.Below(4)], kCoords[r.Below(2)]});
    const DWORD faces = 10 + r.Below(40);
    for (DWORD f = 0; f < faces; ++f) {
        const DWORD corners = trianglesOnly ? 3 : 3 + r.Below(3);
        std::vector<DWORD> face;
        for (DWORD k = 0; k < corners; ++k) face.push_back(r.Below(vertices));
        m.faces.push_back(face);
    }
    if (withNormals) {
        const DWORD normals = 1 + r.Below(8);
        for (DWORD i = 0; i < normals; ++i) m.normals.push_back(kNormals[r.Below(6)]);
        for (const auto& face : m.faces) {
            std::vector<DWORD> normalFace;
            for (std::size_t k = 0; k < face.size(); ++k) normalFace.push_back(r.Below(normals));
            m.normalFaces.push_back(normalFace);
        }
    }
    if (withMaterials) {
        // Between 1 and faces entries are listed.
        const DWORD listed = 1 + r.Below(faces);  // a shorter list leaves the rest with its last
        for (DWORD f = 0; f < listed; ++f) m.faceMaterials.push_back(r.Below(2));
    }
    return m;
}

TEST_F(MeshLoadReferenceTest, AwkwardMeshesLoadAsTheRulesSay) {
    Random r(11);
    for (int round = 0; round < 60; ++round) {
        // Normals are left out every third round, materials every other round, and round%4==1
        // gives triangles only, so the combinations vary.
        const bool withNormals = round % 3 != 0, withMaterials = round % 2 == 0, trianglesOnly = round % 4 == 1;
        SCOPED_TRACE("round " + std::to_string(round));
        const FileMesh file = Awkward(r, withNormals, withMaterials, trianglesOnly);
        const Expected expected = ByTheRules(file);
        // Each file loads with both index widths and must give the same result both times.
        for (DWORD options : {DWORD{D3DXMESH_MANAGED}, DWORD{D3DXMESH_MANAGED | D3DXMESH_32BIT}}) {
            Loaded m;
            Load(Text(file), &m, options);
            ASSERT_EQ(m.hr, D3D_OK);
            ASSERT_EQ(m.mesh->GetNumVertices(), expected.source.size());
            EXPECT_EQ(Indices(m.mesh), expected.indices);
            EXPECT_EQ(Attributes(m.mesh), expected.attributes);
            ASSERT_EQ(m.adjacency->GetBufferSize(), expected.adjacency.size() * sizeof(DWORD));
            EXPECT_EQ(std::vector<DWORD>(m.Adjacency(), m.Adjacency() + expected.adjacency.size()), expected.adjacency);
            // Bit for bit what the full products through the identity give (-0 turns +0).
            D3DXMATRIX identity, normalMatrix;
            D3DXMatrixIdentity(&identity);
            D3DXMatrixInverse(&normalMatrix, nullptr, &identity);
            D3DXMatrixTranspose(&normalMatrix, &normalMatrix);
            const std::vector<float> positions = Floats(m.mesh, 0, 3);
            for (std::size_t v = 0; v < expected.source.size(); ++v) {
                const Vec& p = file.positions[expected.source[v]];
                D3DXVECTOR3 want, from(p.x, p.y, p.z);
                D3DXVec3TransformCoord(&want, &from, &identity);
                EXPECT_EQ(std::memcmp(&positions[3 * v], &want, 12), 0) << v;
            }
            if (!withNormals) continue;
            const std::vector<float> normals = Floats(m.mesh, 12, 3);
            for (std::size_t v = 0; v < expected.source.size(); ++v) {
                // Such a vertex was never given a normal, so there is nothing to compare.
                if (expected.normal[v] == kNone) continue;  // a vertex no face uses
                const Vec& n = file.normals[expected.normal[v]];
                D3DXVECTOR3 want, from(n.x, n.y, n.z);
                D3DXVec3TransformNormal(&want, &from, &normalMatrix);
                D3DXVec3Normalize(&want, &want);
                EXPECT_EQ(std::memcmp(&normals[3 * v], &want, 12), 0) << v;
            }
        }
    }
}

}  // namespace
}  // namespace mesh_test
