// The characters' .x files read back: rigid mesh frames, one animation set covering every
// motion, keys that reproduce the generator's poses under the game's key rules, and weapons
// that reach an enemy at the distance the push-apart leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

#include "tests/tools/data_files.h"
#include "tools/datagen.h"

using namespace data_test;
using datagen::Mat4;
using datagen::Vec3;

namespace {

struct Keys {
    std::vector<std::array<float, 5>> rotations;  // time, w, x, y, z as stored
    std::vector<std::array<float, 4>> positions;  // time, x, y, z
};

// The animation keys of a text .x file by target frame name.
std::map<std::string, Keys> ReadAnimations(const std::string& text) {
    std::map<std::string, Keys> out;
    for (size_t at = text.find(" Animation {"); at != std::string::npos; at = text.find(" Animation {", at + 1)) {
        const size_t open = text.find('{', text.find('{', at) + 1), close = text.find('}', open);
        std::string name = text.substr(open + 1, close - open - 1);
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        Keys& keys = out[name];
        const size_t end = text.find("\n }", close);
        for (size_t k = text.find("AnimationKey {", close); k != std::string::npos && k < end;
             k = text.find("AnimationKey {", k + 1)) {
            std::istringstream in(text.substr(k + 14, text.find('}', k) - k - 14));
            int type = 0, count = 0;
            char sep;
            in >> type >> sep >> count >> sep;
            for (int i = 0; i < count; ++i) {
                float time = 0;
                int n = 0;
                in >> time >> sep >> n >> sep;
                std::vector<float> v(static_cast<size_t>(n));
                for (int j = 0; j < n; ++j) in >> v[size_t(j)] >> sep;
                in >> sep >> sep;  // ";;" then "," or ";"
                if (type == 0) keys.rotations.push_back({time, v[0], v[1], v[2], v[3]});
                if (type == 2) keys.positions.push_back({time, v[0], v[1], v[2]});
            }
        }
    }
    return out;
}

// The frame matrix the game's key rules give at an integer time that has its own key: the
// stored quaternion with x, y, z negated, as a rotation matrix, then the position.
Mat4 KeyMatrix(const Keys& k, int time) {
    const auto& r = k.rotations[size_t(time)];
    const float w = r[1], x = -r[2], y = -r[3], z = -r[4];
    Mat4 m;
    m(0, 0) = 1 - 2 * (y * y + z * z), m(0, 1) = 2 * (x * y + z * w), m(0, 2) = 2 * (x * z - y * w);
    m(1, 0) = 2 * (x * y - z * w), m(1, 1) = 1 - 2 * (x * x + z * z), m(1, 2) = 2 * (y * z + x * w);
    m(2, 0) = 2 * (x * z + y * w), m(2, 1) = 2 * (y * z - x * w), m(2, 2) = 1 - 2 * (x * x + y * y);
    const auto& p = k.positions[size_t(time)];
    m(3, 0) = p[1], m(3, 1) = p[2], m(3, 2) = p[3];
    return m;
}

struct Character {
    int index;
    std::string file;
    std::map<std::string, Keys> keys;
    int parts;
    // Model-space matrix of mesh frame k at a time, composed down the chain from the file's keys.
    Mat4 Pose(int k, int time) const {
        Mat4 m;
        for (int j = 0; j <= k; ++j) m = KeyMatrix(keys.at(file + "_" + std::to_string(j)), time) * m;
        return m;
    }
};

Character Load(int index) {
    Character c;
    c.index = index;
    c.file = datagen::CharacterFileName(index);
    c.keys = ReadAnimations(ReadText("x\\" + c.file + ".x"));
    c.parts = datagen::CharacterMeshFrameCount(index);
    return c;
}

// Motion entries (start, end, loop, hit) of a motion file.
std::vector<std::array<int, 4>> Motions(const std::string& file) {
    const std::string text = ReadText(file);
    const size_t colon = text.find(':');
    const int count = std::atoi(text.c_str() + colon + 1);
    std::vector<std::array<int, 4>> out;
    size_t line = text.find('\n', colon) + 1;
    for (int i = 0; i < count; ++i) {
        std::array<int, 4> e{};
        std::sscanf(text.c_str() + line, "%d,%d,%d,%d", &e[0], &e[1], &e[2], &e[3]);
        out.push_back(e);
        line = text.find('\n', line) + 1;
    }
    return out;
}

const char* const kMotionFiles[] = {"chara\\hero_motion.txt", "chara\\goblin_motion.txt", "chara\\knight_motion.txt"};

// The game's weapon test: the foot of p on a-b lies on the segment and p is nearer than 400.
bool WeaponHits(Vec3 a, Vec3 b, Vec3 p) {
    const Vec3 ab = b - a, ap = p - a;
    const float t = datagen::Dot(ab, ap) / datagen::Dot(ab, ab);
    if (!(t >= 0 && t <= 1)) return false;
    const Vec3 d = ab * t - ap;
    return std::sqrt(datagen::Dot(d, d)) < 400;
}

}  // namespace

