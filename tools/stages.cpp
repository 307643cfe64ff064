// The three stages' cells: each stage is a 16 x 16 cell field cut into four 8 x 8 slots, with
// floors (ground, raised terraces, ramps, a basin for water), cliff faces where terraces meet
// lower ground, an outer wall (drawn low, collided high), and the tiling textures the meshes name.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "tools/datagen.h"

namespace datagen {
namespace {

constexpr int kHalf = 8;  // the field runs from -8 to 8 cell units on x and z
// The outer wall is drawn as a low hedge or parapet, so the sky shows above it; what holds bodies
// is its collision, which goes on up well above what a jump, a glide or a knock lifts a body
// (2400 units a cell; a jump from rest rises about 1576, blows landing on a body in the air have
// thrown it some 4500). Both are built of bands no taller than kWallBand: the cells test a wall
// triangle only near its first corner, and a band's push is the one bodies know.
constexpr float kOuterWallDrawn = 0.5f;
constexpr float kOuterWallHeld = 3.0f;
constexpr float kWallBand = 0.5f;
// A ramp's sides carry a parapet this far above its surface, faced on both sides. Bodies step
// onto floors up to 144 above their ground and are stopped by walls reaching 176 above it, so a
// side that tapered to the ground would let a body slip under the surface where it is 144 to
// 176 high; the parapet also holds bodies on the ramp.
constexpr float kRampParapet = 0.1f;
// The ground goes on past the outer wall in the drawn floors only, out to where the fog (full at
// 100000 units from the eye) hides everything from any camera near a wall: bodies never walk on
// it, so the collision files leave it out. Its quads grow with the distance, kept short enough
// that the fog, worked out at their corners, fades evenly across them.
constexpr float kGroundBeyond[] = {9, 11, 14, 18, 24, 32, 44, 64};
// Along the outer walls the ground beyond starts this far below their foot and rises to the
// ground's height at its next line: sharing the foot's edge, it would come through the wall's
// lowest pixels where the depth buffer cannot tell the two apart, or between the wall and the
// floor where their edges, drawn apart, do not quite meet. The drawn floor carries the wall on
// down to there (seen from inside) and closes the ground up to the floor (seen from beyond).
constexpr float kGroundBeyondSunk = 0.1f;

enum class ZoneKind { Terrace, Ramp, Basin };

struct Zone {
    ZoneKind kind;
    float x0, z0, x1, z1;
    float a = 0, b = 0;  // terrace: height a; ramp: a at the low end, b at the high end; basin: depth a
    int axis = 0;        // ramp: 0 rises along +x, 1 along +z, 2 along -x, 3 along -z
};

struct Palette {
    const char* ground;
    const char* path;
    const char* terrace;
    const char* basin;
    const char* cliff;
    const char* wall;
};

// A square column standing on the ground: its four sides are walls.
struct Column {
    float x, z, halfWidth, height;
};

struct StageDef {
    const char* prefix;  // base names "x\stage\<prefix>a" to "...d"
    Palette palette;
    std::vector<Zone> zones;
    std::function<bool(float, float)> isPath;
    std::vector<Column> columns;
};

bool Inside(const Zone& z, float x, float zz) { return x > z.x0 && x < z.x1 && zz > z.z0 && zz < z.z1; }

// The ground and its basins: continuous over the whole field.
float GroundHeight(const StageDef& s, float x, float z) {
    float h = 0;
    for (const Zone& zone : s.zones)
        if (zone.kind == ZoneKind::Basin && Inside(zone, x, z)) h = -zone.a;
    return h;
}

// Height of one corner of the quad whose centre is (cx, cz).
float CornerHeight(const StageDef& s, float cx, float cz, float x, float z) {
    for (const Zone& zone : s.zones) {
        if (!Inside(zone, cx, cz)) continue;
        if (zone.kind == ZoneKind::Terrace) return zone.a;
        if (zone.kind == ZoneKind::Ramp) {
            float t = 0;
            switch (zone.axis) {
            case 0: t = (x - zone.x0) / (zone.x1 - zone.x0); break;
            case 1: t = (z - zone.z0) / (zone.z1 - zone.z0); break;
            case 2: t = (zone.x1 - x) / (zone.x1 - zone.x0); break;
            default: t = (zone.z1 - z) / (zone.z1 - zone.z0); break;
            }
            return zone.a + (zone.b - zone.a) * t;
        }
    }
    return GroundHeight(s, x, z);
}

enum Surface : uint32_t { kGround, kPath, kTerrace, kBasin, kSurfaceCount };
// The drawn floors' one material more: the outer wall's, for its footing.
constexpr uint32_t kFooting = kSurfaceCount;

uint32_t SurfaceOf(const StageDef& s, float cx, float cz) {
    for (const Zone& zone : s.zones) {
        if (!Inside(zone, cx, cz)) continue;
        if (zone.kind == ZoneKind::Terrace || zone.kind == ZoneKind::Ramp) return kTerrace;
    }
    for (const Zone& zone : s.zones)
        if (zone.kind == ZoneKind::Basin && cx > zone.x0 - 1 && cx < zone.x1 + 1 && cz > zone.z0 - 1 && cz < zone.z1 + 1)
            return kBasin;
    return s.isPath && s.isPath(cx, cz) ? kPath : kGround;
}

Material SurfaceMaterial(const char* texture) {
    Material m;
    m.texture = texture;
    m.power = 8;
    m.sr = m.sg = m.sb = 0.1f;
    return m;
}

struct Slot {
    Mesh floor;        // collided
    Mesh drawnFloor;   // the floor and, around it, the ground beyond the outer wall
    Mesh footing;      // drawn with the floor: the outer wall carried on below its foot
    Mesh wall;     // drawn
    Mesh barrier;  // collided: the drawn walls, the outer ones carried up to kOuterWallHeld
    Vec3 origin;   // cell units
};

// A vertical quad from edge p-q, its foot at heights pb, qb and its top at pt, qt, facing n.
void AddWallQuad(Mesh& mesh, Vec3 p, Vec3 q, float pb, float qb, float pt, float qt, Vec3 n, uint32_t material) {
    // p to q must run along n x up so that the quad winds clockwise seen from n's side.
    const Vec3 t = Cross(n, Vec3{0, 1, 0});
    if (Dot(q - p, t) < 0) {
        std::swap(p, q);
        std::swap(pb, qb);
        std::swap(pt, qt);
    }
    const float length = std::sqrt(Dot(q - p, q - p));
    auto v = [&](Vec3 base, float y, float u, float vv) { return MeshVertex{{base.x, y, base.z}, n, u * 2, vv * 2}; };
    // Where one end has no height (a ramp meeting the ground) the quad is one triangle: a
    // triangle of no area would have no normal to push with.
    const MeshVertex a = v(p, pb, 0, pt - pb), b = v(p, pt, 0, 0), c = v(q, qt, length, 0), d = v(q, qb, length, qt - qb);
    if (pt - pb < 1e-4f)
        mesh.AddTriangle(a, c, d, material);
    else if (qt - qb < 1e-4f)
        mesh.AddTriangle(a, b, c, material);
    else
        mesh.AddQuad(a, b, c, d, material);
}

// A wall from the foot heights pb, qb up to pt, qt, stacked in bands of at most kWallBand.
void AddBandedWall(Mesh& mesh, Vec3 p, Vec3 q, float pb, float qb, float pt, float qt, Vec3 n, uint32_t material) {
    const float rise = std::max(pt - pb, qt - qb);
    const int bands = std::max(1, int(std::ceil(rise / kWallBand - 1e-4f)));
    for (int b = 0; b < bands; ++b) {
        const float t0 = float(b) / float(bands), t1 = float(b + 1) / float(bands);
        AddWallQuad(mesh, p, q, pb + (pt - pb) * t0, qb + (qt - qb) * t0, pb + (pt - pb) * t1, qb + (qt - qb) * t1, n,
                    material);
    }
}

// A strip of wall from bottom to top across the point seam, facing n, textured as AddWallQuad
// textures the walls either side of it.
void AddSeamStrip(Mesh& mesh, Vec3 seam, float bottom, float top, Vec3 n, uint32_t material) {
    constexpr float kHalfWidth = 0.05f;
    const Vec3 t = Cross(n, Vec3{0, 1, 0});
    const Vec3 a = seam - t * kHalfWidth, b = seam + t * kHalfWidth;
    auto v = [&](Vec3 base, float y, float u) { return MeshVertex{{base.x, y, base.z}, n, u * 2, (top - y) * 2}; };
    mesh.AddQuad(v(a, bottom, -kHalfWidth), v(a, top, -kHalfWidth), v(b, top, kHalfWidth), v(b, bottom, kHalfWidth),
                 material);
}

bool IsRamp(const StageDef& s, float cx, float cz) {
    for (const Zone& zone : s.zones)
        if (Inside(zone, cx, cz)) return zone.kind == ZoneKind::Ramp;
    return false;
}

std::array<Slot, 4> BuildSlots(const StageDef& s) {
    std::array<Slot, 4> slots;
    for (int k = 0; k < 4; ++k) {
        slots[size_t(k)].origin = {k % 2 == 0 ? -4.0f : 4.0f, 0, k < 2 ? -4.0f : 4.0f};
        for (uint32_t m = 0; m < kSurfaceCount; ++m) {
            const char* names[] = {s.palette.ground, s.palette.path, s.palette.terrace, s.palette.basin};
            slots[size_t(k)].floor.materials.push_back(SurfaceMaterial(names[m]));
        }
        slots[size_t(k)].wall.materials.push_back(SurfaceMaterial(s.palette.cliff));
        slots[size_t(k)].wall.materials.push_back(SurfaceMaterial(s.palette.wall));
    }
    auto slotOf = [&](float x, float z) -> Slot& { return slots[size_t((x < 0 ? 0 : 1) + (z < 0 ? 0 : 2))]; };
    auto local = [](const Slot& slot, float x, float y, float z) {
        return Vec3{x - slot.origin.x, y, z - slot.origin.z};
    };
    for (int i = -kHalf; i < kHalf; ++i)
        for (int j = -kHalf; j < kHalf; ++j) {
            const float x0 = float(i), x1 = float(i + 1), z0 = float(j), z1 = float(j + 1);
            const float cx = x0 + 0.5f, cz = z0 + 0.5f;
            Slot& slot = slotOf(cx, cz);
            const float h00 = CornerHeight(s, cx, cz, x0, z0), h10 = CornerHeight(s, cx, cz, x1, z0);
            const float h11 = CornerHeight(s, cx, cz, x1, z1), h01 = CornerHeight(s, cx, cz, x0, z1);
            const Vec3 up{0, 1, 0};
            // Texture coordinates follow the world so the tiles meet across slots.
            auto v = [&](float x, float h, float z) {
                return MeshVertex{local(slot, x, h, z), up, x * 2.0f, z * 2.0f};
            };
            // (x0,z0), (x0,z1), (x1,z1), (x1,z0) runs clockwise seen from above.
            MeshVertex a = v(x0, h00, z0), b = v(x0, h01, z1), c = v(x1, h11, z1), d = v(x1, h10, z0);
            const uint32_t material = SurfaceOf(s, cx, cz);
            slot.floor.AddTriangle(a, b, c, material);
            slot.floor.AddTriangle(a, c, d, material);
            // Cliff faces towards lower neighbours, outer walls at the border.
            struct Side {
                float px, pz, qx, qz;  // the shared edge
                float nx, nz;          // outward from this quad
                float hp, hq;          // this quad's heights at p and q
            };
            const Side sides[4] = {{x0, z0, x1, z0, 0, -1, h00, h10},
                                   {x1, z0, x1, z1, 1, 0, h10, h11},
                                   {x1, z1, x0, z1, 0, 1, h11, h01},
                                   {x0, z1, x0, z0, -1, 0, h01, h00}};
            for (const Side& side : sides) {
                const float ncx = cx + side.nx, ncz = cz + side.nz;
                const Vec3 p{side.px, 0, side.pz}, q{side.qx, 0, side.qz};
                const Vec3 inward{-side.nx, 0, -side.nz};
                const Vec3 lp = local(slot, p.x, 0, p.z), lq = local(slot, q.x, 0, q.z);
                if (ncx < -kHalf || ncx > kHalf || ncz < -kHalf || ncz > kHalf) {
                    AddBandedWall(slot.wall, lp, lq, side.hp, side.hq, side.hp + kOuterWallDrawn,
                                  side.hq + kOuterWallDrawn, inward, 1);
                    AddBandedWall(slot.barrier, lp, lq, side.hp, side.hq, side.hp + kOuterWallHeld,
                                  side.hq + kOuterWallHeld, inward, 1);
                    AddWallQuad(slot.footing, lp, lq, side.hp - kGroundBeyondSunk, side.hq - kGroundBeyondSunk,
                                side.hp, side.hq, inward, kFooting);
                    // The wall's halves either side of the field's middle line, in two slots, are
                    // drawn apart and do not quite meet: the slot below the line carries a strip of
                    // the wall on across it.
                    const bool alongZ = side.nx != 0;
                    if ((alongZ ? cz : cx) < 0 && (alongZ ? std::max(side.pz, side.qz) : std::max(side.px, side.qx)) == 0)
                        AddSeamStrip(slot.footing, alongZ ? local(slot, side.px, 0, 0) : local(slot, 0, 0, side.pz),
                                     side.hp - kGroundBeyondSunk, side.hp + kOuterWallDrawn, inward, kFooting);
                    continue;
                }
                const float np = CornerHeight(s, ncx, ncz, side.px, side.pz);
                const float nq = CornerHeight(s, ncx, ncz, side.qx, side.qz);
                // This quad is the upper one: its edge faces the lower neighbour.
                if (side.hp - np > 0.01f || side.hq - nq > 0.01f) {
                    const bool parapet = IsRamp(s, cx, cz) && !IsRamp(s, ncx, ncz);
                    const float top = parapet ? kRampParapet : 0.0f;
                    for (Mesh* mesh : {&slot.wall, &slot.barrier}) {
                        AddWallQuad(*mesh, lp, lq, std::min(np, side.hp), std::min(nq, side.hq), side.hp + top,
                                    side.hq + top, Vec3{side.nx, 0, side.nz}, 0);
                        if (parapet)
                            AddWallQuad(*mesh, lp, lq, side.hp, side.hq, side.hp + top, side.hq + top, inward, 0);
                    }
                }
            }
        }
    for (const Column& c : s.columns) {
        Slot& slot = slotOf(c.x, c.z);
        const float base = CornerHeight(s, c.x, c.z, c.x, c.z);
        const float w = c.halfWidth;
        const Vec3 corners[4] = {local(slot, c.x - w, 0, c.z - w), local(slot, c.x + w, 0, c.z - w),
                                 local(slot, c.x + w, 0, c.z + w), local(slot, c.x - w, 0, c.z + w)};
        const Vec3 normals[4] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}};
        for (int k = 0; k < 4; ++k)
            for (Mesh* mesh : {&slot.wall, &slot.barrier})
                AddWallQuad(*mesh, corners[k], corners[(k + 1) % 4], base, base, base + c.height, base + c.height,
                            normals[k], 0);
    }
    // The grid of the ground beyond: the field's own lines inside, growing steps outside.
    std::vector<float> lines;
    for (int i = int(std::size(kGroundBeyond)) - 1; i >= 0; --i) lines.push_back(-kGroundBeyond[i]);
    for (int i = -kHalf; i <= kHalf; ++i) lines.push_back(float(i));
    for (float d : kGroundBeyond) lines.push_back(d);
    // The quads share their corners: the ground is most of a drawn floor's vertices, and every
    // one of them is read from text at each field's start.
    std::array<std::map<std::pair<size_t, size_t>, uint16_t>, 4> corners, skirtTops;
    auto corner = [&](Slot& slot, size_t xi, size_t zi) {
        Mesh& mesh = slot.drawnFloor;
        auto [it, added] = corners[size_t(&slot - slots.data())].try_emplace({xi, zi}, uint16_t(0));
        if (added) {
            const float x = lines[xi], z = lines[zi];
            const bool atWall = std::max(std::fabs(x), std::fabs(z)) == float(kHalf);
            it->second = uint16_t(mesh.vertices.size());
            mesh.vertices.push_back(
                {local(slot, x, atWall ? -kGroundBeyondSunk : 0.0f, z), Vec3{0, 1, 0}, x * 2.0f, z * 2.0f});
        }
        return it->second;
    };
    for (Slot& slot : slots) {
        slot.drawnFloor = slot.floor;
        // Whatever slips between the wall's foot and the floor's edge sees the wall go on down.
        slot.drawnFloor.materials.push_back(SurfaceMaterial(s.palette.wall));
        const uint16_t base = uint16_t(slot.drawnFloor.vertices.size());
        slot.drawnFloor.vertices.insert(slot.drawnFloor.vertices.end(), slot.footing.vertices.begin(),
                                        slot.footing.vertices.end());
        for (const auto& f : slot.footing.faces)
            slot.drawnFloor.faces.push_back({uint16_t(f[0] + base), uint16_t(f[1] + base), uint16_t(f[2] + base)});
        slot.drawnFloor.faceMaterials.insert(slot.drawnFloor.faceMaterials.end(), slot.footing.faceMaterials.begin(),
                                             slot.footing.faceMaterials.end());
    }
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        for (size_t j = 0; j + 1 < lines.size(); ++j) {
            const float cx = (lines[i] + lines[i + 1]) / 2, cz = (lines[j] + lines[j + 1]) / 2;
            if (cx > -kHalf && cx < kHalf && cz > -kHalf && cz < kHalf) continue;
            Slot& slot = slotOf(cx, cz);
            Mesh& mesh = slot.drawnFloor;
            const uint16_t a = corner(slot, i, j), b = corner(slot, i, j + 1), c = corner(slot, i + 1, j + 1),
                           d = corner(slot, i + 1, j);
            mesh.faces.push_back({a, b, c});
            mesh.faces.push_back({a, c, d});
            mesh.faceMaterials.push_back(kGround);
            mesh.faceMaterials.push_back(kGround);
        }
    // Under each outer wall a skirt faces out from the field's floor down to the sunk ground, so a
    // camera beyond the wall, which sees the wall's back and so not the wall, sees no gap there.
    // Its texture goes on from the ground's as if the ground were folded down.
    const size_t low = std::size(kGroundBeyond), high = low + 2 * kHalf;
    auto skirtTop = [&](Slot& slot, size_t xi, size_t zi) {
        Mesh& mesh = slot.drawnFloor;
        auto [it, added] = skirtTops[size_t(&slot - slots.data())].try_emplace({xi, zi}, uint16_t(0));
        if (added) {
            const float x = lines[xi], z = lines[zi];
            auto fold = [](float w) { return std::fabs(w) == float(kHalf) ? w - std::copysign(kGroundBeyondSunk, w) : w; };
            it->second = uint16_t(mesh.vertices.size());
            mesh.vertices.push_back({local(slot, x, 0, z), Vec3{0, 1, 0}, fold(x) * 2.0f, fold(z) * 2.0f});
        }
        return it->second;
    };
    // Each side: on a line of x or of z, at the low or high end, and whether its edges run up the
    // lines (as n x up does for the skirt's outward normal n, winding it clockwise from outside).
    struct SkirtSide {
        bool onX;
        size_t across;
        bool up;
    };
    for (const SkirtSide& side : {SkirtSide{true, high, true}, SkirtSide{true, low, false},
                                  SkirtSide{false, high, false}, SkirtSide{false, low, true}})
        for (size_t k = low; k < high; ++k) {
            const size_t p = side.up ? k : k + 1, q = side.up ? k + 1 : k;
            auto at = [&](size_t a) { return side.onX ? std::pair{side.across, a} : std::pair{a, side.across}; };
            const float middle = (lines[k] + lines[k + 1]) / 2;
            Slot& slot = side.onX ? slotOf(lines[side.across], middle) : slotOf(middle, lines[side.across]);
            const uint16_t bp = corner(slot, at(p).first, at(p).second), bq = corner(slot, at(q).first, at(q).second);
            const uint16_t tp = skirtTop(slot, at(p).first, at(p).second),
                           tq = skirtTop(slot, at(q).first, at(q).second);
            slot.drawnFloor.faces.push_back({bp, tp, tq});
            slot.drawnFloor.faces.push_back({bp, tq, bq});
            slot.drawnFloor.faceMaterials.push_back(kGround);
            slot.drawnFloor.faceMaterials.push_back(kGround);
        }
    int index = 0;
    for (Slot& slot : slots) {
        slot.floor.name = "floor" + std::to_string(index);
        slot.drawnFloor.name = slot.floor.name;
        slot.wall.name = "wall" + std::to_string(index);
        ++index;
    }
    return slots;
}

