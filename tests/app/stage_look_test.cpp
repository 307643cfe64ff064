// Each shipped stage as a player first sees it: chosen on the stage select, and 90 field frames
// after it appears, the sky fills most of the top of the picture above the low outer walls; with
// the hero at its outer walls, ground fills what either camera sees below the horizon and none of
// it shows on the walls; and from the walls and the middle, the ground's far edge meets the sky
// with no step the picture does not take on either side of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "game/chara_state.h"
#include "game/field.h"
#include "game/scene.h"
#include "game/stage_init.h"
#include "game/stage_select.h"
#include "graphics/camera.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kTopRows = kHeight * 40 / 100;
constexpr int kFramesAfterArrival = 90;

void PressNow(int key) { GameRun::Tap(testctl::PeekVirtualClock(), key); }

int Red(std::uint32_t p) { return int(p >> 16 & 0xFF); }
int Green(std::uint32_t p) { return int(p >> 8 & 0xFF); }
int Blue(std::uint32_t p) { return int(p & 0xFF); }

// Sky: bright, more blue than red or green, and close to its neighbours (no texture's grain).
bool IsSky(const std::vector<std::uint32_t>& picture, int x, int y) {
    const std::uint32_t p = picture[size_t(y * kWidth + x)];
    if (Blue(p) < 150 || Blue(p) <= Red(p) || Blue(p) <= Green(p)) return false;
    for (const auto& [dx, dy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= kWidth || ny < 0 || ny >= kHeight) continue;
        const std::uint32_t q = picture[size_t(ny * kWidth + nx)];
        if (std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q)) > 16)
            return false;
    }
    return true;
}

// The share of sky in the top 40% of the picture.
double SkyShare(const std::vector<std::uint32_t>& picture) {
    int sky = 0;
    for (int y = 0; y < kTopRows; ++y)
        for (int x = 0; x < kWidth; ++x) sky += IsSky(picture, x, y);
    return double(sky) / double(kTopRows * kWidth);
}

enum class Step { ToSelect, Choose, ToField, Field, Done };

// From the field the game boots into to the stage select, Right up to the stage, X to enter it;
// then the field's frames are counted from its first.
struct Visit {
    int stage = 0;
    app_test::WalkToStageSelect walk{};
    Step step = Step::ToSelect;
    int since = 0;
    int fieldFrames = 0;
    std::vector<std::uint32_t> picture;
};

void Advance(Visit* v, int present) {
    ++v->since;
    auto next = [&](Step step) {
        v->step = step;
        v->since = 0;
    };
    switch (v->step) {
    case Step::ToSelect:
        if (v->walk.Advance()) next(Step::Choose);
        break;
    case Step::Choose:
        // A key a few frames apart from the last, so each is a fresh press.
        if (v->since % 4 != 0) break;
        if (g_nSelectedStage != v->stage) {
            PressNow(VK_RIGHT);
        } else {
            PressNow('X');
            next(Step::ToField);
        }
        break;
    case Step::ToField:
        if (g_nScene == SCENE_FIELD) next(Step::Field);
        break;
    case Step::Field:
        if (++v->fieldFrames == kFramesAfterArrival) {
            int w = 0, h = 0;
            v->picture = testctl::PresentedPicture(&w, &h);
            next(Step::Done);
            PostQuitMessage(0);
        }
        break;
    case Step::Done:
        break;
    }
    if (present > 2000) PostQuitMessage(0);
}

// One stage a run: the program's state lives for the process.
class StageLook : public testing::TestWithParam<int> {};

