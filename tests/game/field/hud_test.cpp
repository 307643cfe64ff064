/*
 * Tests the field's HUD gauge, its camera controls and its render states. The gauge tests call
 * DrawGauge and read the sprite queue back in link order as rectangles, each with its source area,
 * screen position and colour. Teardown clears the queue so the next test starts from an empty one.
 * HudTest starts health, energy and both gauges at 100. CameraTest holds a scripted key for a
 * given number of UpdateCamera calls and then checks the camera globals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/sprite_queue.h"
#include "tests/game/field/field_fixture.h"

namespace {

using field_test::FieldTest;

// Left, top, right and bottom are the sprite's source rectangle, x and y its screen position, and
// colour its packed colour.
struct Rect {
    float left, top, right, bottom, x, y;
    D3DCOLOR colour;
};

std::vector<Rect> Queued() {
    std::vector<Rect> rects;
    // The walk starts after the static head, so only queued sprites are collected.
    for (SPRITE_QUEUE* q = SPRITE_QUEUE::m_head.m_pNext; q; q = q->m_pNext) {
        const SPRITE& s = q->m_sprite;
        rects.push_back({s.m_fLeft, s.m_fTop, s.m_fRight, s.m_fBottom, s.m_vPos.x, s.m_vPos.y, s.m_color});
    }
    return rects;
}

class HudTest : public FieldTest {
protected:
    void SetUp() override {
        FieldTest::SetUp();
        CHARA_PART& p = part();
        p.m_fHealth = p.m_fGaugeHealth = p.m_fEnergy = p.m_fGaugeEnergy = 100.0f;
    }
    void TearDown() override {
        g_spriteQueue.Clear();
        FieldTest::TearDown();
    }
    CHARA_PART& part() { return g_field.m_player.m_part; }
};

TEST_F(HudTest, SevenSpritesFrameTheBarsAndTheirWidthsFollowTheValues) {
    part().m_fHealth = 50.0f;
    part().m_fGaugeHealth = 75.0f;
    part().m_fGaugeEnergy = 40.0f;
    g_field.DrawGauge();
    std::vector<Rect> r = Queued();
    ASSERT_EQ(r.size(), 7u);
    // The health gauge and bar are 1.92 wide per unit: gauge 75 gives a right edge of 144, and
    // health 50 gives 96. The energy gauge is 1.6 wide per unit from 192: 40 gives 256. Sprites 0,
    // 5 and 6 use alpha 0xBE, and the rest use 0xC8.
    const Rect expected[7] = {
        {0, 0, 256, 64, 0, 0, 0xBEFFFFFF},
        {0, 64, 96, 128, 192, 0, 0xC8FFFFFF},
        {0, 128, 192, 160, 0, 0, 0xC8FFFFFF},
        {0, 192, 1.92f * 75.0f, 224, 0, 0, 0xC8FFFFFF},
        {0, 160, 1.92f * 50.0f, 192, 0, 0, 0xC8FFFFFF},
        {192, 128, 384, 160, 0, 32, 0xBEFFFFFF},
        {192, 160, 192 + 1.6f * 40.0f, 192, 0, 32, 0xBEFFFFFF},
    };
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(r[i].left, expected[i].left);
        EXPECT_FLOAT_EQ(r[i].top, expected[i].top);
        EXPECT_FLOAT_EQ(r[i].right, expected[i].right);
        EXPECT_FLOAT_EQ(r[i].bottom, expected[i].bottom);
        EXPECT_FLOAT_EQ(r[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(r[i].y, expected[i].y);
        EXPECT_EQ(r[i].colour, expected[i].colour);
    }
}

TEST_F(HudTest, AfterAHitTheHealthGaugeStaysEightFramesThenFollowsByOne) {
    part().m_fHealth = 90.0f;
    // With health 90 and the frame counter at 0, the gauge holds 100 for eight calls and then
    // falls by one per call, reaching 96 on call 12.
    part().m_nHealthFrames = 0;
    std::vector<float> gauge;
    for (int i = 0; i < 12; ++i) {
        g_field.DrawGauge();
        gauge.push_back(part().m_fGaugeHealth);
    }
    EXPECT_EQ(gauge, (std::vector<float>{100, 100, 100, 100, 100, 100, 100, 100, 99, 98, 97, 96}));
    // The bar itself shrank at once; the gauge under it shows the value from before the step.
    EXPECT_FLOAT_EQ(Queued()[4].right, 1.92f * 90.0f);
    EXPECT_FLOAT_EQ(Queued()[3].right, 1.92f * 97.0f);
}

TEST_F(HudTest, EnergyAboveAHundredIsCutAndItsGaugeClimbsAfterEightFrames) {
    // Energy 130 is cut to 100 at once. The gauge at 95 waits eight calls and then climbs one per
    // call, reaching 98 on call 11.
    part().m_fEnergy = 130.0f;
    part().m_fGaugeEnergy = 95.0f;
    part().m_nEnergyFrames = 0;
    std::vector<float> gauge;
    for (int i = 0; i < 11; ++i) {
        g_field.DrawGauge();
        gauge.push_back(part().m_fGaugeEnergy);
    }
    EXPECT_FLOAT_EQ(part().m_fEnergy, 100.0f);
    EXPECT_EQ(gauge, (std::vector<float>{95, 95, 95, 95, 95, 95, 95, 95, 96, 97, 98}));
}

class CameraTest : public FieldTest {
protected:
    void Hold(int key, int frames) {
        // The key is held for the given number of UpdateCamera calls and released afterwards.
        testctl::SetKey(key, true);
        for (int i = 0; i < frames; ++i) g_field.UpdateCamera();
        testctl::SetKey(key, false);
    }
};

TEST_F(CameraTest, SpaceHeldTogglesTheModeOnceAndAgainBack) {
    // Twenty held calls flip auto mode only once. The single call with nothing held lets the next
    // press count, and three held calls then flip it back.
    Hold(VK_SPACE, 20);
    EXPECT_EQ(g_bCameraAuto, 1);
    g_field.UpdateCamera();
    Hold(VK_SPACE, 3);
    EXPECT_EQ(g_bCameraAuto, 0);
}

TEST_F(CameraTest, NumberPadEightAndTwoMoveTheChaseCameraWithinItsBounds) {
    // Sixty held calls stop the height at 1500, and the distance at 1700 plus 43 steps of 20,
    // which is 2560. A hundred calls of 2 take the height to 0 and the distance to 1700 minus 32
    // steps of 20, which is 1060.
    Hold(VK_NUMPAD8, 60);
    EXPECT_FLOAT_EQ(g_fCameraHeight, 1500.0f);
    EXPECT_FLOAT_EQ(g_fCameraDistance, 1700.0f + 43 * 20.0f);
    Hold(VK_NUMPAD2, 100);
    EXPECT_FLOAT_EQ(g_fCameraHeight, 0.0f);
    EXPECT_FLOAT_EQ(g_fCameraDistance, 1700.0f - 32 * 20.0f);
}

TEST_F(CameraTest, TheManualCameraChasesThePlayer) {
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(500.0f, 0.0f, 300.0f);
    MODEL_OBJECT body = g_field.m_player.m_part.m_body;
    // The expected point comes from SetChaseCamera on a copy of the body with the camera reset.
    // UpdateCamera from a reset camera must reach the same point.
    ResetCamera();
    SetChaseCamera(&body, 0);
    VECTOR chase = g_camera.m_vPos;
    ResetCamera();
    g_field.UpdateCamera();
    EXPECT_FLOAT_EQ(g_camera.m_vPos.x, chase.x);
    EXPECT_FLOAT_EQ(g_camera.m_vPos.y, chase.y);
    EXPECT_FLOAT_EQ(g_camera.m_vPos.z, chase.z);
    EXPECT_NE(chase.x, 0.0f) << "the camera moved to him";
}

TEST_F(CameraTest, TheAutoCameraWaitsFourCallsThenAlternatesFourAndFiveMoves) {
    g_bCameraAuto = 1;
    // The first four calls start no move.
    for (int i = 0; i < 4; ++i) g_field.UpdateCamera();
    EXPECT_EQ(g_nCameraMoves, 0);
    EXPECT_FALSE(g_cameraMove.IsMoving());

    std::vector<int> poses;
    int lastMove = g_nCameraMoves;
    // The loop records the pose at each new move, up to ten moves or 2000 calls: four moves of
    // pose 1, then five of pose 0, then pose 1 again.
    for (int call = 0; call < 2000 && poses.size() < 10; ++call) {
        g_field.UpdateCamera();
        if (g_nCameraMoves != lastMove) {
            lastMove = g_nCameraMoves;
            poses.push_back(g_nCameraPose);
        }
    }
    EXPECT_EQ(poses, (std::vector<int>{1, 1, 1, 1, 0, 0, 0, 0, 0, 1}));
}

TEST_F(CameraTest, TheAutoCameraFollowsThePlayerFromAbove) {
    g_bCameraAuto = 1;
    g_nCameraMoves = 4;  // the next move is the first from above
    g_nCameraFrames = 10;
    g_field.m_player.m_part.m_body.m_vPos = VECTOR(1000.0f, 0.0f, 0.0f);
    g_field.UpdateCamera();
    ASSERT_EQ(g_nCameraPose, 0);
    // After 200 more calls the move's current position sits at the hero's x of 1000 and 4000
    // above.
    for (int i = 0; i < 200; ++i) g_field.UpdateCamera();
    EXPECT_NEAR(g_cameraMove.m_current.position.x, 1000.0f, 1.0f);
    EXPECT_NEAR(g_cameraMove.m_current.position.y, 4000.0f, 1.0f);
}

TEST_F(FieldTest, TheFieldRenderStatesTurnOnTheirSixSwitches) {
    IDirect3DDevice8* device = GetGraphicsDevice();
    // These switches are forced off first, so finding them on shows that SetFieldRenderStates
    // turned them on. SetDither(false) afterwards turns dithering off on its own.
    for (D3DRENDERSTATETYPE s : {D3DRS_NORMALIZENORMALS, D3DRS_DITHERENABLE, D3DRS_EDGEANTIALIAS, D3DRS_ZENABLE})
        device->SetRenderState(s, FALSE);
    SetFieldRenderStates();
    EXPECT_EQ(RenderState(D3DRS_NORMALIZENORMALS), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_DITHERENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(RenderState(D3DRS_EDGEANTIALIAS), static_cast<DWORD>(TRUE));
    EXPECT_NE(RenderState(D3DRS_ZENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(RenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
    SetDither(false);
    EXPECT_EQ(RenderState(D3DRS_DITHERENABLE), static_cast<DWORD>(FALSE));
}

}  // namespace