// ---- the tiling textures ---------------------------------------------------------------------

using Painter = std::function<Rgba(float u, float v)>;

Image Tile(int size, const Painter& paint) {
    Image image(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) image.at(x, y) = Opaque(paint(float(x) / float(size), float(y) / float(size)));
    return image;
}

Rgba Grass(float u, float v, Rgba base, Rgba light, int seed) {
    const float n = Fractal2(u * 8, v * 8, seed, 5, 8);
    const float blades = Noise2(u * 64, v * 64, seed + 7, 64);
    Rgba c = Mix(base, light, n * 0.9f + blades * 0.3f);
    const float flowers = Noise2(u * 32, v * 32, seed + 13, 32);
    if (flowers > 0.93f) c = Mix(c, Rgba{250, 240, 200, 255}, (flowers - 0.93f) * 14);
    return c;
}

Rgba Cobbles(float u, float v, Rgba mortar, Rgba stone, int seed, int count) {
    const float su = u * float(count), sv = v * float(count);
    const int row = int(std::floor(sv));
    const float shift = (row % 2) ? 0.5f : 0.0f;
    const float fu = su + shift - std::floor(su + shift), fv = sv - std::floor(sv);
    const float edge = std::min(std::min(fu, 1 - fu), std::min(fv, 1 - fv));
    const float tone = Noise2(std::floor(su + shift) * 3.1f, float(row) * 5.7f, seed, 0);
    const float grain = Fractal2(u * 16, v * 16, seed + 3, 3, 16);
    Rgba c = Shade(stone, 0.75f + tone * 0.35f + grain * 0.2f);
    c = Mix(Shade(c, 1.15f), c, SmoothStep(0.02f, 0.12f, edge));  // bevelled rim
    return Mix(mortar, c, SmoothStep(0.02f, 0.05f, edge));
}