TEST_P(StageLook, NinetyFramesAfterArrivalTheSkyFillsMostOfTheTopOfThePicture) {
    const int stage = GetParam();
    GameRun run;
    testctl::CapturePresents(true);
    Visit visit;
    visit.stage = stage;
    testctl::SetFrameHook([&visit](int present) { Advance(&visit, present); });
    EXPECT_EQ(run.Run(), 0);
    ASSERT_EQ(visit.step, Step::Done) << "stage " << stage << " was not reached";
    ASSERT_EQ(visit.picture.size(), size_t(kWidth * kHeight));
    char script[32];
    std::snprintf(script, sizeof script, "stage%02d.txt", stage);
    ASSERT_NE(std::string(g_stageInit.m_szScript).find(script), std::string::npos) << g_stageInit.m_szScript;
    const double share = SkyShare(visit.picture);
    EXPECT_GE(share, 0.6) << "stage " << stage << ": sky is " << int(share * 100.0)
                          << "% of the top 40% of its arrival view";
}

INSTANTIATE_TEST_SUITE_P(EveryStage, StageLook, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Stage0" + std::to_string(info.param); });

// ---- at the outer walls ----------------------------------------------------------------------

// A flat picture of one colour, 8 x 8, in place of a texture.
std::string FlatBmp(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    constexpr int kSide = 8, kPixels = kSide * kSide * 3;
    std::string bmp(54, '\0');
    auto put = [&bmp](size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) bmp[at + size_t(i)] = char(value >> (8 * i) & 0xFF);
    };
    bmp[0] = 'B', bmp[1] = 'M';
    put(2, 54 + kPixels, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, kSide, 4);
    put(22, kSide, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, kPixels, 4);
    for (int i = 0; i < kSide * kSide; ++i) bmp += std::string{char(b), char(g), char(r)};
    return bmp;
}

// The magenta sky, fogged toward grey: no ground, wall, body or effect is of that hue.
bool IsBareSky(std::uint32_t p) { return Green(p) + 100 < Red(p) && Green(p) + 100 < Blue(p); }

// The stages' ground in pure green, lit and fogged: red and blue stay equal. Their outer walls
// are painted red meanwhile, so no wall is of that look.
bool IsGround(std::uint32_t p) {
    return std::abs(Red(p) - Blue(p)) <= 4 && Green(p) >= Red(p) + 40 && Green(p) >= Blue(p) + 40;
}
constexpr const char* kGroundTextures[] = {"grass.bmp", "flagstone.bmp", "snow.bmp"};
constexpr const char* kWallTextures[] = {"hedge.bmp", "ruinwall.bmp", "icewall.bmp"};

// The fog has hidden everything by this depth; ground nearer than it must be drawn.
constexpr float kFoggedOut = 90000.0f;
// The field runs to 19200 each way; its outer walls are drawn 1200 high on ground at height 0,
// and the ground goes on to 64 cells (2400 each) out.
constexpr float kFieldHalf = 19200.0f;
constexpr float kWallTop = 1200.0f;
constexpr float kGroundReach = 64 * 2400.0f;

// The eye and the rays through the pixels, with the view and projection the picture was drawn
// with. A ray is given in world units per unit of view depth.
struct Rays {
    float eye[3];
    float nearPlane, farPlane;
    Rays() {
        const auto& v = g_matView.m;
        // The view's rotation holds the camera's axes in its columns; its last row is -eye in them.
        for (int j = 0; j < 3; ++j) eye[j] = -(v[3][0] * v[j][0] + v[3][1] * v[j][1] + v[3][2] * v[j][2]);
        const float a = g_matProj.m[2][2], b = g_matProj.m[3][2];
        nearPlane = -b / a;
        farPlane = nearPlane * a / (a - 1.0f);
    }
    // Through the point (x, y) of the picture, in pixels from its top left corner; Direct3D puts
    // the pixels' centres on the integers.
    std::array<float, 3> Through(float x, float y) const {
        const auto& v = g_matView.m;
        const float vx = (x / (kWidth / 2.0f) - 1.0f) / g_matProj.m[0][0];
        const float vy = (1.0f - y / (kHeight / 2.0f)) / g_matProj.m[1][1];
        return {vx * v[0][0] + vy * v[0][1] + v[0][2], vx * v[1][0] + vy * v[1][1] + v[1][2],
                vx * v[2][0] + vy * v[2][1] + v[2][2]};
    }
    // The view depth at which a ray reaches the ground's height; infinite when it rises.
    float ToGround(const std::array<float, 3>& d) const {
        return d[1] < 0.0f ? -eye[1] / d[1] : std::numeric_limits<float>::infinity();
    }
    // The view depth at which a ray leaves the field through its outer walls' line.
    float ToBorder(const std::array<float, 3>& d) const {
        float t = std::numeric_limits<float>::infinity();
        for (int j : {0, 2})
            if (d[size_t(j)] != 0.0f) t = std::min(t, (std::copysign(kFieldHalf, d[size_t(j)]) - eye[j]) / d[size_t(j)]);
        return t;
    }
    // Whether a ray meets the ground beyond the walls before its end and the far plane.
    bool MeetsTheGround(const std::array<float, 3>& d) const {
        const float t = ToGround(d);
        if (t > farPlane) return false;
        return std::max(std::fabs(eye[0] + t * d[0]), std::fabs(eye[2] + t * d[2])) <= kGroundReach;
    }
    // The height of one pixel of the picture at a view depth.
    static float PixelHeight(float depth) { return depth * 2.0f / (kHeight * g_matProj.m[1][1]); }
};

