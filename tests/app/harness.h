// Runs the whole program in this process on the shipped data set, headless, on the virtual clock.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include "app/app.h"
#include "game/scene.h"
#include "game/transition.h"
#include "platform/testing/testing.h"
#include "tests/test_support.h"

namespace app_test {

class GameRun {
public:
    // The data set is linked into a fresh folder, so each run writes its own "profile.txt".
    GameRun() {
        testctl::Reset();
        for (const auto& entry : std::filesystem::directory_iterator(VARNELD_GAME_DIR)) {
            if (entry.path().filename() == "profile.txt" || entry.path().filename() == "varneld") continue;
            std::filesystem::create_symlink(entry.path(), dir_.path() / entry.path().filename());
        }
        // Every clock reading moves time on by a millisecond, so the loop's polling paces frames.
        testctl::UseVirtualClock(17, 1);
        testctl::ScriptKeys(true);
        testctl::ScriptMouse(true);
        testctl::ScriptMessageBoxes(true);
    }
    ~GameRun() { testctl::Reset(); }

    int Run() { return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWDEFAULT); }

    // A key pressed at a time and released 30 ms later.
    static void Tap(std::uint32_t atMs, int virtualKey) {
        testctl::ScheduleKey(atMs, virtualKey, true);
        testctl::ScheduleKey(atMs + 30, virtualKey, false);
    }

    // Unreadable holds the whole file without read permission, which root reads all the same.
    enum class Damage {
        Deleted,
        CutToHalf,
        CutToNothing,
        CutToFiveBytes,
        Overwritten,
        Directory,
        SymlinkLoop,
        Unreadable,
        Fifo,     // that nobody writes
        Endless,  // a link to a kernel file that never ends: this process's map of its pages
        Sparse,   // 100 GB that hold nothing
    };

    // Puts a damaged copy of one data file (a path under the data folder, '/' between folders)
    // in place of its link; the folders down to it become real ones of links.
    void DamageFile(const std::string& file, Damage damage) {
        namespace fs = std::filesystem;
        const fs::path relative(file);
        UnlinkFile(relative);
        const fs::path at = dir_.path() / relative;
        std::string bytes = test_support::ReadFile(fs::path(VARNELD_GAME_DIR) / relative);
        switch (damage) {
            case Damage::Deleted:
                return;
            case Damage::CutToHalf:
                bytes.resize(bytes.size() / 2);
                break;
            case Damage::CutToNothing:
                bytes.clear();
                break;
            case Damage::CutToFiveBytes:
                bytes.resize(std::min<std::size_t>(5, bytes.size()));
                break;
            case Damage::Overwritten:
                bytes.replace(0, std::min<std::size_t>(64, bytes.size()), 64, '\xA5');
                break;
            case Damage::Directory:
                fs::create_directory(at);
                return;
            case Damage::SymlinkLoop:
                fs::create_symlink(relative.filename(), at);
                return;
            case Damage::Unreadable:
                test_support::WriteFile(at, bytes);
                fs::permissions(at, fs::perms::none);
                return;
            case Damage::Fifo:
                ::mkfifo(at.c_str(), 0644);
                return;
            case Damage::Endless:
                fs::create_symlink("/proc/self/pagemap", at);
                return;
            case Damage::Sparse:
                test_support::WriteFile(at, "");
                fs::resize_file(at, std::uintmax_t{100} << 30);
                return;
        }
        test_support::WriteFile(at, bytes);
    }

    // Whether a file without read permission is unreadable here: not for root.
    static bool PermissionsHold() { return geteuid() != 0; }

    // Puts other bytes in place of one data file's link.
    void ReplaceFile(const std::string& file, const std::string& bytes) {
        const std::filesystem::path relative(file);
        UnlinkFile(relative);
        test_support::WriteFile(dir_.path() / relative, bytes);
    }

    std::string Log() const { return test_support::ReadFile(dir_.path() / "profile.txt"); }

    static std::string WindowTitle() {
        char title[256] = "";
        GetWindowTextA(g_hWnd, title, sizeof title);
        return title;
    }

private:
    // Removes the file's link; the folders down to it become real ones of links.
    void UnlinkFile(const std::filesystem::path& relative) {
        namespace fs = std::filesystem;
        fs::path at = dir_.path();
        fs::path source = VARNELD_GAME_DIR;
        for (auto part = relative.begin(); std::next(part) != relative.end(); ++part) {
            at /= *part;
            source /= *part;
            if (!fs::is_symlink(at)) continue;
            fs::remove(at);
            fs::create_directory(at);
            for (const auto& entry : fs::directory_iterator(source))
                fs::create_symlink(entry.path(), at / entry.path().filename());
        }
        fs::remove(dir_.path() / relative);
    }

    test_support::ScopedTempDir dir_;
};

// From the field the game boots into to the stage select, as a player goes: Esc, then X on the
// title. Advanced once a frame from the frame hook; true from the frame the stage select is up
// and its fade-in over.
class WalkToStageSelect {
public:
    bool Advance() {
        ++since_;
        switch (step_) {
        case Step::Field:
            if (g_nScene == SCENE_FIELD && since_ >= 5) Next(Step::Title, VK_ESCAPE);
            return false;
        case Step::Title:
            if (g_nScene == SCENE_TITLE && since_ >= 5) Next(Step::Select, 'X');
            return false;
        case Step::Select:
            break;
        }
        return g_nScene == SCENE_STAGE_SELECT && !g_transition.IsActive();
    }

private:
    enum class Step { Field, Title, Select };
    void Next(Step step, int key) {
        GameRun::Tap(testctl::PeekVirtualClock(), key);
        step_ = step;
        since_ = 0;
    }
    Step step_ = Step::Field;
    int since_ = 0;
};

}  // namespace app_test