Rgba Rock(float u, float v, Rgba dark, Rgba light, int seed) {
    const float n = Fractal2(u * 6, v * 6, seed, 5, 6);
    const float strata = 0.5f + 0.5f * std::sin((v * 12 + n * 3) * 3.14159f);
    return Mix(dark, light, n * 0.7f + strata * 0.3f);
}

Rgba Sand(float u, float v, Rgba a, Rgba b, int seed) {
    const float n = Fractal2(u * 10, v * 10, seed, 4, 10);
    const float ripple = 0.5f + 0.5f * std::sin((u + v * 0.3f + n * 0.2f) * 6.2832f * 6);
    return Mix(a, b, n * 0.6f + ripple * 0.25f);
}

Rgba Bricks(float u, float v, Rgba mortar, Rgba brick, int seed) {
    const float su = u * 4, sv = v * 8;
    const int row = int(std::floor(sv));
    const float shift = (row % 2) ? 0.5f : 0.0f;
    const float fu = su + shift - std::floor(su + shift), fv = sv - std::floor(sv);
    const float edge = std::min(std::min(fu, 1 - fu) * 2, std::min(fv, 1 - fv));
    const float tone = Noise2(std::floor(su + shift) * 1.7f, float(row) * 3.3f, seed, 0);
    Rgba c = Shade(brick, 0.7f + 0.4f * tone + 0.15f * Fractal2(u * 32, v * 32, seed + 5, 2, 32));
    return Mix(mortar, c, SmoothStep(0.03f, 0.07f, edge));
}