// The share of the picture's pixels looking down at the ground plane nearer than the fog's end
// that show bare sky instead.
struct Emptiness {
    int below = 0, bare = 0;
    double Share() const { return below ? double(bare) / double(below) : 0.0; }
};

Emptiness EmptinessBelowTheHorizon(const std::vector<std::uint32_t>& picture, const Rays& rays) {
    Emptiness e;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // The ray through the pixel's top edge: a row whose centre only grazes the fog's end
            // is left to the far plane, which the cameras set.
            if (rays.ToGround(rays.Through(float(x), float(y) - 0.5f)) > kFoggedOut) continue;
            ++e.below;
            e.bare += IsBareSky(picture[size_t(y * kWidth + x)]);
        }
    return e;
}

// The height at which a ray meets an outer wall from inside the field; negative when it meets
// the ground first, passes the field by, or lies nearer than the near plane or beyond the far one.
float HeightOnTheWalls(const Rays& rays, const std::array<float, 3>& d) {
    const float t = rays.ToBorder(d);
    if (t <= rays.nearPlane || t >= rays.ToGround(d) || t > rays.farPlane) return -1.0f;
    // From beyond a wall the ray may pass the field by.
    if (std::max(std::fabs(rays.eye[0] + t * d[0]), std::fabs(rays.eye[2] + t * d[2])) > kFieldHalf) return -1.0f;
    return rays.eye[1] + t * d[1];
}

// The ground comes through a wall's lowest pixels only where their centres lie a few hundredths
// of a pixel above its foot, where the depth buffer cannot tell the two apart.
constexpr float kMargin = 1.0f / 64.0f;
// The point a pixel is drawn for lies 1/128 of a pixel below its centre (the device's nudge).
constexpr float kNudge = 1.0f / 128.0f;
int GroundOnTheWalls(const std::vector<std::uint32_t>& picture, const Rays& rays, int* firstX, int* firstY) {
    int ground = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (!IsGround(picture[size_t(y * kWidth + x)])) continue;
            const float centre = HeightOnTheWalls(rays, rays.Through(float(x), float(y) + kNudge));
            if (centre <= 0.0f || centre >= kWallTop) continue;
            bool wall = true;
            for (float dx : {-kMargin, kMargin})
                for (float dy : {-kMargin, kMargin}) {
                    const float h = HeightOnTheWalls(rays, rays.Through(float(x) + dx, float(y) + kNudge + dy));
                    wall = wall && h > 0.0f && h < kWallTop;
                }
            if (!wall) continue;
            if (ground++ == 0) *firstX = x, *firstY = y;
        }
    return ground;
}

