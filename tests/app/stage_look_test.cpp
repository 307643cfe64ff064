// Each shipped stage as a player first sees it: chosen on the stage select, and 90 field frames
// after it appears, the sky fills most of the top of the picture above the low outer walls; and
// with the hero at its outer walls, ground fills what either camera sees below the horizon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The sky drawn in one colour no stage has, so whatever shows of it can be told from the stage.
std::string MagentaBmp() {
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
    for (int i = 0; i < kSide * kSide; ++i) bmp += std::string{'\xFF', '\0', '\xFF'};
    return bmp;
}

// The magenta sky, fogged toward grey: no ground, wall, body or effect is of that hue.
bool IsBareSky(std::uint32_t p) { return Green(p) + 100 < Red(p) && Green(p) + 100 < Blue(p); }

// The fog has hidden everything by this depth; ground nearer than it must be drawn.
constexpr float kFoggedOut = 90000.0f;

// The share of the picture's pixels looking down at the ground plane nearer than the fog's end
// that show bare sky instead, with the view and projection the picture was drawn with.
struct Emptiness {
    int below = 0, bare = 0;
    double Share() const { return below ? double(bare) / double(below) : 0.0; }
};

Emptiness EmptinessBelowTheHorizon(const std::vector<std::uint32_t>& picture) {
    const auto& v = g_matView.m;
    // The view's rotation holds the camera's axes in its columns; its last row is -eye in them.
    float eye[3];
    for (int j = 0; j < 3; ++j) eye[j] = -(v[3][0] * v[j][0] + v[3][1] * v[j][1] + v[3][2] * v[j][2]);
    Emptiness e;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const float vx = ((float(x) + 0.5f) / (kWidth / 2.0f) - 1.0f) / g_matProj.m[0][0];
            // The ray through the pixel's top edge: a row whose centre only grazes the fog's end
            // is left to the far plane, which the cameras set.
            const float vy = (1.0f - float(y) / (kHeight / 2.0f)) / g_matProj.m[1][1];
            // World height change per unit of view depth along this pixel's ray.
            const float dy = vx * v[1][0] + vy * v[1][1] + v[1][2];
            if (dy >= 0.0f || -eye[1] / dy > kFoggedOut) continue;
            ++e.below;
            e.bare += IsBareSky(picture[size_t(y * kWidth + x)]);
        }
    return e;
}

// Points 400 inside the outer walls (the field runs to 19200 each way): each wall's middle and
// the four corners.
constexpr float kInside = 18800.0f;
constexpr std::pair<float, float> kWallPoints[] = {
    {0, -kInside}, {0, kInside}, {-kInside, 0}, {kInside, 0},
    {-kInside + 400, -kInside + 400}, {kInside - 400, -kInside + 400},
    {-kInside + 400, kInside - 400}, {kInside - 400, kInside - 400}};
constexpr int kChaseHeadings = 8;

// The hero held at each wall point in turn: the chase camera at eight headings, then the auto
// camera gliding from behind to overhead and back. Every fourth frame is measured.
struct WallWalk {
    enum class Phase { Chase, Settle, ToOverhead, ToBehind, Done };
    size_t point = 0;
    Phase phase = Phase::Chase;
    int frames = 0;
    int heading = 0;
    double worst = 0.0;
    std::string worstAt;
    int measured = 0;

    std::string Where() const {
        char text[96];
        std::snprintf(text, sizeof text, "(%.0f, %.0f) %s", kWallPoints[point].first, kWallPoints[point].second,
                      phase == Phase::Chase        ? "chase"
                      : phase == Phase::ToOverhead ? "auto, to overhead"
                                                   : "auto, to behind");
        return text;
    }

    void Measure() {
        int w = 0, h = 0;
        const Emptiness e = EmptinessBelowTheHorizon(testctl::PresentedPicture(&w, &h));
        ++measured;
        if (e.Share() > worst) {
            worst = e.Share();
            worstAt = Where() + (phase == Phase::Chase ? ", heading " + std::to_string(heading) + "/8" : "");
        }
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
                if (++heading == kChaseHeadings) {
                    heading = 0;
                    g_bCameraAuto = 1;
                    phase = Phase::Settle;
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
                } else if (++point == std::size(kWallPoints)) {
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
        body.m_vPos.x = body.m_vPrevPos.x = kWallPoints[point].first;
        body.m_vPos.z = body.m_vPrevPos.z = kWallPoints[point].second;
        if (phase == Phase::Chase) {
            GetCamera()->m_fAngleY = 6.2831853f * float(heading) / float(kChaseHeadings);
            g_fCameraSpin = 0.0f;
        }
        return false;
    }
};

class WallLook : public testing::TestWithParam<int> {};

TEST_P(WallLook, AtEveryOuterWallGroundFillsWhatBothCamerasSeeBelowTheHorizon) {
    const int stage = GetParam();
    GameRun run;
    run.ReplaceFile("x/skydome.bmp", MagentaBmp());
    testctl::CapturePresents(true);
    Visit visit;
    visit.stage = stage;
    WallWalk walk;
    bool walking = false;
    testctl::SetFrameHook([&](int present) {
        if (!walking) {
            if (visit.step == Step::Field && visit.fieldFrames >= 30) {
                // No more enemies come; the camera is put into the manual mode at the first point.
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
    EXPECT_EQ(walk.phase, WallWalk::Phase::Done) << "stopped at point " << walk.point;
    EXPECT_GT(walk.measured, 300);
    EXPECT_LE(walk.worst, 0.001) << "stage " << stage << ": " << walk.worst * 100.0
                                 << "% of what lies below the horizon is bare sky, at " << walk.worstAt;
    std::printf("stage %d: %d views, the emptiest %.4f%% bare below the horizon, at %s\n", stage, walk.measured,
                walk.worst * 100.0, walk.worstAt.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryStage, WallLook, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return "Stage0" + std::to_string(info.param); });

}  // namespace
