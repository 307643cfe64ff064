// The shipped data set's stages built and played frame by frame, undrawn, with scripted keys and
// a still clock; the enemies are placed by the tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

#include "core/key_pad.h"
#include "effects/anim_effect.h"
#include "effects/effect_particle.h"
#include "effects/particle.h"
#include "game/chara_state.h"
#include "tests/game/field/field_fixture.h"

namespace field_test {

class ShippedFieldTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        const std::filesystem::path game(VARNELD_GAME_DIR);
        if (!std::filesystem::exists(game / "chara.txt")) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
        std::filesystem::current_path(game);
        ASSERT_TRUE(LoadCharaTable(&g_charaTable, "chara.txt"));
        // Random numbers seed from the clock: a still clock gives every run the same ones.
        testctl::UseVirtualClock(1000);
    }
    void TearDown() override {
        g_field.Delete();
        g_particles.FreeAll();
        g_effects.FreeAll();
        g_animEffects.FreeAll();
        std::filesystem::current_path(dir_->path());
        FieldTest::TearDown();
    }

    // The stage with no enemies of its own: the tests place them.
    void Build(int stage) {
        g_field.Delete();
        char name[32];
        std::snprintf(name, sizeof name, "init%02d.txt", stage);
        ASSERT_TRUE(LoadStageInit(&g_stageInit, name));
        g_stageInit.m_nEnemyLimit = 0;
        g_field.Create();
    }

    CHARA& Hero() { return g_field.m_player; }

    // One undrawn frame with the keys held, the camera turned so that Up runs along (dx, dz).
    // The enemies' draw alone still runs: it poses the weapons their blows are measured from.
    void Frame(float dx, float dz, std::initializer_list<int> keys, bool poseEnemies) {
        for (int key : {int{'Z'}, VK_UP}) testctl::SetKey(key, false);
        for (int key : keys) testctl::SetKey(key, true);
        g_keyPad.Update(0);
        GetCamera()->m_fAngleY = std::atan2(dx, dz);
        g_fCameraSpin = 0.0f;
        g_frameTimer.m_bFrameDone = false;
        g_field.Frame();
        if (poseEnemies) g_field.m_enemies.DrawAll();
    }

    // Puts the hero down at (x, z) and lets him land.
    void PlaceHero(float x, float z) {
        MODEL_OBJECT& body = Hero().m_part.m_body;
        body.m_vPos = VECTOR(x, 300.0f, z);
        body.m_vPrevPos = body.m_vPos;
        body.m_fJump = body.m_fFall = body.m_fRunSpeed = 0.0f;
        Hero().m_part.m_nState = CHARA_STATE_PLAYER;
        for (int i = 0; i < 20; ++i) Frame(0, 1, {}, false);
    }

};

}  // namespace field_test