bool MakeTextures(const std::filesystem::path& dir) {
    bool ok = true;
    auto put = [&](const char* name, const Painter& p) { ok = WriteBmp24(dir / name, Tile(256, p)) && ok; };
    put("grass.bmp", [](float u, float v) { return Grass(u, v, {46, 96, 34, 255}, {120, 170, 70, 255}, 11); });
    put("path.bmp", [](float u, float v) { return Cobbles(u, v, {92, 80, 62, 255}, {178, 160, 128, 255}, 21, 6); });
    put("meadow.bmp", [](float u, float v) { return Grass(u, v, {70, 110, 40, 255}, {150, 180, 80, 255}, 31); });
    put("sand.bmp", [](float u, float v) { return Sand(u, v, {170, 150, 106, 255}, {222, 204, 160, 255}, 41); });
    put("cliff.bmp", [](float u, float v) { return Rock(u, v, {74, 66, 58, 255}, {150, 138, 118, 255}, 51); });
    put("hedge.bmp", [](float u, float v) {
        const float n = Fractal2(u * 12, v * 12, 61, 5, 12);
        return Mix(Rgba{20, 58, 26, 255}, Rgba{80, 140, 60, 255}, n * n * 1.4f);
    });
    put("flagstone.bmp", [](float u, float v) { return Cobbles(u, v, {60, 58, 66, 255}, {150, 146, 150, 255}, 71, 3); });
    put("moss.bmp", [](float u, float v) {
        const Rgba stone = Cobbles(u, v, {54, 60, 48, 255}, {128, 130, 116, 255}, 81, 4);
        return Mix(stone, Rgba{70, 110, 50, 255}, SmoothStep(0.55f, 0.8f, Fractal2(u * 5, v * 5, 83, 4, 5)));
    });
    put("ruinwall.bmp", [](float u, float v) { return Bricks(u, v, {70, 64, 58, 255}, {150, 128, 104, 255}, 91); });
    put("snow.bmp", [](float u, float v) { return Sand(u, v, {190, 204, 222, 255}, {246, 250, 255, 255}, 101); });
    put("ice.bmp", [](float u, float v) {
        const float n = Fractal2(u * 4, v * 4, 111, 5, 4);
        const float crack = std::fabs(Fractal2(u * 8, v * 8, 113, 3, 8) - 0.5f);
        return Mix(Mix(Rgba{96, 150, 200, 255}, Rgba{200, 230, 250, 255}, n), Rgba{240, 250, 255, 255},
                   1 - SmoothStep(0.0f, 0.03f, crack));
    });
    put("crystal.bmp", [](float u, float v) { return Rock(u, v, {60, 64, 110, 255}, {150, 160, 220, 255}, 121); });
    put("icewall.bmp", [](float u, float v) { return Bricks(u, v, {120, 140, 170, 255}, {200, 220, 240, 255}, 131); });
    return ok;
}

