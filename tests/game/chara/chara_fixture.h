// Characters on an offscreen device, with the character table saved and put back, and the
// shipped data set at hand.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/chara.h"
#include "game/chara_list.h"
#include "game/chara_table.h"
#include "tests/graphics/graphics_fixture.h"

namespace chara_test {

class CharaTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        saved_ = std::make_unique<CHARA_TABLE>(g_charaTable);
    }
    void TearDown() override {
        g_charaListHead.DeleteAll();
        g_charaTable = *saved_;
        std::filesystem::current_path(dir_->path());
        GraphicsTest::TearDown();
    }

    // Loads the shipped character table from the game folder, which becomes the current one;
    // false when no data set was built.
    bool UseShippedData() {
        const std::filesystem::path game(VARNELD_GAME_DIR);
        if (!std::filesystem::exists(game / "chara.txt")) return false;
        std::filesystem::current_path(game);
        return LoadCharaTable(&g_charaTable, "chara.txt");
    }

    // The log's lines that report a failure: every "... -> name" line but the loads and releases.
    std::vector<std::string> ErrorLines() {
        std::filesystem::current_path(dir_->path());
        std::istringstream in(Log());
        std::vector<std::string> errors;
        for (std::string line; std::getline(in, line);)
            if (line.find("->") != std::string::npos && line.rfind("Load", 0) != 0 && line.rfind("Release", 0) != 0)
                errors.push_back(line);
        return errors;
    }

    std::unique_ptr<CHARA_TABLE> saved_;
};

// A world matrix that only moves the origin to p.
inline MATRIX At(VECTOR p) {
    MATRIX m;
    m.Translate(p.x, p.y, p.z);
    return m;
}

}  // namespace chara_test
