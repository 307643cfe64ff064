// The models: the hero and two enemies as rigid parts on a chain of frames with one animation
// set whose key ticks are game frames; the stage objects at the sizes of their hit boxes; the
// sky dome, the loading scene's gem, the debug ball and the water surface; and their skins.
//
// A character's mesh frames are nested one inside the next, so the order in which the game
// draws (and captures) them is simply the nesting depth: part k is captured matrix k. Each part
// is posed in model space by the motion code below and written relative to the part before it.
#include <cmath>
#include <functional>

#include "tools/datagen.h"

namespace datagen {
namespace {

constexpr float kPi = 3.14159265f;

// ---- skins -----------------------------------------------------------------------------------

// A 256 x 256 atlas of 4 x 4 swatches, each a shaded material; parts map into one swatch.
struct Swatch {
    // Each swatch's texels blend from light to dark by a shade value t that the pattern shapes.
    Rgba light, dark;
    int pattern = 0;  // 0 plain, 1 cloth weave, 2 metal sheen, 3 hair strands, 4 scales, 5 wood
};

// Swatch index maps to column index % 4 and row index / 4, in quarters of the atlas. Index 6 gives
// (0.5078, 0.2578)-(0.7422, 0.4922): each edge is inset by 2 texels so samples stay inside the
// swatch.
UvRect Cell(int index) {
    const float u = float(index % 4) / 4, v = float(index / 4) / 4;
    const float inset = 2.0f / 256;
    return {u + inset, v + inset, u + 0.25f - inset, v + 0.25f - inset};
}

// Paints up to 16 swatches as 64 x 64 blocks at (i % 4 * 64, i / 4 * 64), the same layout Cell
// reads; extra swatches are ignored and unused blocks stay grey. t starts as a vertical gradient
// plus fractal noise that differs per swatch (seed + i * 7), and then each pattern perturbs or
// replaces it.
Image Atlas(const std::vector<Swatch>& swatches, int seed) {
    Image image(256, 256, {128, 128, 128, 255});
    for (size_t i = 0; i < swatches.size() && i < 16; ++i) {
        const Swatch& s = swatches[i];
        const int x0 = int(i % 4) * 64, y0 = int(i / 4) * 64;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const float u = float(x) / 64, v = float(y) / 64;
                float t = v * 0.7f + 0.3f * Fractal2(u * 4, v * 4, seed + int(i) * 7, 3);
                switch (s.pattern) {
                case 1: t += 0.12f * std::sin(u * 80) * std::sin(v * 80); break;
                case 2: t = 0.5f + 0.5f * std::sin((u * 1.5f + v) * 6.0f) * (1 - v * 0.5f); break;
                case 3: t = v * 0.5f + 0.5f * Noise2(u * 40, v * 3, seed + 3, 0); break;
                case 4: {
                    const float su = u * 6 + (int(v * 6) % 2) * 0.5f, sv = v * 6;
                    t = 0.3f + 0.7f * std::hypot(su - std::floor(su) - 0.5f, sv - std::floor(sv)) ;
                    break;
                }
                case 5: t = 0.5f + 0.4f * std::sin(u * 30 + 4 * Fractal2(u * 2, v * 8, seed, 3)); break;
                default: break;
                }
                image.at(x0 + x, y0 + y) = Opaque(Mix(s.light, s.dark, t));
            }
    }
    return image;
}

// Gives a textured material with the same specular value on all three channels.
Material Skin(const std::string& texture, float power = 24, float specular = 0.4f) {
    Material m;
    m.texture = texture;
    m.power = power;
    m.sr = m.sg = m.sb = specular;
    return m;
}

// ---- characters ------------------------------------------------------------------------------

// Everything that shapes one character: proportions, skin swatches and which parts it carries.
struct CharacterLook {
    const char* file;  // "hero" gives "x\hero.x" and "x\hero.bmp"
    // Passed as the atlas seed in MakeModels and returned by CharacterScale.
    int scale;
    float hipY, legLength, torsoLength, armLength, shoulderX, headRadius;
    float bladeLength;
    bool cape, shield;
    int weaponKind;  // 0 sword, 1 cleaver, 2 axe
    std::vector<Swatch> swatches;
    // Swatch indices: skin, hair, tunic, armour, leather, cape, blade, trim, eyes, shield.
};

// PartId values index PoseParts' matrix vector. The mesh-frame order is a different thing, set by
// PartsOf.
enum PartId { kPelvis, kTorso, kHead, kArmR, kArmL, kLegR, kLegL, kCape, kWeapon, kTip, kShield, kShinR, kShinL, kPartCount };

enum Swatches { sSkin, sHair, sTunic, sArmour, sLeather, sCape, sBlade, sTrim, sEyes, sShield };

const std::vector<CharacterLook>& Looks() {
    static const std::vector<CharacterLook> looks = {
        {"hero", 40, 4.0f, 3.9f, 2.6f, 2.5f, 1.1f, 0.66f, 7.2f, true, true, 0,
         {{{250, 214, 180, 255}, {196, 140, 110, 255}, 0},
          {{150, 90, 50, 255}, {70, 36, 20, 255}, 3},
          {{70, 110, 200, 255}, {24, 40, 100, 255}, 1},
          {{230, 234, 244, 255}, {110, 120, 150, 255}, 2},
          {{150, 100, 60, 255}, {70, 44, 26, 255}, 0},
          {{220, 40, 50, 255}, {110, 10, 30, 255}, 1},
          {{250, 252, 255, 255}, {150, 170, 200, 255}, 2},
          {{255, 226, 120, 255}, {170, 110, 30, 255}, 2},
          {{30, 30, 60, 255}, {12, 12, 30, 255}, 0},
          {{60, 90, 180, 255}, {230, 200, 90, 255}, 1}}},
        {"goblin", 40, 2.9f, 2.8f, 2.0f, 2.3f, 0.95f, 0.8f, 5.0f, false, false, 1,
         {{{150, 200, 90, 255}, {70, 110, 40, 255}, 4},
          {{60, 40, 30, 255}, {30, 20, 12, 255}, 3},
          {{150, 110, 70, 255}, {80, 56, 30, 255}, 1},
          {{140, 130, 120, 255}, {60, 56, 50, 255}, 2},
          {{120, 80, 50, 255}, {60, 36, 20, 255}, 0},
          {{120, 80, 50, 255}, {60, 36, 20, 255}, 1},
          {{200, 200, 190, 255}, {100, 96, 90, 255}, 2},
          {{180, 60, 40, 255}, {90, 20, 10, 255}, 0},
          {{255, 220, 60, 255}, {200, 120, 20, 255}, 0},
          {{120, 80, 50, 255}, {60, 36, 20, 255}, 5}}},
        {"knight", 44, 4.3f, 4.2f, 2.9f, 2.8f, 1.35f, 0.7f, 6.0f, false, false, 2,
         {{{120, 120, 130, 255}, {60, 60, 70, 255}, 0},
          {{200, 40, 40, 255}, {100, 10, 20, 255}, 3},
          {{80, 40, 90, 255}, {34, 14, 40, 255}, 1},
          {{120, 126, 150, 255}, {40, 44, 60, 255}, 2},
          {{80, 60, 50, 255}, {40, 28, 20, 255}, 0},
          {{90, 30, 60, 255}, {40, 10, 30, 255}, 1},
          {{220, 224, 236, 255}, {100, 106, 130, 255}, 2},
          {{200, 170, 90, 255}, {110, 80, 30, 255}, 2},
          {{255, 80, 40, 255}, {200, 20, 10, 255}, 0},
          {{120, 80, 50, 255}, {60, 36, 20, 255}, 5}}},
    };
    return looks;
}

// Returns the nesting order, where position k is mesh frame k. The hero gets 13 parts (cape at 7,
// weapon at 8, tip at 9, shield at 10); the goblin and the knight get 11, with the weapon at 7 and
// the tip at 8.
std::vector<PartId> PartsOf(const CharacterLook& look) {
    std::vector<PartId> parts = {kPelvis, kTorso, kHead, kArmR, kArmL, kLegR, kLegL};
    if (look.cape) parts.push_back(kCape);
    parts.push_back(kWeapon);
    parts.push_back(kTip);
    if (look.shield) parts.push_back(kShield);
    // The shins come last so that the weapon keeps its mesh-frame numbers.
    parts.push_back(kShinR);
    parts.push_back(kShinL);
    return parts;
}

// The motions on the one time line: (start, end); the motion files hold the same numbers.
struct Span {
    int start, end;
};
// Both ends of each span are inclusive, and frames between spans fall to the default stance. The
// enemy spans overlap the hero's, but MotionPose picks by the hero flag.
const Span kStand{0, 60}, kRun{70, 102}, kAttack1{110, 130}, kHit{140, 160}, kAttack2{170, 190},
    kAttack3{200, 226};
const Span kEnemyAttack{110, 140}, kEnemyHit{150, 170};

// This is smoothstep: 0, 0.5 and 1 map to themselves, with zero slope at both ends.
float Ease(float t) { return t * t * (3 - 2 * t); }
float Lerp(float a, float b, float t) { return a + (b - a) * t; }

// The parameters the motions drive; directions are in the body's space (after its turn).
struct PoseParams {
    // The defaults are the resting stance. Arm and weapon are directions that need not be unit
    // length until MotionPose normalises them.
    float bob = 0, lunge = 0, bodyYaw = 0, lean = 0, twist = 0, nod = 0, cape = 0.15f;
    float legR = 0, legL = 0, kneeR = 0.05f, kneeL = 0.05f;
    Vec3 armR{-0.25f, -1, -0.15f}, armL{0.3f, -1, -0.1f};
    Vec3 weapon{-0.1f, -0.4f, -1};
};

// A horizontal sweep of the weapon: phi 0 points ahead (-z), negative to the right (-x).
void Sweep(PoseParams& p, float phi, float height) {
    // The arm trails the weapon at 0.85 of its angle, shifted 0.2 to the right, and the torso
    // twists by 30 %. At phi = 0 the weapon points along {0, height, -1} and the arm along {-0.2,
    // -0.25, -1}.
    p.weapon = {std::sin(phi), height, -std::cos(phi)};
    p.armR = {std::sin(phi * 0.85f) * 0.95f - 0.2f, -0.25f, -std::cos(phi * 0.85f)};
    p.twist = phi * 0.3f;
}

// Takes the first branch whose span contains the frame, in the order written. local maps a span
// onto 0..1, so frame 60 of kStand gives 1.
PoseParams MotionPose(const CharacterLook& look, bool hero, int frame) {
    PoseParams p;
    const float f = float(frame);
    auto in = [&](Span s) { return frame >= s.start && frame <= s.end; };
    auto local = [&](Span s) { return (f - float(s.start)) / float(s.end - s.start); };
    if (in(kStand)) {
        // One full sine period per 60 frames makes frames 0 and 60 identical, so the loop joins
        // up.
        const float ph = 2 * kPi * local(kStand);
        p.bob = 0.05f * std::sin(ph);
        p.nod = 0.03f * std::sin(ph + 1);
        p.armR.z += 0.05f * std::sin(ph);
        p.cape = 0.12f + 0.04f * std::sin(ph * 2);
        if (look.weaponKind == 2) p.weapon = {-0.15f, 0.9f, -0.3f};  // the axe rests on the shoulder
    } else if (in(kRun)) {
        const float ph = 2 * kPi * local(kRun);
        p.legR = 0.75f * std::sin(ph);
        p.legL = -0.75f * std::sin(ph);
        // Each knee bends only during its half of the stride. At ph = 0 the right leg is straight
        // down, with kneeR = 1.2 and kneeL = 0.2.
        p.kneeR = 0.2f + 1.0f * std::max(0.0f, std::cos(ph));
        p.kneeL = 0.2f + 1.0f * std::max(0.0f, -std::cos(ph));
        p.bob = 0.18f * std::fabs(std::sin(ph)) - 0.1f;
        p.lean = -0.22f;
        p.armR = {-0.3f, -1, 0.55f * std::sin(ph)};
        p.armL = {0.35f, -1, -0.55f * std::sin(ph)};
        p.weapon = {-0.3f, 0.25f, 1};
        p.cape = 0.7f + 0.1f * std::sin(ph * 2);
    } else if (hero && (in(kAttack1) || in(kAttack2))) {
        // The second attack mirrors the first. Wind-up takes the first 20 %, the swing the next 40
        // %, and the rest holds and settles. In kAttack1, frame 114 (u = 0.2) gives phi = -1.9,
        // and frame 118 (u = 0.4) gives -0.075.
        const bool back = in(kAttack2);
        const float u = local(back ? kAttack2 : kAttack1);
        const float from = back ? 1.9f : -1.9f, to = back ? -1.75f : 1.75f;
        float phi;
        if (u < 0.2f) phi = Lerp(back ? 1.0f : -1.0f, from, Ease(u / 0.2f));
        else if (u < 0.6f) phi = Lerp(from, to, Ease((u - 0.2f) / 0.4f));
        else phi = to;
        Sweep(p, phi, -0.05f);
        const float settle = u < 0.6f ? 0 : Ease((u - 0.6f) / 0.4f);
        // The lunge peaks at u = 0.4 and is back to 0 from u = 0.8 onward.
        p.lunge = 1.0f * std::sin(kPi * std::min(1.0f, u / 0.8f));
        p.lean = -0.15f;
        p.legR = 0.5f * std::sin(kPi * u);
        p.legL = -0.3f * std::sin(kPi * u);
        p.kneeR = 0.1f + 0.4f * std::sin(kPi * u);
        p.kneeL = 0.1f + 0.5f * std::sin(kPi * u);
        p.armL = {0.6f, -0.5f, -0.6f};
        p.cape = 0.3f + 0.4f * std::sin(kPi * u);
        // Back towards the stance at the end so the next motion starts near it.
        p.weapon = p.weapon * (1 - settle) + Vec3{-0.1f, -0.4f, -1} * settle;
        p.armR = p.armR * (1 - settle) + Vec3{-0.25f, -1, -0.15f} * settle;
        p.twist *= 1 - settle;
    } else if (hero && in(kAttack3)) {
        const float u = local(kAttack3);
        // The full turn runs between 15 % and 75 % of the motion. A yaw of -2π ends facing the
        // starting way.
        const float spin = u < 0.15f ? 0 : (u < 0.75f ? Ease((u - 0.15f) / 0.6f) : 1);
        p.bodyYaw = -2 * kPi * spin;
        Sweep(p, -1.5f, 0.0f);
        p.armR = {-1, -0.1f, -0.15f};
        p.armL = {1, -0.4f, 0};
        p.lunge = 0.6f * std::sin(kPi * u);
        p.bob = -0.4f * std::sin(kPi * u);
        p.legR = 0.4f;
        p.legL = -0.4f;
        p.kneeR = 0.3f;
        p.kneeL = 0.6f;
        p.cape = 1.1f * std::sin(kPi * u);
    } else if (!hero && in(kEnemyAttack)) {
        const float u = local(kEnemyAttack);
        float phi;
        // The enemy winds up to -2, swings across to 1.7, and returns to 0 by the end.
        if (u < 0.35f) phi = Lerp(-0.5f, -2.0f, Ease(u / 0.35f));
        else if (u < 0.7f) phi = Lerp(-2.0f, 1.7f, Ease((u - 0.35f) / 0.35f));
        else phi = Lerp(1.7f, 0.0f, Ease((u - 0.7f) / 0.3f));
        Sweep(p, phi, -0.1f);
        p.lunge = 1.2f * std::sin(kPi * u);
        p.lean = -0.2f * std::sin(kPi * u);
        p.legR = 0.4f * std::sin(kPi * u);
    } else if (in(hero ? kHit : kEnemyHit)) {
        const float u = local(hero ? kHit : kEnemyHit);
        // The recoil k peaks at u = 0.3125, returns to 0 at u = 0.625, and stays 0 after that.
        const float k = std::sin(kPi * std::min(1.0f, u * 1.6f));
        p.lean = 0.45f * k;
        p.nod = 0.3f * k;
        p.bob = -0.3f * k;
        p.armR = {-0.9f, -0.2f * k - 0.6f, 0.4f * k};
        p.armL = {0.9f, -0.2f * k - 0.6f, 0.4f * k};
        p.weapon = {-0.5f, 0.6f, 0.4f};
        p.legR = -0.3f * k;
        p.legL = 0.35f * k;
        p.kneeR = 0.1f + 0.3f * k;
        p.kneeL = 0.1f + 0.6f * k;
        p.cape = 0.5f * k + 0.1f;
    }
    // The blends and fixed vectors are not unit length. handR and handL scale these directions by
    // armLength, so they must be unit.
    p.armR = Normalize(p.armR);
    p.armL = Normalize(p.armL);
    p.weapon = Normalize(p.weapon);
    return p;
}

// Four frames past the last span: 230 for the hero and 174 for the enemies.
int LastKey(bool hero) { return hero ? kAttack3.end + 4 : kEnemyHit.end + 4; }

// Model-space matrices of every part at one frame.
std::vector<Mat4> PoseParts(const CharacterLook& look, int frame) {
    // Only the hero's look has a cape, so the cape flag doubles as the hero test.
    const bool hero = look.cape;
    const PoseParams p = MotionPose(look, hero, frame);
    // Products read local first, then parent, with translation in row 3; CharacterFile reads
    // positions from r(3, 0..2).
    const Mat4 body = RotationY(p.bodyYaw);
    auto toModel = [&](Vec3 d) { return TransformNormal(body, d); };
    std::vector<Mat4> m(kPartCount);
    m[kPelvis] = Translation({0, look.hipY + p.bob, 0}) * body;
    // The lunge moves the pelvis along the turned body's forward (-z) in model space.
    m[kPelvis] = m[kPelvis] * Translation(TransformPoint(body, {0, 0, -p.lunge}));
    m[kTorso] = RotationX(p.lean) * RotationY(p.twist) * m[kPelvis];
    m[kHead] = RotationX(p.nod) * Translation({0, look.torsoLength + 0.1f, 0}) * m[kTorso];
    // The shoulders are model-space points on the torso. Arms are not multiplied by the torso
    // matrix; they are rebuilt from a direction and a point.
    const Vec3 shoulderR = TransformPoint(m[kTorso], {-look.shoulderX, look.torsoLength - 0.35f, 0});
    const Vec3 shoulderL = TransformPoint(m[kTorso], {look.shoulderX, look.torsoLength - 0.35f, 0});
    const Vec3 armR = toModel(p.armR), armL = toModel(p.armL);
    // The arm mesh runs from 0 down to -armLength along y, which is why the direction is negated.
    m[kArmR] = AlignY(armR * -1.0f) * Translation(shoulderR);
    m[kArmL] = AlignY(armL * -1.0f) * Translation(shoulderL);
    m[kLegR] = RotationX(p.legR) * Translation({-look.shoulderX * 0.45f, 0, 0}) * m[kPelvis];
    m[kLegL] = RotationX(p.legL) * Translation({look.shoulderX * 0.45f, 0, 0}) * m[kPelvis];
    // A bent knee swings the shin backwards.
    m[kShinR] = RotationX(-p.kneeR) * Translation({0, -look.legLength / 2, 0}) * m[kLegR];
    m[kShinL] = RotationX(-p.kneeL) * Translation({0, -look.legLength / 2, 0}) * m[kLegL];
    m[kCape] = RotationX(p.cape) * Translation({0, look.torsoLength - 0.3f, 0.5f}) * m[kTorso];
    const Vec3 handR = shoulderR + armR * look.armLength;
    const Vec3 handL = shoulderL + armL * look.armLength;
    // The weapon's y axis follows the weapon direction from the right hand, and the tip sits
    // bladeLength along that axis.
    m[kWeapon] = AlignY(toModel(p.weapon)) * Translation(handR);
    m[kTip] = Translation({0, look.bladeLength, 0}) * m[kWeapon];
    // The shield takes only the left hand's position, with a fixed 0.5 turn about y.
    m[kShield] = RotationY(0.5f) * Translation(handL + Vec3{0.25f, 0, 0});
    return m;
}

// Each mesh is in its part's own space. s scales widths by torso length against the hero's 2.6:
// the goblin gets 2.0 / 2.6 ≈ 0.77.
Mesh PartMesh(const CharacterLook& look, PartId part) {
    Mesh mesh;
    mesh.name = std::string(look.file) + "_part" + std::to_string(int(part));
    mesh.materials.push_back(Skin(std::string(look.file) + ".bmp"));
    const float s = look.torsoLength / 2.6f;
    switch (part) {
    case kPelvis:
        AddBox(mesh, {-0.75f * s, -0.3f, -0.48f * s}, {0.75f * s, 0.3f, 0.48f * s}, Cell(sLeather), 0);
        AddBox(mesh, {-0.2f, -0.25f, -0.52f * s}, {0.2f, 0.2f, -0.46f * s}, Cell(sTrim), 0);
        AddTube(mesh, -1.0f * s, -0.2f, 0.9f * s, 0.78f * s, 10, Cell(sTunic), 0, 1, 0.75f);
        break;
    case kTorso:
        AddTube(mesh, 0, look.torsoLength * 0.95f, 0.72f * s, 0.9f * s, 10, Cell(sTunic), 0, 1, 0.72f);
        AddTube(mesh, look.torsoLength * 0.35f, look.torsoLength * 0.92f, 0.78f * s, 0.94f * s, 10, Cell(sArmour), 0,
                1, 0.76f);
        AddSphere(mesh, {-look.shoulderX * 0.92f, look.torsoLength - 0.3f, 0}, {0.5f * s, 0.42f * s, 0.5f * s}, 5, 8,
                  Cell(sArmour), 0);
        AddSphere(mesh, {look.shoulderX * 0.92f, look.torsoLength - 0.3f, 0}, {0.5f * s, 0.42f * s, 0.5f * s}, 5, 8,
                  Cell(sArmour), 0);
        AddTube(mesh, look.torsoLength * 0.9f, look.torsoLength + 0.2f, 0.25f, 0.22f, 8, Cell(sSkin), 0);
        break;
    case kHead: {
        const float r = look.headRadius;
        AddSphere(mesh, {0, r, 0}, {r * 0.92f, r, r * 0.95f}, 8, 12, Cell(sSkin), 0);
        AddSphere(mesh, {0, r * 1.22f, r * 0.16f}, {r * 1.0f, r * 0.82f, r * 0.98f}, 6, 12, Cell(sHair), 0);
        AddBox(mesh, {-0.32f * r, 0.95f * r, -0.97f * r}, {-0.12f * r, 1.2f * r, -0.84f * r}, Cell(sEyes), 0);
        AddBox(mesh, {0.12f * r, 0.95f * r, -0.97f * r}, {0.32f * r, 1.2f * r, -0.84f * r}, Cell(sEyes), 0);
        // weaponKind also picks the head extras: 1 (the goblin) gets long ears and 2 (the knight)
        // a horned helm.
        if (look.weaponKind == 1) {  // long ears
            Mesh ear;
            ear.materials = mesh.materials;
            AddTube(ear, 0, 0.9f, 0.18f, 0.0f, 4, Cell(sSkin), 0, 1, 0.4f);
            mesh.Append(ear, RotationZ(1.2f) * Translation({-r * 0.85f, r, 0}));
            mesh.Append(ear, RotationZ(-1.2f) * Translation({r * 0.85f, r, 0}));
        }
        if (look.weaponKind == 2) {  // horned helm
            Mesh horn;
            horn.materials = mesh.materials;
            AddTube(horn, 0, 0.9f, 0.16f, 0.0f, 6, Cell(sTrim), 0);
            mesh.Append(horn, RotationZ(0.6f) * Translation({-r * 0.7f, r * 1.5f, 0}));
            mesh.Append(horn, RotationZ(-0.6f) * Translation({r * 0.7f, r * 1.5f, 0}));
            AddBox(mesh, {-r * 0.75f, r * 0.75f, -r * 1.02f}, {r * 0.75f, r * 0.88f, -r * 0.6f}, Cell(sArmour), 0);
        }
        break;
    }
    case kArmR:
    case kArmL:
        AddTube(mesh, -look.armLength, 0, 0.24f * s, 0.3f * s, 8, Cell(part == kArmR ? sSkin : sTunic), 0);
        AddTube(mesh, -look.armLength * 0.55f, -look.armLength * 0.05f, 0.3f * s, 0.33f * s, 8, Cell(sTunic), 0);
        AddSphere(mesh, {0, -look.armLength, 0}, {0.33f, 0.33f, 0.33f}, 5, 8, Cell(sLeather), 0);
        break;
    case kLegR:
    case kLegL:
        AddTube(mesh, -look.legLength / 2 - 0.1f, 0, 0.31f * s, 0.38f * s, 8, Cell(sTunic), 0);
        break;
    case kShinR:
    case kShinL: {
        const float l = look.legLength / 2;
        AddSphere(mesh, {0, 0, 0}, {0.3f * s, 0.3f * s, 0.3f * s}, 4, 8, Cell(sTunic), 0);
        AddTube(mesh, -l, 0, 0.27f * s, 0.31f * s, 8, Cell(sTunic), 0);
        AddTube(mesh, -l * 0.95f, -l * 0.45f, 0.33f * s, 0.35f * s, 8, Cell(sLeather), 0);
        AddBox(mesh, {-0.32f * s, -l, -0.62f * s}, {0.32f * s, -l + 0.45f, 0.32f * s}, Cell(sLeather), 0);
        break;
    }
    case kCape: {
        const UvRect uv = Cell(sCape);
        // The cape is a flat sheet hanging 3.3 down and 0.25 back from the torso's top.
        const Vec3 a{-0.85f, 0, 0}, b{0.85f, 0, 0}, c{1.05f, -3.3f, 0.25f}, d{-1.05f, -3.3f, 0.25f};
        const Vec3 n{0, 0, 1};
        auto v = [&](Vec3 p, Vec3 nn, float u, float vv) { return MeshVertex{p, nn, u, vv}; };
        // Both sides: the back faces +z, the inside faces -z.
        mesh.AddQuad(v(b, n, uv.u1, uv.v0), v(a, n, uv.u0, uv.v0), v(d, n, uv.u0, uv.v1), v(c, n, uv.u1, uv.v1), 0);
        mesh.AddQuad(v(a, n * -1, uv.u0, uv.v0), v(b, n * -1, uv.u1, uv.v0), v(c, n * -1, uv.u1, uv.v1),
                     v(d, n * -1, uv.u0, uv.v1), 0);
        break;
    }
    case kWeapon:
        AddTube(mesh, -0.7f, 0.3f, 0.13f, 0.13f, 6, Cell(sLeather), 0);
        if (look.weaponKind == 0) {
            AddBox(mesh, {-0.6f, 0.3f, -0.14f}, {0.6f, 0.5f, 0.14f}, Cell(sTrim), 0);
            AddTube(mesh, 0.5f, look.bladeLength - 0.6f, 0.22f, 0.18f, 4, Cell(sBlade), 0, 1, 0.25f, false);
            AddTube(mesh, look.bladeLength - 0.6f, look.bladeLength, 0.18f, 0.0f, 4, Cell(sBlade), 0, 1, 0.25f,
                    false);
            AddSphere(mesh, {0, -0.8f, 0}, {0.2f, 0.2f, 0.2f}, 4, 6, Cell(sTrim), 0);
        } else if (look.weaponKind == 1) {
            AddBox(mesh, {-0.3f, 0.3f, -0.1f}, {0.3f, 0.45f, 0.1f}, Cell(sTrim), 0);
            AddBox(mesh, {-0.12f, 0.45f, -0.06f}, {0.55f, look.bladeLength, 0.06f}, Cell(sBlade), 0);
        } else {
            AddTube(mesh, 0.3f, look.bladeLength, 0.12f, 0.12f, 6, Cell(sLeather), 0);
            AddBox(mesh, {-1.4f, look.bladeLength - 1.6f, -0.08f}, {0.1f, look.bladeLength - 0.1f, 0.08f},
                   Cell(sBlade), 0);
        }
        break;
    case kTip:
        AddSphere(mesh, {0, 0, 0}, {0.12f, 0.12f, 0.12f}, 4, 6, Cell(sBlade), 0);
        break;
    case kShield: {
        Mesh disc;
        disc.materials = mesh.materials;
        AddTube(disc, -0.12f, 0.12f, 1.15f, 1.05f, 14, Cell(sShield), 0);
        AddSphere(disc, {0, 0.12f, 0}, {0.3f, 0.2f, 0.3f}, 4, 8, Cell(sTrim), 0);
        // The disc's face turns forward and out to the left.
        mesh.Append(disc, RotationX(-kPi / 2));
        break;
    }
    case kPartCount:
        break;
    }
    return mesh;
}

// Poses every part at frames 0 to LastKey and re-expresses each one relative to the part before it
// in PartsOf order, matching the nesting. Frame transforms take frame 0, and every part gets one
// rotation key and one position key per game frame.
XFile CharacterFile(const CharacterLook& look) {
    const std::vector<PartId> parts = PartsOf(look);
    const int last = LastKey(look.cape);
    std::vector<std::vector<Mat4>> poses;
    for (int f = 0; f <= last; ++f) poses.push_back(PoseParts(look, f));
    auto relative = [&](size_t k, int f) {
        const Mat4& own = poses[size_t(f)][size_t(parts[k])];
        // The pelvis stays in model space. RigidInverse suits these matrices because PoseParts
        // builds them from rotations and translations only.
        return k == 0 ? own : own * RigidInverse(poses[size_t(f)][size_t(parts[k - 1])]);
    };
    XFile file;
    file.animationSetName = std::string(look.file) + "_motion";
    XFrame top;
    top.name = std::string(look.file) + "_root";
    // Innermost first, then each part wraps the next one.
    XFrame inner;
    // Built inside out: the last part is made first, and each new frame takes the chain so far as
    // its only child, copied by value.
    for (size_t k = parts.size(); k-- > 0;) {
        XFrame frame;
        // Names use the chain index k rather than PartId, and the animation loop below addresses
        // frames by the same names.
        frame.name = std::string(look.file) + "_" + std::to_string(k);
        frame.transform = relative(k, 0);
        frame.meshes.push_back(PartMesh(look, parts[k]));
        if (k + 1 < parts.size()) frame.children.push_back(inner);
        inner = frame;
    }
    top.children.push_back(inner);
    file.frames.push_back(top);
    for (size_t k = 0; k < parts.size(); ++k) {
        XAnimation a;
        a.frame = std::string(look.file) + "_" + std::to_string(k);
        RotationKey previous{};
        for (int f = 0; f <= last; ++f) {
            const Mat4 r = relative(k, f);
            RotationKey key = RotationKeyFor(uint32_t(f), r);
            // q and -q are the same rotation. Flipping the sign when the dot product with the
            // previous key is negative keeps interpolation on the shorter arc.
            if (f > 0 && key.w * previous.w + key.x * previous.x + key.y * previous.y + key.z * previous.z < 0)
                key = {key.time, -key.w, -key.x, -key.y, -key.z};
            a.rotations.push_back(key);
            previous = key;
            a.positions.push_back({uint32_t(f), {r(3, 0), r(3, 1), r(3, 2)}});
        }
        file.animations.push_back(a);
    }
    return file;
}

// ---- static meshes -------------------------------------------------------------------------

Mesh SingleMaterialMesh(const std::string& name, const Material& material) {
    Mesh mesh;
    mesh.name = name;
    mesh.materials.push_back(material);
    return mesh;
}

// Writes a single unnamed-motion frame holding one mesh.
bool WriteMesh(const std::filesystem::path& path, const Mesh& mesh) {
    XFile file;
    XFrame frame;
    frame.name = mesh.name + "_frame";
    frame.meshes.push_back(mesh);
    file.frames.push_back(frame);
    return WriteXFile(path, file);
}

enum ObjectSwatch { oPaint, oGlass, oTyre, oCrate, oStripes, oSpring, oCracked, oBall, oPlate, oChrome, oLamp };

// The swatch order matches ObjectSwatch, so Cell(oX) finds the right block. The overlays below
// paint onto stripes (0, 64), crate (192, 0), cracked (128, 64) and ball (192, 64).
bool MakeObjects(const std::filesystem::path& dir) {
    const std::vector<Swatch> swatches = {
        {{230, 50, 40, 255}, {120, 10, 20, 255}, 2},   {{170, 210, 240, 255}, {40, 60, 100, 255}, 2},
        {{60, 60, 66, 255}, {20, 20, 24, 255}, 0},     {{200, 150, 90, 255}, {110, 70, 36, 255}, 5},
        {{250, 210, 40, 255}, {60, 50, 40, 255}, 0},   {{110, 220, 120, 255}, {30, 100, 60, 255}, 2},
        {{160, 156, 150, 255}, {70, 66, 62, 255}, 0},  {{250, 250, 250, 255}, {210, 60, 60, 255}, 0},
        {{190, 180, 160, 255}, {100, 94, 84, 255}, 0}, {{240, 244, 250, 255}, {110, 116, 130, 255}, 2},
        {{255, 250, 200, 255}, {230, 200, 120, 255}, 0},
    };
    Image atlas = Atlas(swatches, 77);
    // Stripes on the lift, planks on the crate, cracks on the breakable block, a band on the ball.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Diagonal bands, each 8 texels wide.
            if (((x + y) / 8) % 2) atlas.at(x, 64 + y) = Opaque(Rgba{40, 36, 30, 255});
            // Plank seams 2 texels wide, repeating every 21 texels.
            if (x % 21 < 2 || y % 21 < 2) atlas.at(192 + x, y) = Opaque(Rgba{90, 56, 30, 255});
            // Cracks are drawn where the noise passes close to 0.5, which gives thin contour
            // lines.
            const float crack = std::fabs(Fractal2(float(x) / 16, float(y) / 16, 5, 3) - 0.5f);
            if (crack < 0.025f) atlas.at(128 + x, 64 + y) = Opaque(Rgba{40, 38, 36, 255});
            if (y > 26 && y < 38) atlas.at(192 + x, 64 + y) = Opaque(Rgba{220, 50, 60, 255});
        }
    bool ok = WriteBmp24(dir / "object.bmp", atlas);
    const Material mat = Skin("object.bmp", 30, 0.5f);
    {  // A small sports car within (-10,0,-16)-(10,6,16), nose towards -z.
        Mesh car = SingleMaterialMesh("nsx", mat);
        AddBox(car, {-9.6f, 1.3f, -15.6f}, {9.6f, 3.4f, 15.6f}, Cell(oPaint), 0);
        AddBox(car, {-9.2f, 3.4f, -13.5f}, {9.2f, 3.9f, 14.5f}, Cell(oPaint), 0);
        AddBox(car, {-7.6f, 3.9f, -4.5f}, {7.6f, 5.9f, 7.5f}, Cell(oGlass), 0);
        AddBox(car, {-7.0f, 5.9f, -2.5f}, {7.0f, 6.0f, 6.5f}, Cell(oPaint), 0);
        AddBox(car, {-8.8f, 3.9f, 12.5f}, {8.8f, 4.6f, 15.4f}, Cell(oChrome), 0);  // spoiler
        for (float x : {-7.0f, 4.0f}) AddBox(car, {x, 2.2f, -15.9f}, {x + 3.0f, 3.1f, -15.5f}, Cell(oLamp), 0);
        Mesh wheel = SingleMaterialMesh("wheel", mat);
        AddTube(wheel, -1.1f, 1.1f, 1.7f, 1.7f, 12, Cell(oTyre), 0);
        AddTube(wheel, 1.1f, 1.2f, 1.0f, 1.0f, 10, Cell(oChrome), 0);
        for (float x : {-9.0f, 9.0f})
            for (float z : {-10.0f, 10.0f}) {
                // Rotating about z by ±90° lays the wheel's tube axis along x. The sign flips per
                // side, mirroring the wheel.
                car.Append(wheel, RotationZ(x < 0 ? kPi / 2 : -kPi / 2) * Translation({x, 1.7f, z}));
            }
        ok = WriteMesh(dir / "nsx.x", car) && ok;
    }
    {
        Mesh plate = SingleMaterialMesh("plane", mat);
        AddBox(plate, {-1, -0.08f, -1}, {1, 0, 1}, Cell(oPlate), 0);
        AddBox(plate, {-0.9f, 0, -0.9f}, {0.9f, 0.02f, 0.9f}, Cell(oChrome), 0);
        ok = WriteMesh(dir / "plane.x", plate) && ok;
    }
    {
        Mesh box = SingleMaterialMesh("box", mat);
        AddBox(box, {-1, -1, -1}, {1, 1, 1}, Cell(oCrate), 0);
        ok = WriteMesh(dir / "box.x", box) && ok;
    }
    {
        Mesh lift = SingleMaterialMesh("box2", mat);
        AddBox(lift, {-1, 0, -1}, {1, 2, 1}, Cell(oStripes), 0);
        AddBox(lift, {-0.95f, 2, -0.95f}, {0.95f, 2.02f, 0.95f}, Cell(oChrome), 0);
        ok = WriteMesh(dir / "box2.x", lift) && ok;
    }
    {
        Mesh jump = SingleMaterialMesh("jump", mat);
        AddBox(jump, {-1, 0, -1}, {1, 1.4f, 1}, Cell(oChrome), 0);
        AddTube(jump, 1.4f, 1.85f, 0.7f, 0.55f, 12, Cell(oSpring), 0);
        AddBox(jump, {-0.9f, 1.85f, -0.9f}, {0.9f, 2, 0.9f}, Cell(oSpring), 0);
        ok = WriteMesh(dir / "jump.x", jump) && ok;
    }
    {
        Mesh block = SingleMaterialMesh("break", mat);
        AddBox(block, {-1, 0, -1}, {1, 2, 1}, Cell(oCracked), 0);
        ok = WriteMesh(dir / "break.x", block) && ok;
    }
    {
        Mesh ball = SingleMaterialMesh("ball", mat);
        AddSphere(ball, {0, 0, 0}, {1, 1, 1}, 10, 16, Cell(oBall), 0);
        ok = WriteMesh(dir / "ball.x", ball) && ok;
    }
    return ok;
}