std::vector<StageDef> Stages() {
    std::vector<StageDef> stages;
    // Stage 00: a meadow with a pond, a grassy terrace reached by a ramp, cobbled paths.
    stages.push_back({"st00",
                      {"grass.bmp", "path.bmp", "meadow.bmp", "sand.bmp", "cliff.bmp", "hedge.bmp"},
                      {{ZoneKind::Terrace, -7, -7, -2, -3, 0.25f},
                       {ZoneKind::Ramp, -2, -6, 0, -4, 0.25f, 0.0f, 0},
                       {ZoneKind::Basin, 2, 2, 6, 6, 0.1f}},
                      [](float x, float z) { return std::fabs(x) < 1 || std::fabs(z) < 1; },
                      {{3, -5.5f, 0.15f, 0.35f}, {-5, 4, 0.18f, 0.4f}, {-6.5f, 1, 0.15f, 0.3f}, {-1.5f, 6.5f, 0.2f, 0.45f}}});
    // Stage 01: ruins: a flagstone court, a raised altar in the middle with two ramps, a moat.
    stages.push_back({"st01",
                      {"flagstone.bmp", "moss.bmp", "moss.bmp", "sand.bmp", "ruinwall.bmp", "ruinwall.bmp"},
                      {{ZoneKind::Ramp, -1, 2, 1, 4, 0.0f, 0.2f, 3},
                       {ZoneKind::Ramp, -1, -4, 1, -2, 0.0f, 0.2f, 1},
                       {ZoneKind::Terrace, -2, -2, 2, 2, 0.2f},
                       {ZoneKind::Basin, -7, 4, 7, 7, 0.12f}},
                      [](float x, float z) { return std::fmod(std::fabs(x) + std::fabs(z), 4.0f) < 1.0f; },
                      {{4.5f, 2, 0.18f, 0.6f}, {-4.5f, 2, 0.18f, 0.6f}, {4.5f, -2, 0.18f, 0.6f}, {-4.5f, -2, 0.18f, 0.6f},
                       {2, -5.5f, 0.18f, 0.5f}, {-2, -5.5f, 0.18f, 0.5f}}});
    // Stage 02: a frozen lake: snow banks round a wide basin, crystal terraces at two corners.
    stages.push_back({"st02",
                      {"snow.bmp", "ice.bmp", "crystal.bmp", "ice.bmp", "crystal.bmp", "icewall.bmp"},
                      {{ZoneKind::Terrace, 3, -7, 7, -3, 0.3f},
                       {ZoneKind::Ramp, 1, -6, 3, -4, 0.0f, 0.3f, 0},
                       {ZoneKind::Terrace, -7, 3, -3, 7, 0.3f},
                       {ZoneKind::Ramp, -3, 4, -1, 6, 0.0f, 0.3f, 2},
                       {ZoneKind::Basin, -4, -4, 4, 2, 0.1f}},
                      [](float x, float z) { return std::fabs(x - z) < 0.8f; },
                      {{5.5f, 0.5f, 0.2f, 0.8f}, {-5.5f, -4.5f, 0.2f, 0.7f}, {1.5f, 5, 0.22f, 0.9f}, {-6, -6.5f, 0.2f, 0.75f}}});
    return stages;
}

}  // namespace

bool MakeStages(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "x" / "stage";
    bool ok = MakeTextures(dir);
    for (const StageDef& stage : Stages()) {
        const std::array<Slot, 4> slots = BuildSlots(stage);
        for (size_t k = 0; k < slots.size(); ++k) {
            const std::string base = std::string(stage.prefix) + char('a' + k);
            const Vec3 offset = slots[k].origin * 2400.0f;
            struct Cell {
                const char* suffix;
                const Mesh* drawn;
                const Mesh* collided;
            };
            for (const Cell& cell : {Cell{"_h", &slots[k].drawnFloor, &slots[k].floor},
                                     Cell{"_w", &slots[k].wall, &slots[k].barrier}}) {
                XFile file;
                XFrame frame;
                frame.name = base + cell.suffix;
                frame.meshes.push_back(*cell.drawn);
                file.frames.push_back(frame);
                ok = WriteXFile(dir / (base + cell.suffix + ".x"), file) && ok;
                ok = WriteDec(dir / (base + cell.suffix + ".dec"), offset, *cell.collided) && ok;
            }
        }
    }
    return ok;
}

}  // namespace datagen
