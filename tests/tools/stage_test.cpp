// The stages' collision files and scenery meshes as the game uses them: floors that face up and
// carry the player's start, walls that face the walkable side and stand above the probe, every
// cell close to its origin, and the stage objects at the sizes of their hit boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "tests/tools/data_files.h"
#include "tools/datagen.h"

using namespace data_test;
using datagen::Vec3;

namespace {

// Holds three corners in world units. Their order matters, because Normal's direction and every
// test built on it follow the winding p[0] → p[1] → p[2].
struct Triangle {
    Vec3 p[3];
};

// A ".dec" file's triangles in world units, placed at the offset the script gives (24 per step).
std::vector<Triangle> ReadDec(const std::string& name, Vec3 offset) {
    // The first 24 bytes are a header: the triangle count t at byte 0 and the vertex count v at
    // byte 4. Each vertex takes 32 bytes from byte 24, with x, y, z as the first three floats. A
    // table of three 16-bit indices per triangle follows at byte 24 + 32 * v.
    const std::vector<uint8_t> d = ReadBytes(name);
    std::vector<Triangle> out;
    // A file shorter than its header yields no triangles.
    if (d.size() < 24) return out;
    const uint32_t t = U32(d, 0), v = U32(d, 4);
    for (uint32_t i = 0; i < t; ++i) {
        Triangle tri;
        for (int k = 0; k < 3; ++k) {
            // Index k of triangle i sits 6 * i + 2 * k bytes into the table. For example, index
            // value 5 puts that corner at byte 24 + 160 = 184.
            const size_t at = 24 + 32 * size_t(U16(d, 24 + 32 * size_t(v) + 6 * i + 2 * size_t(k)));
            tri.p[k] = Vec3{F32(d, at), F32(d, at + 4), F32(d, at + 8)} * 2400.0f + offset;
        }
        out.push_back(tri);
    }
    return out;
}

// The cross product is not normalised; its length is twice the triangle's area. A positive y means
// the winding faces up.
Vec3 Normal(const Triangle& t) { return datagen::Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]); }

// Floors come from each cell's "_h.dec" and walls from its "_w.dec". Each cell keeps its base name
// and offset so it can be read again at the origin.
struct Stage {
    std::vector<Triangle> floors, walls;
    std::vector<std::pair<std::string, Vec3>> cells;
    Vec3 start;
};

// The first field of "init0<n>.txt" names the stage script. For example, AddCell with args 10, 0,
// -5 gives offset (240, 0, -120). A later SetPos replaces an earlier one.
Stage LoadStage(int n) {
    const std::string init = ReadText("init0" + std::to_string(n) + ".txt");
    size_t pos = 0;
    const std::string script = NextField(init, pos);
    Stage s;
    for (const Statement& st : ReadScript(ReadText(script))) {
        if (st.command == "AddCell") {
            const Vec3 offset{24.0f * std::atoi(st.args[1].c_str()), 24.0f * std::atoi(st.args[2].c_str()),
                              24.0f * std::atoi(st.args[3].c_str())};
            s.cells.push_back({st.args[4], offset});
            for (const Triangle& t : ReadDec(st.args[4] + "_h.dec", offset)) s.floors.push_back(t);
            for (const Triangle& t : ReadDec(st.args[4] + "_w.dec", offset)) s.walls.push_back(t);
        }
        if (st.command == "SetPos")
            s.start = {float(std::atoi(st.args[0].c_str())), float(std::atoi(st.args[1].c_str())),
                       float(std::atoi(st.args[2].c_str()))};
    }
    return s;
}