TEST(Models, CharactersAreRigidMeshFramesUnderOneAnimationSet) {
    ASSERT_EQ(datagen::CharacterCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const Character c = Load(i);
        const std::string text = ReadText("x\\" + c.file + ".x");
        size_t meshes = 0;
        for (size_t at = text.find("\n Mesh "); at != std::string::npos; at = text.find(" Mesh ", at + 1)) ++meshes;
        EXPECT_EQ(text.find("SkinWeights"), std::string::npos);
        EXPECT_EQ(text.find("AnimationSet"), text.rfind("AnimationSet"));
        EXPECT_LE(c.parts, 32);
        EXPECT_EQ(c.keys.size(), size_t(c.parts));
        int lastEnd = 0;
        for (const auto& m : Motions(kMotionFiles[i])) lastEnd = std::max(lastEnd, m[1]);
        for (const auto& [name, keys] : c.keys) {
            ASSERT_FALSE(keys.rotations.empty()) << name;
            EXPECT_GT(keys.rotations.back()[0], float(lastEnd)) << name << ": the loop period must pass every motion";
            EXPECT_GT(keys.positions.back()[0], float(lastEnd)) << name;
        }
    }
    EXPECT_GE(Load(0).parts, 10);  // the spark trails use mesh frames 8 and 9
}

TEST(Models, FileKeysReproduceTheGeneratedPoses) {
    for (int i = 0; i < 3; ++i) {
        const Character c = Load(i);
        for (int time : {0, 30, 85, 115, 122, 145, 180, 210}) {
            if (time > datagen::CharacterLastKey(i)) continue;
            for (int k = 0; k < c.parts; ++k) {
                const Mat4 expected = datagen::CharacterPartPose(i, k, time), got = c.Pose(k, time);
                for (int e = 0; e < 16; ++e)
                    ASSERT_NEAR(got.m[size_t(e)], expected.m[size_t(e)], 2e-3f)
                        << c.file << " part " << k << " time " << time << " element " << e;
            }
        }
    }
}

TEST(Models, EveryAttackReachesAnEnemyStandingAtPushDistance) {
    for (int i = 0; i < 3; ++i) {
        const Character c = Load(i);
        const float scale = float(datagen::CharacterScale(i));
        const int boneA = datagen::CharacterWeaponBoneA(i), boneB = datagen::CharacterWeaponBoneB(i);
        for (const auto& motion : Motions(kMotionFiles[i])) {
            if (motion[3] != 1) continue;
            for (float distance : {356.0f, 380.0f, 400.0f}) {
                // Heading 0 faces -z; the target is 200 above the victim's feet.
                const Vec3 target{0, 200, -distance};
                bool hit = false;
                for (int f = motion[0]; f < motion[1] && !hit; ++f) {
                    const Vec3 a = datagen::TransformPoint(c.Pose(boneA, f), {0, 0, 0}) * scale;
                    const Vec3 b = datagen::TransformPoint(c.Pose(boneB, f), {0, 0, 0}) * scale;
                    hit = WeaponHits(b, a, target);
                }
                EXPECT_TRUE(hit) << c.file << " motion " << motion[0] << "-" << motion[1] << " at " << distance;
            }
        }
    }
}

TEST(Models, CharactersStandAFewHundredUnitsTallOnTheirFeet) {
    for (int i = 0; i < 3; ++i) {
        float lo = 1e9f, hi = -1e9f;
        for (int k = 0; k < datagen::CharacterMeshFrameCount(i); ++k) {
            const datagen::Mesh mesh = datagen::CharacterPartMesh(i, k);
            const Mat4 pose = datagen::CharacterPartPose(i, k, 0);
            for (const auto& v : mesh.vertices) {
                const float y = datagen::TransformPoint(pose, v.pos).y * float(datagen::CharacterScale(i));
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            }
        }
        EXPECT_NEAR(lo, 0, 20) << datagen::CharacterFileName(i);
        EXPECT_GT(hi - lo, 200) << datagen::CharacterFileName(i);
        EXPECT_LT(hi - lo, 500) << datagen::CharacterFileName(i);
    }
}

TEST(Models, ClosedPartsWindOutwards) {
    // A closed mesh whose faces wind outwards encloses a positive volume.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < datagen::CharacterMeshFrameCount(i); ++k) {
            const datagen::Mesh mesh = datagen::CharacterPartMesh(i, k);
            if (mesh.name.find("part7") != std::string::npos && i == 0) continue;  // the cape has two sides
            float volume = 0;
            for (const auto& f : mesh.faces) {
                const Vec3 a = mesh.vertices[f[0]].pos, b = mesh.vertices[f[1]].pos, c = mesh.vertices[f[2]].pos;
                volume += datagen::Dot(a, datagen::Cross(b - a, c - a));
            }
            EXPECT_GT(volume, 0) << mesh.name;
        }
}