// The colour the field's cells and the sky fade into (their fog colour).
constexpr Rgba kFogColour{200, 200, 200, 255};
// The horizon band, in the dome's height over its radius: wholly the fog colour up to the height
// where the ground's edge meets the dome for an eye 2400 above the ground (the dome's radius is
// 60000), then back into the sky's gradient.
constexpr float kHorizonBandFull = 0.04f;
constexpr float kHorizonBandEnd = 0.12f;

bool MakeScenery(const std::filesystem::path& dir) {
    // The sky dome's picture: zenith blue to a hazy horizon, clouds, and a warm glow.
    Image sky(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float u = float(x) / 256, v = float(y) / 256;
            // Row 128 is the horizon: the top half is sky and the bottom half ground haze.
            const float up = 1 - v * 2;  // 1 at the zenith, 0 at the horizon, -1 below
            Rgba c = up > 0 ? Mix(Rgba{200, 220, 240, 255}, Rgba{60, 110, 200, 255}, std::pow(up, 0.7f))
                            : Mix(Rgba{200, 210, 220, 255}, Rgba{120, 130, 130, 255}, -up);
            const float cloud = SmoothStep(0.55f, 0.8f, Fractal2(u * 8, v * 16, 3, 5, 8));
            // Clouds appear only above the horizon and fade in over up = 0 to 0.3.
            if (up > 0.02f) c = Mix(c, Rgba{255, 255, 255, 255}, cloud * 0.8f * SmoothStep(0.0f, 0.3f, up));
            // The warm glow is strongest at the horizon and gone where |up| ≥ 0.25.
            c = Mix(c, Rgba{255, 230, 190, 255}, 0.3f * std::pow(Clamp01(1 - std::fabs(up) * 4), 2.0f));
            // The fogged ground beyond the outer walls meets the dome a little above its horizon,
            // higher the higher the eye: there the sky is the cells' fog colour, which the dome's
            // own fog leaves as it is, and it blends back into the gradient above.
            c = Mix(c, kFogColour, 1 - SmoothStep(kHorizonBandFull, kHorizonBandEnd, std::fabs(up)));
            sky.at(x, y) = Opaque(c);
        }
    bool ok = WriteBmp24(dir / "skydome.bmp", sky);
    Material bright;
    bright.texture = "skydome.bmp";
    bright.power = 0;
    bright.sr = bright.sg = bright.sb = 0;
    // The dome gets full emissive colour and no specular highlight.
    bright.er = bright.eg = bright.eb = 1;
    Mesh dome = SingleMaterialMesh("sky", bright);
    AddSphere(dome, {0, 0, 0}, {3, 3, 3}, 12, 24, {0, 0, 1, 1}, 0, true);
    ok = WriteMesh(dir / "sky.x", dome) && ok;

    // The gem has no texture, a pale blue diffuse colour, full specular and a high power.
    Material gem = Skin("", 60, 1.0f);
    gem.r = 0.6f, gem.g = 0.8f, gem.b = 1.0f;
    Mesh pel = SingleMaterialMesh("pel", gem);
    // The low segment counts (4 by 6) give the gem its faceted shape.
    AddSphere(pel, {0, 0, 0}, {2.5f, 4.0f, 2.5f}, 4, 6, {0, 0, 1, 1}, 0);
    ok = WriteMesh(dir / "pel.x", pel) && ok;

    Material water;
    water.r = 0.7f, water.g = 0.85f, water.b = 1.0f, water.a = 0.8f;
    water.power = 40;
    Mesh surface = SingleMaterialMesh("water", water);
    // An 8 x 8 grid over the unit square centred on the origin. Vertex (-0.5, -0.5) gets UV (0, 0)
    // and (0.5, 0.5) gets (1, 1).
    const int n = 8;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const float x0 = float(i) / n - 0.5f, x1 = float(i + 1) / n - 0.5f;
            const float z0 = float(j) / n - 0.5f, z1 = float(j + 1) / n - 0.5f;
            const Vec3 up{0, 1, 0};
            // One bump-map repeat across the surface: the water's first stage clamps its coordinates.
            auto v = [&](float x, float z) { return MeshVertex{{x, 0, z}, up, x + 0.5f, z + 0.5f}; };
            surface.AddQuad(v(x0, z0), v(x0, z1), v(x1, z1), v(x1, z0), 0);
        }
    ok = WriteMesh(dir / "water.x", surface) && ok;
    return ok;
}

}  // namespace