// Height of the floor under (x, z), the highest below `below`; -1e9 when none.
float FloorUnder(const Stage& s, float x, float z, float below) {
    float best = -1e9f;
    for (const Triangle& t : s.floors) {
        const Vec3 n = Normal(t);
        // Triangles that face down or sideways, or have no area, are never floors.
        if (n.y <= 0) continue;
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
            const Vec3 a = t.p[k], b = t.p[(k + 1) % 3];
            // For an up-facing triangle, this 2D edge cross product is at most zero on the inner
            // side of every edge. The 1e-3 tolerance lets points on an edge count as inside.
            if ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x) > 1e-3f) inside = false;
        }
        if (!inside) continue;
        // Solves n · (P - p[0]) = 0 for y. On a flat triangle, n.x and n.z are 0, so y is p[0].y.
        const float y = t.p[0].y - (n.x * (x - t.p[0].x) + n.z * (z - t.p[0].z)) / n.y;
        // Keeping only heights at or below `below` finds the ground under a point rather than a
        // roof above it. Callers compare against -1e8 to detect the -1e9 result.
        if (y <= below) best = std::max(best, y);
    }
    return best;
}

}  // namespace

TEST(Stages, FloorsFaceUpAndCarryThePlayersStartJustBelowIt) {
    for (int n = 0; n < 3; ++n) {
        const Stage s = LoadStage(n);
        ASSERT_GT(s.floors.size(), 100u);
        for (const Triangle& t : s.floors) ASSERT_GT(Normal(t).y, 0) << "stage " << n;
        // Searching below the start's own height finds the floor the player drops onto.
        const float floor = FloorUnder(s, s.start.x, s.start.z, s.start.y);
        EXPECT_GT(floor, -1e8f) << "stage " << n;
        EXPECT_GT(s.start.y - floor, 16) << "stage " << n;
        EXPECT_LT(s.start.y - floor, 300) << "stage " << n;
    }
}

// The offsets are x, z displacements from the start. Passing 1e9 as the limit accepts a floor at
// any height.
TEST(Stages, EverySpawnPlaceAroundTheStartHasGround) {
    const float offsets[16][2] = {{800, 0},     {-800, 0},     {800, 800},    {800, -800},  {-1600, -1600}, {1600, -1600},
                                  {1600, 1600}, {-1600, 1600}, {2800, 0},     {-2800, 0},   {2800, 800},    {2800, -800},
                                  {-2600, -1600}, {2600, -1600}, {2600, 1600}, {-2600, 1600}};
    for (int n = 0; n < 3; ++n) {
        const Stage s = LoadStage(n);
        for (const auto& o : offsets)
            EXPECT_GT(FloorUnder(s, s.start.x + o[0], s.start.z + o[1], 1e9f), -1e8f) << "stage " << n;
    }
}

TEST(Stages, WallsFaceInwardsAndStandAboveTheProbe) {
    for (int n = 0; n < 3; ++n) {
        const Stage s = LoadStage(n);
        ASSERT_GT(s.walls.size(), 60u);
        for (const Triangle& t : s.walls) {
            const Vec3 normal = Normal(t);
            // A zero-length normal must fail here, since Normalize would divide by zero.
            ASSERT_GT(datagen::Dot(normal, normal), 0) << "stage " << n << ": a wall triangle without area";
            ASSERT_NEAR(normal.y, 0, 1e-3f);
            // In front of the wall lies a floor, and the wall rises at least 160 above it.
            const Vec3 unit = datagen::Normalize(normal);
            float lowest = 1e9f, highest = -1e9f;
            Vec3 centre{0, 0, 0};
            for (const Vec3& p : t.p) {
                lowest = std::min(lowest, p.y);
                highest = std::max(highest, p.y);
                centre = centre + p * (1.0f / 3);
            }
            // The probe point lies 200 units out on the side the normal points to, which must be
            // walkable.
            const Vec3 front = centre + unit * 200.0f;
            // Limiting the search to the wall's highest corner ignores floors above the wall.
            const float ground = FloorUnder(s, front.x, front.z, highest);
            ASSERT_GT(ground, -1e8f) << "stage " << n << ": nothing to stand on in front of a wall";
            EXPECT_LE(ground, highest - 160) << "stage " << n << " wall at " << centre.x << "," << centre.y << "," << centre.z << " facing " << unit.x << "," << unit.z;
        }
    }
}

