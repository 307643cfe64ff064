// The game's collision files: counts, the cell's offset, the vertices, the index triples and one
// zero flag per triangle, all little-endian with no padding.
#include <cstring>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Copies the float's bits through memcpy rather than casting the pointer, then emits them low byte
// first, as Put32 does.
void PutFloat(std::vector<uint8_t>& out, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Traced for one triangle over three vertices: 4 + 4 bytes of counts, 12 of offset, a 4-byte zero,
// 3 x 32 of vertices, 6 of indices and 4 of flag, 130 bytes in all.
std::vector<uint8_t> EncodeDec(Vec3 offset, const Mesh& mesh) {
    std::vector<uint8_t> out;
    Put32(out, uint32_t(mesh.faces.size()));
    Put32(out, uint32_t(mesh.vertices.size()));
    PutFloat(out, offset.x);
    PutFloat(out, offset.y);
    PutFloat(out, offset.z);
    Put32(out, 0);
    for (const MeshVertex& v : mesh.vertices) {
        PutFloat(out, v.pos.x);
        PutFloat(out, v.pos.y);
        PutFloat(out, v.pos.z);
        PutFloat(out, v.normal.x);
        PutFloat(out, v.normal.y);
        PutFloat(out, v.normal.z);
        PutFloat(out, v.u);
        PutFloat(out, v.v);
    }
    // Each index goes out as two bytes, low first, the width of Mesh::faces; the zero flags come
    // after all the triples, not between them.
    for (const auto& f : mesh.faces)
        for (uint16_t i : f) {
            out.push_back(uint8_t(i));
            out.push_back(uint8_t(i >> 8));
        }
    for (size_t i = 0; i < mesh.faces.size(); ++i) Put32(out, 0);
    return out;
}

bool WriteDec(const std::filesystem::path& path, Vec3 offset, const Mesh& mesh) {
    return WriteFileBytes(path, EncodeDec(offset, mesh));
}

}  // namespace datagen