// These exports index Looks in its order: hero 0, goblin 1, knight 2. The index is not
// range-checked.
int CharacterCount() { return int(Looks().size()); }
const char* CharacterFileName(int index) { return Looks()[size_t(index)].file; }
int CharacterMeshFrameCount(int index) { return int(PartsOf(Looks()[size_t(index)]).size()); }
int CharacterScale(int index) { return Looks()[size_t(index)].scale; }
int CharacterLastKey(int index) { return LastKey(Looks()[size_t(index)].cape); }

// part is a chain index. The matrix returned is model space, not relative to the previous part,
// and each call re-poses every part.
Mat4 CharacterPartPose(int index, int part, int frame) {
    const CharacterLook& look = Looks()[size_t(index)];
    return PoseParts(look, frame)[size_t(PartsOf(look)[size_t(part)])];
}

Mesh CharacterPartMesh(int index, int part) {
    const CharacterLook& look = Looks()[size_t(index)];
    return PartMesh(look, PartsOf(look)[size_t(part)]);
}

// Returns the weapon's chain index: 8 for the hero, 7 for the others. PartsOf always places the
// tip right after it, which is bone B.
int CharacterWeaponBoneA(int index) {
    const std::vector<PartId> parts = PartsOf(Looks()[size_t(index)]);
    for (size_t k = 0; k < parts.size(); ++k)
        if (parts[k] == kWeapon) return int(k);
    return 0;
}
int CharacterWeaponBoneB(int index) { return CharacterWeaponBoneA(index) + 1; }

bool MakeModels(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "x";
    bool ok = true;
    for (const CharacterLook& look : Looks()) {
        // The write call comes before `&& ok`, so every file is still attempted after an earlier
        // failure.
        ok = WriteBmp24(dir / (std::string(look.file) + ".bmp"), Atlas(look.swatches, look.scale)) && ok;
        ok = WriteXFile(dir / (std::string(look.file) + ".x"), CharacterFile(look)) && ok;
    }
    // The objects go into x/object, and the sky, gem and water go straight into x.
    ok = MakeObjects(dir / "object") && ok;
    ok = MakeScenery(dir) && ok;
    return ok;
}

}  // namespace datagen