// Reading each cell at a zero offset checks its triangles in cell-local units; the radius limit is
// 8 * 2400 = 19200.
TEST(Stages, EveryCellLiesWithinEightCellUnitsOfItsOrigin) {
    for (int n = 0; n < 3; ++n)
        for (const auto& [base, offset] : LoadStage(n).cells)
            for (const char* suffix : {"_h.dec", "_w.dec"})
                for (const Triangle& t : ReadDec(base + suffix, {0, 0, 0}))
                    for (const Vec3& p : t.p) {
                        ASSERT_LE(std::hypot(p.x, p.z), 8 * 2400.0f) << base << suffix;
                        // The broad test keeps a triangle only when its first corner is near.
                        ASSERT_LE(std::hypot(p.x - t.p[0].x, p.z - t.p[0].z), 2400 * 1.5f) << base << suffix;
                    }
}

TEST(Stages, ObjectMeshesFillTheirHitBoxes) {
    struct Case {
        const char* name;
        Vec3 lo, hi;
    };
    const Case cases[] = {{"nsx", {-10, 0, -16}, {10, 6, 16}}, {"plane", {-1, 0, -1}, {1, 0, 1}},
                          {"box", {-1, -1, -1}, {1, 1, 1}},    {"box2", {-1, 0, -1}, {1, 2, 1}},
                          {"jump", {-1, 0, -1}, {1, 2, 1}},    {"break", {-1, 0, -1}, {1, 2, 1}}};
    for (const Case& c : cases) {
        const std::string text = ReadText(std::string("x\\object\\") + c.name + ".x");
        ASSERT_FALSE(text.empty()) << c.name;
        // Vertex lines of the mesh: "x;y;z;," up to the face count.
        const size_t mesh = text.find("Mesh ");
        // The first '{' after "Mesh " opens the block that begins with the vertex count and its
        // ';'.
        std::istringstream in(text.substr(text.find('{', mesh) + 1));
        int count = 0;
        char sep;
        in >> count >> sep;
        Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        for (int i = 0; i < count; ++i) {
            Vec3 p;
            in >> p.x >> sep >> p.y >> sep >> p.z >> sep >> sep;
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        EXPECT_NEAR(lo.x, c.lo.x, 0.5f) << c.name;
        EXPECT_NEAR(hi.x, c.hi.x, 0.5f) << c.name;
        EXPECT_NEAR(lo.z, c.lo.z, 0.5f) << c.name;
        EXPECT_NEAR(hi.z, c.hi.z, 0.5f) << c.name;
        EXPECT_NEAR(hi.y, c.hi.y, 0.1f) << c.name;
    }
}

// Each vertex must lie at distance 3 from the origin.
TEST(Stages, SkyDomeFacesItsInsideAndHasARadiusOfThree) {
    const std::string text = ReadText("x\\sky.x");
    const size_t mesh = text.find("Mesh ");
    std::istringstream in(text.substr(text.find('{', mesh) + 1));
    int count = 0;
    char sep;
    in >> count >> sep;
    std::vector<Vec3> v(static_cast<size_t>(count));
    // Each face row reads as "n;a,b,c;," and then the next count is read.
    for (Vec3& p : v) in >> p.x >> sep >> p.y >> sep >> p.z >> sep >> sep;
    int faces = 0;
    in >> faces >> sep;
    float volume = 0;
    for (int i = 0; i < faces; ++i) {
        int n, a, b, c;
        in >> n >> sep >> a >> sep >> b >> sep >> c >> sep >> sep;
        // a · ((b - a) × (c - a)) equals a · (b × c), which is six times the signed volume of the
        // tetrahedron from the origin. Over a closed mesh, the sum is six times the enclosed
        // volume.
        volume += datagen::Dot(v[size_t(a)], datagen::Cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]));
    }
    EXPECT_LT(volume, 0) << "seen from inside, the faces wind inwards";
    for (const Vec3& p : v) EXPECT_NEAR(std::sqrt(datagen::Dot(p, p)), 3.0f, 1e-3f);
}
