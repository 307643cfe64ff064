// Each shipped stage as a player first sees it: chosen on the stage select, and 90 field frames
// after it appears, the sky fills most of the top of the picture above the low outer walls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/scene.h"
#include "game/stage_init.h"
#include "game/stage_select.h"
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

}  // namespace