// Summed over red, green and blue, the change from one pixel to the one below it.
int Step(const std::vector<std::uint32_t>& picture, int x, int y) {
    const std::uint32_t p = picture[size_t(y * kWidth + x)], q = picture[size_t((y + 1) * kWidth + x)];
    return std::abs(Red(p) - Red(q)) + std::abs(Green(p) - Green(q)) + std::abs(Blue(p) - Blue(q));
}

// Summed over red, green and blue, how far a pixel is from the fog's colour (200, 200, 200).
int FromTheFog(const std::vector<std::uint32_t>& picture, int x, int y) {
    const std::uint32_t p = picture[size_t(y * kWidth + x)];
    return std::abs(Red(p) - 200) + std::abs(Green(p) - 200) + std::abs(Blue(p) - 200);
}

// In every other column where the ground's far edge shows clear of the walls: the largest of the
// two steps from the sky down into the first row of ground, against the picture's own gradient
// on either side: the sky's largest step in the rows above, the ground's in its first rows. A line
// at the horizon is a step larger than both.
struct Horizon {
    int columns = 0;
    int worstSeam = 0, worstOwn = 0, worstX = 0, worstY = 0;
    int over = 0;  // columns whose seam outsteps their own gradient
    int hidden = 0;  // columns where something stands across the horizon
};
constexpr int kSkyRows = 24;
constexpr int kHazy = 80;
constexpr int kStepTolerance = 4;
// The gauges and the kill count, drawn over the top left corner.
constexpr int kHudRight = 290, kHudBottom = 100;

Horizon HorizonSteps(const std::vector<std::uint32_t>& picture, const Rays& rays) {
    Horizon h;
    for (int x = 0; x < kWidth; x += 2) {
        int edge = -1;
        for (int y = 0; y < kHeight && edge < 0; ++y)
            if (rays.MeetsTheGround(rays.Through(float(x), float(y)))) edge = y;
        if (edge < kSkyRows + 2 || edge + 3 >= kHeight) continue;
        if (x < kHudRight && edge - 2 - kSkyRows < kHudBottom) continue;
        // The walls' tops lie below the edge's next rows.
        const std::array<float, 3> d = rays.Through(float(x), float(edge + 2));
        if (rays.eye[1] + rays.ToBorder(d) * d[1] <= kWallTop) continue;
        // A body, a pillar or an object standing across the horizon is no seam: the column is
        // left out where any of its pixels there is far from the fog's colour.
        bool hazy = true;
        for (int y = edge - 2 - kSkyRows; y <= edge + 1 && hazy; ++y) hazy = FromTheFog(picture, x, y) <= kHazy;
        if (!hazy) {
            ++h.hidden;
            continue;
        }
        const int seam = std::max(Step(picture, x, edge - 2), Step(picture, x, edge - 1));
        int own = std::max(Step(picture, x, edge), Step(picture, x, edge + 1));
        for (int y = edge - 2 - kSkyRows; y < edge - 2; ++y) own = std::max(own, Step(picture, x, y));
        ++h.columns;
        if (seam > own + kStepTolerance) ++h.over;
        if (seam - own > h.worstSeam - h.worstOwn || h.columns == 1) {
            h.worstSeam = seam, h.worstOwn = own, h.worstX = x, h.worstY = edge;
        }
    }
    return h;
}

// Points 400 inside the outer walls: each wall's middle and the four corners; and the middle.
constexpr float kInside = 18800.0f;
constexpr std::pair<float, float> kWallPoints[] = {
    {0, -kInside}, {0, kInside}, {-kInside, 0}, {kInside, 0},
    {-kInside + 400, -kInside + 400}, {kInside - 400, -kInside + 400},
    {-kInside + 400, kInside - 400}, {kInside - 400, kInside - 400}};

