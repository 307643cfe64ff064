// A device, scripted keys and a character table of made-up types for the field's tests; the
// field's statics start as at program start and the field is deleted afterwards.
#pragma once

#include <cstdio>
#include <cstring>

#include "core/frame_timer.h"
#include "game/chara_list.h"
#include "game/chara_table.h"
#include "game/field.h"
#include "game/stage_init.h"
#include "game/transition.h"
#include "graphics/camera.h"
#include "tests/graphics/graphics_fixture.h"

namespace field_test {

class FieldTest : public graphics_test::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        savedTable_ = g_charaTable;
        savedInit_ = g_stageInit;
        std::memset(&g_charaTable, 0, sizeof g_charaTable);
        std::memset(&g_stageInit, 0, sizeof g_stageInit);
        testctl::ScriptKeys(true);
        g_transition = SCREEN_TRANSITION{};
        ResetFieldStatics();
        g_frameTimer.m_bFrameDone = true;
    }
    void TearDown() override {
        g_field.Delete();
        g_charaTable = savedTable_;
        g_stageInit = savedInit_;
        GraphicsTest::TearDown();
    }

    // Types whose files do not exist: enough for the enemy list's templates.
    void SetTypes(int count) {
        g_charaTable.m_nCount = count;
        for (int i = 0; i < count; ++i) {
            std::snprintf(g_charaTable.m_records[i].m_szModel, CHARA_NAME_SIZE, "x\\none%d.x", i);
            g_charaTable.m_records[i].m_fScale = 1.0f;
        }
    }

    // The enemy list's templates without building a whole stage.
    void LoadTypes() { g_field.m_enemies.LoadTypes(); }

    CHARA_TABLE savedTable_;
    STAGE_INIT savedInit_;
};

}  // namespace field_test
