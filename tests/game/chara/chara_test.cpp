/*
 * Tests the CHARA character in five groups. The first loads every record of g_charaTable from the
 * shipped data, checking the motion frame that drives the skin model's animation time. It also
 * checks Create's handling of missing files and out-of-range types, and Draw posing the hit box
 * from the tilted body. CharaMoveTest runs Move on a default CHARA to check jump, fall, slope
 * lean, velocity, dust and combo handling. The remaining tests cover MODEL_OBJECT movement
 * tracking, SetState with Think, and reading bone positions from captured matrices. Tests that
 * need shipped data skip when none is present, while the others fill g_charaTable by hand.
 */
#include "game/chara.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "core/geometry.h"
#include "effects/particle.h"
#include "tests/game/chara/chara_fixture.h"

namespace chara_test {
namespace {

// The latest key tick of the model: the time line wraps there.
DWORD LastKeyTick(const SKIN_MODEL& model) {
    // Walks the animated frames chained from m_pdeHead and keeps the time of the last key in each
    // rotation, position, scale and matrix array. It relies on each array ending with its latest
    // key, and returns 0 when no frame has keys.
    DWORD last = 0;
    for (FRAME* f = model.m_pdeHead->m_pframeAnimHead; f; f = f->m_pframeAnimNext) {
        // A zero count skips the array, so the index count - 1 is only taken when at least one key
        // exists.
        if (f->m_dwRotateKeys) last = std::max(last, f->m_pRotateKeys[f->m_dwRotateKeys - 1].dwTime);
        if (f->m_dwPositionKeys) last = std::max(last, f->m_pPositionKeys[f->m_dwPositionKeys - 1].dwTime);
        if (f->m_dwScaleKeys) last = std::max(last, f->m_pScaleKeys[f->m_dwScaleKeys - 1].dwTime);
        if (f->m_dwMatrixKeys) last = std::max(last, f->m_pMatrixKeys[f->m_dwMatrixKeys - 1].dwTime);
    }
    return last;
}

TEST_F(CharaTest, EveryShippedCharacterLoadsItsModelMotionsAndCombosWithoutAnErrorLine) {
    // Skips rather than fails when the game directory holds no data set, so this test only runs
    // where the shipped files are present.
    if (!UseShippedData()) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
    ASSERT_GE(g_charaTable.m_nCount, 1);
    for (int type = 0; type < g_charaTable.m_nCount; ++type) {
        // A fresh CHARA for each type, so nothing loaded for one record carries into the next.
        auto chara = std::make_unique<CHARA>();
        ASSERT_TRUE(chara->Create(type));
        const CHARA_PART& part = chara->m_part;
        ASSERT_NE(chara->m_model.m_pdeHead, nullptr) << type;
        // Create is expected to copy the record's scale and to start both health and gauge energy
        // at 100.
        EXPECT_EQ(part.m_body.m_fScale, g_charaTable.m_records[type].m_fScale);
        EXPECT_EQ(part.m_fHealth, 100.0f);
        EXPECT_EQ(part.m_fGaugeEnergy, 100.0f);

        // The four motions the states play; standing and running loop, the attack must not.
        const MOTION_TABLE& motion = part.m_motion;
        // At least four entries are needed because stand, run and attack are indexed directly
        // below.
        ASSERT_GE(motion.m_nCount, 4) << type;
        EXPECT_TRUE(motion.m_entries[CHARA_MOTION_STAND].m_bLoop);
        EXPECT_TRUE(motion.m_entries[CHARA_MOTION_RUN].m_bLoop);
        EXPECT_FALSE(motion.m_entries[CHARA_MOTION_ATTACK].m_bLoop);
        EXPECT_EQ(motion.m_entries[CHARA_MOTION_ATTACK].m_nHit, 1);
        // Every motion lies on the keyed time line, before it wraps.
        const DWORD last = LastKeyTick(chara->m_model);
        // Each motion must run forwards and end strictly before the last key tick; the cast
        // compares m_nEnd as a DWORD, the same type as the key times.
        for (int m = 0; m < motion.m_nCount; ++m) {
            EXPECT_LT(motion.m_entries[m].m_nStart, motion.m_entries[m].m_nEnd) << type << " motion " << m;
            EXPECT_LT(DWORD(motion.m_entries[m].m_nEnd), last) << type << " motion " << m;
        }

        // List 0 ends in -1 and names only motions the table has.
        const COMBO_TABLE& combo = part.m_combo;
        // List 0 needs at least one motion plus the -1 terminator, hence a length of 2 or more;
        // the loop below stops before the terminator.
        ASSERT_GE(combo.m_nCount, 1) << type;
        const COMBO_LIST& list = combo.m_lists[0];
        ASSERT_GE(list.m_nLength, 2);
        EXPECT_EQ(list.m_nMotions[list.m_nLength - 1], -1) << type;
        for (int k = 0; k < list.m_nLength - 1; ++k) EXPECT_LT(list.m_nMotions[k], motion.m_nCount) << type;

        // The weapon bones, and the hero's spark bones 8 and 9, are mesh frames the draw captures.
        chara->Draw();
        MODEL_OBJECT& body = chara->m_part.m_body;
        // Clearing the count before redrawing from the root frame makes m_nCaptured count only the
        // mesh frames of this one pass, which is expected to return 0.
        body.m_nCaptured = 0;
        ASSERT_EQ(chara->m_model.DrawFrames(chara->m_model.m_pdeHead->m_pframeRoot, &body), 0);
        // A count above the larger weapon bone index means both indices address captured matrices;
        // for type 0 the count must also pass 9, so bones 8 and 9 exist.
        EXPECT_GT(body.m_nCaptured, std::max(part.m_nWeaponBoneA, part.m_nWeaponBoneB)) << type;
        if (type == 0) {
            EXPECT_GT(body.m_nCaptured, 9);
        }
        VECTOR a = chara->GetBonePosition(part.m_nWeaponBoneA);
        VECTOR b = chara->GetBonePosition(part.m_nWeaponBoneB);
        // The two blade ends must lie more than 50 apart, and the first end within 1500 of the
        // body's position.
        EXPECT_GT(Distance3D(a, b), 50.0f) << "a blade has length, type " << type;
        EXPECT_LT(Distance3D(a, body.m_vPos), 1500.0f) << "the blade is in the hand, type " << type;
        // Delete must release both the model's head and the hit box's vertex buffer, leaving them
        // null.
        chara->Delete();
        EXPECT_EQ(chara->m_model.m_pdeHead, nullptr);
        EXPECT_EQ(chara->m_part.m_hitBox.m_pVB, nullptr);
    }
    // ErrorLines holds what the whole loop logged; front() is only streamed when the expectation
    // fails, which is exactly when the vector is not empty.
    const std::vector<std::string> errors = ErrorLines();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(CharaTest, TheMotionFrameDrivesTheModelsAnimationTime) {
    if (!UseShippedData()) GTEST_SKIP() << "no data set in " << VARNELD_GAME_DIR;
    auto hero = std::make_unique<CHARA>();
    ASSERT_TRUE(hero->Create(0));
    MOTION_TABLE& motion = hero->m_part.m_motion;
    // A copy taken before Set, so the expectations compare against fixed start and end frames.
    const MOTION_ENTRY attack = motion.m_entries[CHARA_MOTION_ATTACK];
    ASSERT_TRUE(motion.Set(CHARA_MOTION_ATTACK));
    hero->m_part.m_body.m_fFall = 0.0f;
    hero->Move();
    hero->Draw();
    // One Move takes the frame from m_nStart to m_nStart + 1, and after Draw the model's
    // m_fCurTime is expected to equal that frame as a float.
    EXPECT_EQ(motion.GetFrame(), attack.m_nStart + 1);
    EXPECT_EQ(hero->m_model.m_pdeHead->m_fCurTime, float(attack.m_nStart + 1));
    // Weapon bone B's matrix near the start, kept to compare against its pose at the end.
    MATRIX early = hero->m_part.m_body.m_matCaptured[hero->m_part.m_nWeaponBoneB];
    // m_nEnd - m_nStart + 5 moves overshoot the attack by 5 frames, so the clamp on a non-looping
    // end frame is exercised.
    for (int i = 0; i < attack.m_nEnd - attack.m_nStart + 5; ++i) hero->Move();
    hero->Draw();
    EXPECT_EQ(motion.GetFrame(), attack.m_nEnd) << "an attack stays on its end frame";
    EXPECT_EQ(motion.IsHitActive(), 0);
    EXPECT_EQ(hero->m_model.m_pdeHead->m_fCurTime, float(attack.m_nEnd));
    MATRIX late = hero->m_part.m_body.m_matCaptured[hero->m_part.m_nWeaponBoneB];
    // A byte comparison: any change in the bone's matrix counts as the blade having moved.
    EXPECT_NE(std::memcmp(&early, &late, sizeof early), 0) << "the blade swung";
    hero->Delete();
}

TEST_F(CharaTest, MissingFilesLeaveEmptyMembersAndCreateStillSucceeds) {
    g_charaTable.m_nCount = 1;
    CHARA_DATA& record = g_charaTable.m_records[0];
    // Names that match no file in the data, so each load finds nothing.
    std::strcpy(record.m_szModel, "x\\none.x");
    std::strcpy(record.m_szMotion, "chara\\none_motion.txt");
    std::strcpy(record.m_szCombo, "chara\\none_combo.txt");
    record.m_nWeaponBoneA = 3;
    record.m_nWeaponBoneB = 4;
    record.m_fScale = 7.0f;
    auto chara = std::make_unique<CHARA>();
    // Set before Create so the check below shows Create leaves m_nState alone.
    chara->m_part.m_nState = 9;
    ASSERT_TRUE(chara->Create(0));
    EXPECT_EQ(chara->m_model.m_pdeHead, nullptr);
    EXPECT_EQ(chara->m_part.m_motion.m_nCount, 0);
    EXPECT_EQ(chara->m_part.m_combo.m_nCount, 0);
    EXPECT_EQ(chara->m_part.m_nWeaponBoneB, 4);
    EXPECT_EQ(chara->m_part.m_body.m_fScale, 7.0f);
    EXPECT_EQ(chara->m_part.m_nState, 9) << "Create sets only its own fields";
    // The hit box is made even though no model was loaded.
    EXPECT_TRUE(chara->m_part.m_hitBox.m_bReady);
    // With no motions the frame counts on without end.
    chara->Move();
    // Two Moves from frame 0 give frame 2, and Draw and Delete then run on the empty model.
    chara->Move();
    EXPECT_EQ(chara->m_part.m_motion.GetFrame(), 2);
    chara->Draw();
    chara->Delete();
    EXPECT_FALSE(chara->m_part.m_hitBox.m_bReady);
}

TEST_F(CharaTest, ATypeOutsideTheTableChangesNothing) {
    g_charaTable.m_nCount = 2;
    // 2 and 3 are just past the count of 2, -1 is below it and 1 << 30 far above; each is rejected
    // before any field is touched, as the unchanged health of 5 shows.
    for (int type : {2, 3, -1, 1 << 30}) {
        auto chara = std::make_unique<CHARA>();
        chara->m_part.m_fHealth = 5.0f;
        EXPECT_FALSE(chara->Create(type)) << type;
        EXPECT_EQ(chara->m_part.m_fHealth, 5.0f);
        EXPECT_FALSE(chara->m_part.m_hitBox.m_bReady);
    }
}

TEST_F(CharaTest, TheDrawPosesTheBoxWithTheTiltThenDrawsUpright) {
    auto chara = std::make_unique<CHARA>();
    g_charaTable.m_nCount = 1;
    // Zeroes the whole record, then sets only the scale.
    std::memset(&g_charaTable.m_records[0], 0, sizeof(CHARA_DATA));
    g_charaTable.m_records[0].m_fScale = 1.0f;
    ASSERT_TRUE(chara->Create(0));
    MODEL_OBJECT& body = chara->m_part.m_body;
    body.m_vPos = VECTOR(10.0f, 20.0f, 30.0f);
    body.m_fAngleX = 0.01f;
    body.m_fAngleZ = 0.5f;
    chara->Draw();
    // The hit box's owner copy keeps the 0.01 tilt it was posed with, while the body itself is
    // left upright with both tilts at 0.
    EXPECT_EQ(chara->m_part.m_hitBox.m_owner.m_fAngleX, 0.01f);
    // The box centre's y is expected to equal the body's y of 20.
    EXPECT_FLOAT_EQ(chara->m_part.m_hitBox.m_vCentre.y, 20.0f);
    EXPECT_EQ(body.m_fAngleX, 0.0f);
    EXPECT_EQ(body.m_fAngleZ, 0.0f);
    chara->Delete();
}

// Each test gets a default CHARA with no model or motions and m_bGround cleared; SetUp can be
// called again to start a case over.
class CharaMoveTest : public ::testing::Test {
protected:
    void SetUp() override {
        chara_ = std::make_unique<CHARA>();
        body().m_bGround = 0;
    }
    MODEL_OBJECT& body() { return chara_->m_part.m_body; }
    std::unique_ptr<CHARA> chara_;
};

TEST_F(CharaMoveTest, AJumpOfEightyRisesForFortyFramesThenFallsAtMostAtTheLimit) {
    body().m_fJump = 80.0f;
    chara_->Move();
    EXPECT_FLOAT_EQ(body().m_vPos.y, 78.02f);
    int rising = 1;
    float last = body().m_vPos.y;
    // Counts the frames in which y rose; together with the first Move above, 40 rising frames are
    // expected in all.
    for (int frame = 2; frame <= 400; ++frame) {
        chara_->Move();
        if (body().m_vPos.y > last) ++rising;
        last = body().m_vPos.y;
    }
    EXPECT_EQ(rising, 40);
    EXPECT_EQ(body().m_fJump, 0.0f) << "the impulse stops at 0";
    const float fall = body().m_fFall;
    // The fall must lie within one 0.98 step at or above 125.44, and the extra Move leaves it
    // unchanged, so it has stopped growing at its limit.
    EXPECT_GE(fall, 125.44f);
    EXPECT_LT(fall, 125.44f + 0.98f);
    chara_->Move();
    EXPECT_EQ(body().m_fFall, fall);
}

TEST_F(CharaMoveTest, OnTheGroundTheBodyLeansIntoTheSlopeAtMostOneHundredthAFrame) {
    // A ground normal tilted 0.3 radians about x, yet one frame leans the body only 0.01 toward
    // it.
    body().m_vGroundNormal = VECTOR(0.0f, std::cos(0.3f), std::sin(0.3f));
    body().m_fFall = 0.0f;
    chara_->Move();
    EXPECT_FLOAT_EQ(body().m_fAngleX, 0.01f);
    // In the air it straightens again.
    body().m_fAngleX = 0.005f;
    chara_->Move();
    EXPECT_FLOAT_EQ(body().m_fAngleX, 0.0f);
}

TEST_F(CharaMoveTest, VelocityAboveOneMovesAndFastGroundRunsRaiseDust) {
    struct Case {
        float vx, vz, fall;
        float dx, dz;
        int dust;
    };
    // dust is the expected particle count: 8 appear only in the fast case with a fall of 0.
    const Case cases[] = {
        {1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0},     // magnitudes of 1 are ignored
        {3.0f, -2.0f, 0.0f, 3.0f, -2.0f, 0},    // slow: no dust
        {5.0f, -4.0f, 0.0f, 5.0f, -4.0f, 8},    // fast on the ground
        {5.0f, -4.0f, 0.5f, 5.0f, -4.0f, 0},    // fast in the air
    };
    for (const Case& c : cases) {
        // SetUp is called again so each case starts from a fresh CHARA at 0, as the expected
        // positions assume.
        SetUp();
        body().m_vVelocity = VECTOR(c.vx, 0.0f, c.vz);
        body().m_fFall = c.fall;
        chara_->Move();
        EXPECT_FLOAT_EQ(body().m_vPos.x, c.dx);
        EXPECT_FLOAT_EQ(body().m_vPos.z, c.dz);
        int dust = 0;
        // Counts live particles by walking the static list from PARTICLE::m_head.
        for (PARTICLE* p = PARTICLE::m_head.m_pNext; p; p = p->m_pNext) ++dust;
        EXPECT_EQ(dust, c.dust) << c.vx << " " << c.fall;
        // Frees the particles so the next case counts from zero.
        g_particles.FreeAll();
    }
}

TEST_F(CharaMoveTest, TheMoveAdvancesTheMotionAndLeavesAComboWhoseMotionStopped) {
    MOTION_TABLE& motion = chara_->m_part.m_motion;
    motion.m_nCount = 3;
    // Motion 2 runs frames 10 to 20, does not loop and has hit value 1; Set starts it at 10, so
    // one Move gives 11.
    motion.m_entries[2] = {10, 20, false, 1};
    ASSERT_TRUE(motion.Set(2));
    COMBO_TABLE& combo = chara_->m_part.m_combo;
    combo.m_nCount = 1;
    combo.m_lists[0].m_nLength = 3;
    // List 0 names motions 0 and 1, then the -1 terminator.
    combo.m_lists[0].m_nMotions[0] = 0;
    combo.m_lists[0].m_nMotions[1] = 1;
    combo.m_lists[0].m_nMotions[2] = -1;
    combo.m_nPos = 1;  // stands at motion 1, which no longer plays
    chara_->Move();
    EXPECT_EQ(motion.GetFrame(), 11);
    // Position 1 points at motion 1, but motion 2 is the one playing, so Move drops the combo back
    // to position 0.
    EXPECT_EQ(combo.m_nPos, 0);
}

TEST(MovementTracking, ABodyThatOnlyRoseKeepsItsHeadingAndIsNotMoving) {
    MODEL_OBJECT body;
    body.m_fAngleY = 1.25f;
    body.m_vPrevPos = VECTOR(10.0f, 0.0f, 20.0f);
    body.m_vPos = VECTOR(10.0f, 35.0f, 20.0f);
    // A move of 35 straight up changes neither the heading of 1.25 nor m_bMoving, yet m_vMove
    // still records the whole rise.
    body.UpdateMovement();
    EXPECT_EQ(body.m_fMoveDir, 1.25f);
    EXPECT_FALSE(body.m_bMoving);
    EXPECT_EQ(body.m_vMove.y, 35.0f);
}

TEST(MovementTracking, AMovedBodysDirectionIsTheHeadingThatFacesWhereItWent) {
    MODEL_OBJECT body;
    body.m_vPrevPos = VECTOR(0.0f, 0.0f, 0.0f);
    body.m_vPos = VECTOR(10.0f, 0.0f, 0.0f);
    body.UpdateMovement();
    EXPECT_TRUE(body.m_bMoving);
    EXPECT_FLOAT_EQ(body.m_vMove.x, 10.0f);
    // A heading h faces (-sin h, -cos h).
    EXPECT_NEAR(-std::sin(body.m_fMoveDir), 1.0f, 1e-6);
    EXPECT_NEAR(-std::cos(body.m_fMoveDir), 0.0f, 1e-6);
}

TEST(CharaState, SetStateStartsTheFrameCounterOverAndThinkSkipsStatesWithoutAHandler) {
    auto chara = std::make_unique<CHARA>();
    chara->m_part.m_nStateFrames = 12;
    // SetState drops the 12 counted frames back to 0.
    chara->SetState(CHARA_STATE_DASH);
    EXPECT_EQ(chara->m_part.m_nState, CHARA_STATE_DASH);
    EXPECT_EQ(chara->m_part.m_nStateFrames, 0);
    // 4, 5 and 12 have no handler, while -1, CHARA_STATE_COUNT and 1000 lie outside the states.
    // For each, Think returns true and leaves both the state and its counter of 3 as they were, so
    // the counter does not advance either.
    for (int state : {4, 5, 12, -1, CHARA_STATE_COUNT, 1000}) {
        chara->m_part.m_nState = state;
        chara->m_part.m_nStateFrames = 3;
        EXPECT_TRUE(chara->Think()) << state;
        EXPECT_EQ(chara->m_part.m_nState, state);
        EXPECT_EQ(chara->m_part.m_nStateFrames, 3);
    }
}

TEST(CapturedMatrices, ABonePositionIsTheOriginOfItsMatrixAndNoneOutsideThem) {
    MODEL_OBJECT body;
    // At builds a matrix whose origin the test expects back, stored at bone 5.
    body.m_matCaptured[5] = At(VECTOR(1.0f, 2.0f, 3.0f));
    VECTOR p = CapturedPosition(body, 5);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 3.0f);
    // Indices outside the captured range each give the zero vector.
    for (int bone : {-1, MODEL_OBJECT_CAPTURES, 5000}) {
        VECTOR q = CapturedPosition(body, bone);
        EXPECT_EQ(q.x, 0.0f);
        EXPECT_EQ(q.y, 0.0f);
        EXPECT_EQ(q.z, 0.0f);
    }
}

}  // namespace
}  // namespace chara_test