// The hero held at each point in turn: the chase camera at a number of headings, then the auto
// camera gliding from behind to overhead and back. Every fourth frame of the glides is measured.
struct CameraWalk {
    enum class Phase { Chase, Settle, ToOverhead, ToBehind, Done };
    std::vector<std::pair<float, float>> points;
    int headings = 8;
    // The hero's heights under the chase camera, each taken at every heading: 0 leaves him where
    // he stands.
    std::vector<float> lifts = {0.0f};
    size_t lift = 0;
    std::function<void(const std::string& where)> measure;
    size_t point = 0;
    Phase phase = Phase::Chase;
    int frames = 0;
    int heading = 0;
    int measured = 0;

    std::string Where() const {
        char text[96];
        std::snprintf(text, sizeof text, "(%.0f, %.0f) %s", points[point].first, points[point].second,
                      phase == Phase::Chase        ? "chase"
                      : phase == Phase::ToOverhead ? "auto, to overhead"
                                                   : "auto, to behind");
        return std::string(text) + (phase == Phase::Chase ? ", heading " + std::to_string(heading) + "/" +
                                                                std::to_string(headings) + ", hero at " +
                                                                std::to_string(int(lifts[lift]))
                                                          : "");
    }

    void Measure() {
        ++measured;
        measure(Where());
    }

    // Called after each presented field frame; true when every point is done.
    bool Advance() {
        MODEL_OBJECT& body = g_field.m_player.m_part.m_body;
        ++frames;
        switch (phase) {
        case Phase::Chase:
            // A heading set now is drawn in the next frame; the one after is measured.
            if (frames == 3) {
                Measure();
                frames = 0;
                if (++heading == headings) {
                    heading = 0;
                    if (++lift == lifts.size()) {
                        lift = 0;
                        g_bCameraAuto = 1;
                        phase = Phase::Settle;
                    }
                }
            }
            break;
        case Phase::Settle:
        case Phase::ToOverhead:
        case Phase::ToBehind:
            if (phase != Phase::Settle && frames % 4 == 0) Measure();
            // Between two moves: the next one goes overhead after moves 5 to 9, behind after the others.
            if (!g_cameraMove.IsMoving() && frames > 2) {
                frames = 0;
                if (phase == Phase::Settle) {
                    g_nCameraMoves = 4;
                    phase = Phase::ToOverhead;
                } else if (phase == Phase::ToOverhead) {
                    g_nCameraMoves = 9;
                    phase = Phase::ToBehind;
                } else if (++point == points.size()) {
                    phase = Phase::Done;
                    return true;
                } else {
                    g_nCameraMoves = 0;
                    g_bCameraAuto = 0;
                    phase = Phase::Chase;
                }
            }
            break;
        case Phase::Done:
            return true;
        }
        body.m_vPos.x = body.m_vPrevPos.x = points[point].first;
        body.m_vPos.z = body.m_vPrevPos.z = points[point].second;
        if (phase == Phase::Chase) {
            GetCamera()->m_fAngleY = 6.2831853f * float(heading) / float(headings);
            g_fCameraSpin = 0.0f;
            if (lifts[lift] > 0.0f) body.m_vPos.y = body.m_vPrevPos.y = lifts[lift];
        }
        return false;
    }
};

