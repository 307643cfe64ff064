// A record of every presented frame of one scripted run over the title, the stage select and all
// three stages, with every key of the field pressed: one line per present with its scene and a hash
// of its picture, written to the file VARNELD_FRAME_RECORD names. Two records of one machine, from
// before and after a change that must not move a pixel, must be the same; without the variable the
// test is skipped.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/scene.h"
#include "game/stage_select.h"
#include "game/transition.h"
#include "tests/app/harness.h"

using app_test::GameRun;

namespace {

std::uint64_t HashPicture(const std::vector<std::uint32_t>& picture) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t p : picture)
        for (int i = 0; i < 4; ++i) h = (h ^ (p >> (8 * i) & 0xFF)) * 1099511628211ull;
    return h;
}

// The field's keys over a few hundred frames: run, attack through a combo, the specials, jumps and
// glides, both cameras and their keys, the debug balls and the lift.
void PlayFieldFrame(int frame) {
    const std::uint32_t now = testctl::PeekVirtualClock();
    struct Press {
        int frame, key, heldFrames;
    };
    static const Press kPresses[] = {
        {10, VK_UP, 60},       {20, 'X', 2},          {28, 'X', 2},        {36, 'X', 2},
        {44, 'X', 2},          {80, VK_LEFT, 40},     {90, 'Z', 2},        {100, 'Z', 2},
        {130, 'A', 2},         {170, 'S', 2},         {200, VK_SPACE, 2},  {210, VK_NUMPAD4, 20},
        {235, VK_NUMPAD8, 15}, {255, VK_NUMPAD2, 10}, {270, VK_RIGHT, 50}, {280, 'X', 2},
        {300, VK_SPACE, 2},    {310, VK_NUMPAD6, 20}, {340, 'G', 2},       {360, VK_DOWN, 40},
        {380, 'X', 2},         {388, 'X', 2},         {420, 'A', 2},       {450, 'S', 2},
    };
    for (const Press& p : kPresses) {
        if (p.frame != frame) continue;
        testctl::ScheduleKey(now, p.key, true);
        testctl::ScheduleKey(now + std::uint32_t(p.heldFrames) * 17, p.key, false);
    }
    if (frame == 150) testctl::SetMouse(320, 200);
    if (frame == 150 || frame == 390) testctl::SetKey(VK_LBUTTON, true);
    if (frame == 160 || frame == 400) testctl::SetKey(VK_LBUTTON, false);
}

constexpr int kFieldFrames = 500;

// Boot field, title, stage select; then each stage in turn from the select, back by Esc and X.
class Script {
public:
    // False once the run is over.
    bool Advance() {
        ++since_;
        const std::uint32_t now = testctl::PeekVirtualClock();
        switch (step_) {
        case Step::Field:
            if (g_nScene != SCENE_FIELD || g_transition.IsActive()) break;
            PlayFieldFrame(fieldFrame_++);
            if (fieldFrame_ >= kFieldFrames) Next(Step::Title, now, VK_ESCAPE);
            break;
        case Step::Title:
            if (g_nScene == SCENE_TITLE && since_ >= 30) Next(Step::Select, now, 'X');
            break;
        case Step::Select:
            if (g_nScene != SCENE_STAGE_SELECT || g_transition.IsActive() || since_ % 8 != 0) break;
            if (stage_ > 2) {
                Next(Step::Quit, now, 'Z');
            } else if (g_nSelectedStage != stage_) {
                GameRun::Tap(now, VK_RIGHT);
            } else {
                ++stage_;
                fieldFrame_ = 0;
                Next(Step::Field, now, 'X');
            }
            break;
        case Step::Quit:
            if (g_nScene == SCENE_TITLE && since_ >= 30) {
                GameRun::Tap(now, VK_ESCAPE);
                step_ = Step::Done;
            }
            break;
        case Step::Done:
            break;
        }
        return since_ < 3000;
    }

private:
    enum class Step { Field, Title, Select, Quit, Done };
    void Next(Step step, std::uint32_t now, int key) {
        GameRun::Tap(now, key);
        step_ = step;
        since_ = 0;
    }
    Step step_ = Step::Field;
    int since_ = 0;
    int fieldFrame_ = 0;
    int stage_ = 0;
};

}  // namespace

TEST(FrameRecord, EveryPresentOfAScriptedRunOverEveryScene) {
    const char* path = std::getenv("VARNELD_FRAME_RECORD");
    if (path == nullptr || *path == '\0') GTEST_SKIP() << "VARNELD_FRAME_RECORD names no file";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path, "w"), std::fclose);
    ASSERT_NE(out, nullptr) << path;
    GameRun run;
    testctl::CapturePresents(true);
    Script script;
    testctl::SetFrameHook([&](int present) {
        int w = 0, h = 0;
        const auto picture = testctl::PresentedPicture(&w, &h);
        std::fprintf(out.get(), "%d scene %d %016llx\n", present, g_nScene,
                     static_cast<unsigned long long>(HashPicture(picture)));
        if (!script.Advance()) PostQuitMessage(0);
    });
    EXPECT_EQ(run.Run(), 0);
}
