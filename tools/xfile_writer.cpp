// Text .x files: frames with their transforms and meshes (normals, texture coordinates, material
// list), and one animation set of rotation and position keys that name their frames by reference.
#include <cmath>
#include <cstdio>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Magnitudes below 5e-7 would round to zero anyway. Forcing them to 0 first keeps tiny negatives
// from printing as -0.000000. Output always has six decimals.
std::string F(float v) {
    if (std::fabs(v) < 5e-7f) v = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(v));
    return text;
}

// One space per nesting level.
void Indent(std::string& out, int depth) { out.append(size_t(depth), ' '); }

// The game's mesh loaders pair attribute group i with material i, so every material written
// must be used by some face, in the order of their indices.
Mesh WithUsedMaterials(const Mesh& mesh) {
    Mesh out = mesh;
    // remap maps an old material index to its compacted index, with -1 for unused. For example,
    // three materials with faces using 0 and 2 give remap {0, -1, 1}, so faces that used 2 now use
    // 1.
    std::vector<int> remap(mesh.materials.size(), -1);
    std::vector<bool> used(mesh.materials.size(), false);
    for (uint32_t m : mesh.faceMaterials)
        if (m < used.size()) used[m] = true;
    out.materials.clear();
    for (size_t i = 0; i < mesh.materials.size(); ++i)
        if (used[i]) {
            remap[i] = int(out.materials.size());
            out.materials.push_back(mesh.materials[i]);
        }
    // Out-of-range indices become 0. If no face used any material, the list is empty yet faces
    // still say 0.
    for (uint32_t& m : out.faceMaterials) m = m < remap.size() && remap[m] >= 0 ? uint32_t(remap[m]) : 0;
    return out;
}

void FormatMesh(std::string& out, const Mesh& original, int d) {
    // The mesh is compacted first so that the material count and face indices written below agree.
    const Mesh mesh = WithUsedMaterials(original);
    Indent(out, d);
    out += "Mesh " + mesh.name + " {\n";
    Indent(out, d + 1);
    out += std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vec3 p = mesh.vertices[i].pos;
        Indent(out, d + 1);
        // List entries are separated by commas and the last ends with a semicolon. An empty list
        // writes only its count.
        out += F(p.x) + ";" + F(p.y) + ";" + F(p.z) + ";" + (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    // The face list is emitted twice: in the mesh body and in MeshNormals. Normals are stored per
    // vertex, so the same vertex indices also index the normals.
    auto faces = [&](int depth) {
        Indent(out, depth);
        out += std::to_string(mesh.faces.size()) + ";\n";
        for (size_t i = 0; i < mesh.faces.size(); ++i) {
            const auto& f = mesh.faces[i];
            Indent(out, depth);
            out += "3;" + std::to_string(f[0]) + "," + std::to_string(f[1]) + "," + std::to_string(f[2]) + ";" +
                   (i + 1 < mesh.faces.size() ? ",\n" : ";\n");
        }
    };
    faces(d + 1);
    Indent(out, d + 1);
    out += "MeshNormals {\n";
    Indent(out, d + 2);
    // The normal count equals the vertex count because each vertex carries its own normal.
    out += std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const Vec3 n = mesh.vertices[i].normal;
        Indent(out, d + 2);
        out += F(n.x) + ";" + F(n.y) + ";" + F(n.z) + ";" + (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    faces(d + 2);
    Indent(out, d + 1);
    out += "}\n";
    Indent(out, d + 1);
    out += "MeshTextureCoords {\n";
    Indent(out, d + 2);
    out += std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        Indent(out, d + 2);
        out += F(mesh.vertices[i].u) + ";" + F(mesh.vertices[i].v) + ";" +
               (i + 1 < mesh.vertices.size() ? ",\n" : ";\n");
    }
    Indent(out, d + 1);
    out += "}\n";
    Indent(out, d + 1);
    out += "MeshMaterialList {\n";
    Indent(out, d + 2);
    out += std::to_string(mesh.materials.size()) + ";\n";
    Indent(out, d + 2);
    // One material index per face follows the material count, in face order.
    out += std::to_string(mesh.faceMaterials.size()) + ";\n";
    for (size_t i = 0; i < mesh.faceMaterials.size(); ++i) {
        Indent(out, d + 2);
        out += std::to_string(mesh.faceMaterials[i]) + (i + 1 < mesh.faceMaterials.size() ? ",\n" : ";\n");
    }
    for (const Material& m : mesh.materials) {
        Indent(out, d + 2);
        out += "Material {\n";
        Indent(out, d + 3);
        // Writes face colour RGBA, then specular power, specular RGB and emissive RGB. Each colour
        // is closed by a double semicolon.
        out += F(m.r) + ";" + F(m.g) + ";" + F(m.b) + ";" + F(m.a) + ";;\n";
        Indent(out, d + 3);
        out += F(m.power) + ";\n";
        Indent(out, d + 3);
        out += F(m.sr) + ";" + F(m.sg) + ";" + F(m.sb) + ";;\n";
        Indent(out, d + 3);
        out += F(m.er) + ";" + F(m.eg) + ";" + F(m.eb) + ";;\n";
        // A TextureFilename block is written only for a non-empty texture name. The name is quoted
        // but not escaped.
        if (!m.texture.empty()) {
            Indent(out, d + 3);
            out += "TextureFilename {\n";
            Indent(out, d + 4);
            out += "\"" + m.texture + "\";\n";
            Indent(out, d + 3);
            out += "}\n";
        }
        Indent(out, d + 2);
        out += "}\n";
    }
    Indent(out, d + 1);
    out += "}\n";
    Indent(out, d);
    out += "}\n";
}

void FormatFrame(std::string& out, const XFrame& frame, int d) {
    Indent(out, d);
    out += "Frame " + frame.name + " {\n";
    Indent(out, d + 1);
    out += "FrameTransformMatrix {\n";
    Indent(out, d + 2);
    // The 16 entries of m are written in storage order on one line, comma-separated and closed by
    // ";;".
    for (int i = 0; i < 16; ++i) out += F(frame.transform.m[size_t(i)]) + (i < 15 ? "," : ";;\n");
    Indent(out, d + 1);
    out += "}\n";
    // Meshes come before child frames, and both nest one level deeper. The recursion follows the
    // frame tree depth-first.
    for (const Mesh& mesh : frame.meshes) FormatMesh(out, mesh, d + 1);
    for (const XFrame& child : frame.children) FormatFrame(out, child, d + 1);
    Indent(out, d);
    out += "}\n";
}

}  // namespace