// Runs the walk once the stage has been up 30 frames, with no more enemies to come.
void WalkTheStage(GameRun& run, int stage, CameraWalk& walk) {
    testctl::CapturePresents(true);
    Visit visit;
    visit.stage = stage;
    bool walking = false;
    testctl::SetFrameHook([&](int present) {
        if (!walking) {
            if (visit.step == Step::Field && visit.fieldFrames >= 30) {
                // The camera is put into the manual mode at the first point.
                g_stageInit.m_nEnemyLimit = 0;
                g_bCameraAuto = 0;
                walking = true;
            } else {
                Advance(&visit, present);
                return;
            }
        }
        if (walk.Advance() || present > 40000) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
    ASSERT_TRUE(walking) << "stage " << stage << " was not reached";
    EXPECT_EQ(walk.phase, CameraWalk::Phase::Done) << "stopped at point " << walk.point;
}

class WallLook : public testing::TestWithParam<int> {};

TEST_P(WallLook, AtEveryOuterWallGroundFillsWhatBothCamerasSeeBelowTheHorizonAndNoneShowsOnTheWalls) {
    const int stage = GetParam();
    GameRun run;
    run.ReplaceFile("x/skydome.bmp", FlatBmp(255, 0, 255));
    for (const char* name : kGroundTextures) run.ReplaceFile(std::string("x/stage/") + name, FlatBmp(0, 255, 0));
    for (const char* name : kWallTextures) run.ReplaceFile(std::string("x/stage/") + name, FlatBmp(255, 0, 0));
    CameraWalk walk;
    walk.points.assign(std::begin(kWallPoints), std::end(kWallPoints));
    double worst = 0.0;
    std::string worstAt;
    int speckViews = 0, worstSpecks = 0;
    std::string speckAt;
    walk.measure = [&](const std::string& where) {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> picture = testctl::PresentedPicture(&w, &h);
        const Rays rays;
        const Emptiness e = EmptinessBelowTheHorizon(picture, rays);
        if (e.Share() > worst) worst = e.Share(), worstAt = where;
        int x = 0, y = 0;
        const int specks = GroundOnTheWalls(picture, rays, &x, &y);
        speckViews += specks > 0;
        if (specks > worstSpecks) {
            worstSpecks = specks;
            speckAt = where + ", first at pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    };
    WalkTheStage(run, stage, walk);
    EXPECT_GT(walk.measured, 300);
    EXPECT_LE(worst, 0.001) << "stage " << stage << ": " << worst * 100.0
                            << "% of what lies below the horizon is bare sky, at " << worstAt;
    EXPECT_EQ(speckViews, 0) << "stage " << stage << ": ground shows on the walls in " << speckViews
                             << " views, " << worstSpecks << " pixels at " << speckAt;
    std::printf("stage %d: %d views, the emptiest %.4f%% bare below the horizon, at %s; ground on the walls in %d\n",
                stage, walk.measured, worst * 100.0, worstAt.c_str(), speckViews);
}

// The real sky: from the walls and the field's middle, wherever the ground's far edge shows, it
// meets the sky with no step larger than the sky's own.
TEST_P(WallLook, AtTheWallsAndTheMiddleTheGroundMeetsTheSkyWithoutAStep) {
    const int stage = GetParam();
    GameRun run;
    CameraWalk walk;
    walk.points = {{0, 0}, kWallPoints[0], kWallPoints[3], kWallPoints[5], kWallPoints[6]};
    walk.headings = 4;
    // Standing, and held at about the top of a jump, where the chase camera looks over the walls
    // to the ground's far edge.
    walk.lifts = {0.0f, 1600.0f};
    Horizon worst;
    std::string worstAt;
    int columns = 0, overViews = 0;
    walk.measure = [&](const std::string& where) {
        int w = 0, h = 0;
        const std::vector<std::uint32_t> picture = testctl::PresentedPicture(&w, &h);
        const Horizon horizon = HorizonSteps(picture, Rays());
        columns += horizon.columns;
        overViews += horizon.over > 0;
        if (horizon.columns && (worst.columns == 0 || horizon.worstSeam - horizon.worstOwn > worst.worstSeam - worst.worstOwn)) {
            worst = horizon;
            worstAt = where;
        }
    };
    WalkTheStage(run, stage, walk);
    EXPECT_GT(columns, 1000) << "the ground's far edge is seen clear of the walls";
    EXPECT_EQ(overViews, 0) << "stage " << stage << ": at " << worstAt << ", column " << worst.worstX << " row "
                            << worst.worstY << " steps " << worst.worstSeam << " across the horizon, its own gradient "
                            << worst.worstOwn;
    std::printf("stage %d: %d views, %d columns; the largest step across the horizon %d against its own %d, at %s\n",
                stage, walk.measured, columns, worst.worstSeam, worst.worstOwn, worstAt.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryStage, WallLook, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Stage0" + std::to_string(info.param); });

}  // namespace