std::string FormatXFile(const XFile& file) {
    // Header for the text variant with 32-bit floats.
    std::string out = "xof 0302txt 0032\n\n";
    for (const XFrame& frame : file.frames) FormatFrame(out, frame, 0);
    // The AnimationSet block is omitted entirely when there are no animations. A set with an empty
    // name is still written if animations exist.
    if (!file.animations.empty()) {
        out += "AnimationSet " + file.animationSetName + " {\n";
        for (const XAnimation& a : file.animations) {
            // The braced name is a reference, so it must match a Frame name written above.
            out += " Animation {\n  { " + a.frame + " }\n";
            if (!a.rotations.empty()) {
                // Key type 0 holds rotations. Each key is time;4;w,x,y,z with w first.
                out += "  AnimationKey {\n   0;\n   " + std::to_string(a.rotations.size()) + ";\n";
                for (size_t i = 0; i < a.rotations.size(); ++i) {
                    const RotationKey& k = a.rotations[i];
                    out += "   " + std::to_string(k.time) + ";4;" + F(k.w) + "," + F(k.x) + "," + F(k.y) + "," +
                           F(k.z) + ";;" + (i + 1 < a.rotations.size() ? ",\n" : ";\n");
                }
                out += "  }\n";
            }
            if (!a.positions.empty()) {
                // Key type 2 holds positions, with three values per key.
                out += "  AnimationKey {\n   2;\n   " + std::to_string(a.positions.size()) + ";\n";
                for (size_t i = 0; i < a.positions.size(); ++i) {
                    const PositionKey& k = a.positions[i];
                    out += "   " + std::to_string(k.time) + ";3;" + F(k.p.x) + "," + F(k.p.y) + "," + F(k.p.z) +
                           ";;" + (i + 1 < a.positions.size() ? ",\n" : ";\n");
                }
                out += "  }\n";
            }
            out += " }\n";
        }
        out += "}\n";
    }
    return out;
}

bool WriteXFile(const std::filesystem::path& path, const XFile& file) {
    return WriteTextFile(path, FormatXFile(file));
}

RotationKey RotationKeyFor(uint32_t time, const Mat4& m) {
    // The quaternion whose rotation matrix (row-vector convention) is m.
    float x, y, z, w;
    // Branches on the trace, then on the largest diagonal entry, so the divisor is the biggest
    // quaternion component and never near zero for a rotation matrix. For example, the identity
    // has trace 3, giving w = 1 and x = y = z = 0.
    const float trace = m(0, 0) + m(1, 1) + m(2, 2);
    if (trace > 0) {
        w = std::sqrt(1 + trace) / 2;
        x = (m(1, 2) - m(2, 1)) / (4 * w);
        y = (m(2, 0) - m(0, 2)) / (4 * w);
        z = (m(0, 1) - m(1, 0)) / (4 * w);
    } else if (m(0, 0) >= m(1, 1) && m(0, 0) >= m(2, 2)) {
        x = std::sqrt(1 + m(0, 0) - m(1, 1) - m(2, 2)) / 2;
        w = (m(1, 2) - m(2, 1)) / (4 * x);
        y = (m(0, 1) + m(1, 0)) / (4 * x);
        z = (m(0, 2) + m(2, 0)) / (4 * x);
    } else if (m(1, 1) >= m(2, 2)) {
        y = std::sqrt(1 - m(0, 0) + m(1, 1) - m(2, 2)) / 2;
        w = (m(2, 0) - m(0, 2)) / (4 * y);
        x = (m(0, 1) + m(1, 0)) / (4 * y);
        z = (m(1, 2) + m(2, 1)) / (4 * y);
    } else {
        z = std::sqrt(1 - m(0, 0) - m(1, 1) + m(2, 2)) / 2;
        w = (m(0, 1) - m(1, 0)) / (4 * z);
        x = (m(0, 2) + m(2, 0)) / (4 * z);
        y = (m(1, 2) + m(2, 1)) / (4 * z);
    }
    // The key stores the conjugate: w is kept and the vector part is negated.
    return {time, w, -x, -y, -z};
}

}  // namespace datagen
