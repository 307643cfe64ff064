/*
 * Tests the 3D listener and 3D buffer taken from a dynamic 3D path: their record sizes, defaults
 * and range checks, and deferred settings waiting for a commit. SetUp builds the path, fetches the
 * listener from the primary-buffer stage and the 3D buffer from the buffer stage, and keeps each
 * one so that Finish releases it.
 */
#include <gtest/gtest.h>

#include "platform/dmusic/dmusic.h"
#include "tests/platform/dmusic/audio_fixture.h"

using audio_test::AudioTest;

namespace {

class ListenerTest : public AudioTest {
protected:
    // The base SetUp has to run first because performance_ is null until Start. A fatal failure
    // here makes gtest skip the test body, so the tests can use the three pointers without
    // checking them.
    void SetUp() override {
        AudioTest::SetUp();
        ASSERT_EQ(performance_->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 64, TRUE, &path_), S_OK);
        Keep(path_);
        ASSERT_EQ(path_->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DListener,
                                         reinterpret_cast<void**>(&listener_)),
                  S_OK);
        Keep(listener_);
        ASSERT_EQ(path_->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                         IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer_)),
                  S_OK);
        Keep(buffer_);
    }
    IDirectMusicAudioPath* path_ = nullptr;
    IDirectSound3DListener* listener_ = nullptr;
    IDirectSound3DBuffer* buffer_ = nullptr;
};

}  // namespace

// Both records are 64 bytes, the dwSize that the Set calls accept; 60 is refused below.
TEST_F(ListenerTest, RecordsAreSixtyFourBytes) {
    EXPECT_EQ(sizeof(DS3DLISTENER), 64u);
    EXPECT_EQ(sizeof(DS3DBUFFER), 64u);
}

// The defaults are front along +z, top along +y and every factor at 1. Both cone angles are 360,
// which means no cone, with distances from 1 to 1e9 in normal mode.
TEST_F(ListenerTest, StartsWithDirectSoundsDefaults) {
    DS3DLISTENER l = {};
    l.dwSize = sizeof l;
    ASSERT_EQ(listener_->GetAllParameters(&l), S_OK);
    EXPECT_EQ(l.vOrientFront.z, 1.0f);
    EXPECT_EQ(l.vOrientTop.y, 1.0f);
    EXPECT_EQ(l.flDistanceFactor, 1.0f);
    EXPECT_EQ(l.flRolloffFactor, 1.0f);
    EXPECT_EQ(l.flDopplerFactor, 1.0f);

    DS3DBUFFER b = {};
    b.dwSize = sizeof b;
    ASSERT_EQ(buffer_->GetAllParameters(&b), S_OK);
    EXPECT_EQ(b.dwInsideConeAngle, 360u);
    EXPECT_EQ(b.dwOutsideConeAngle, 360u);
    EXPECT_EQ(b.flMinDistance, 1.0f);
    EXPECT_EQ(b.flMaxDistance, 1.0e9f);
    EXPECT_EQ(b.dwMode, DS3DMODE_NORMAL);
}

// The record is read first so that it starts valid and each step changes only one field. A doppler
// factor of 0 is accepted, while a rolloff of 11 is out of range. The apply flag 7 is neither
// immediate nor deferred. An outside cone angle of 361 is over 360, mode 3 is past the defined
// modes, and a positive outside volume is refused.
TEST_F(ListenerTest, SetAllParametersWantsTheRightSizeAndRanges) {
    DS3DLISTENER l = {};
    l.dwSize = sizeof l;
    listener_->GetAllParameters(&l);
    l.flDopplerFactor = 0.0f;
    l.vPosition = D3DVECTOR{1, 2, 3};
    EXPECT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), S_OK);
    D3DVECTOR position{};
    listener_->GetPosition(&position);
    EXPECT_EQ(position.z, 3.0f);

    l.dwSize = 60;
    EXPECT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    // dwSize is put back, so that the rolloff factor is the only thing wrong in the next call.
    l.dwSize = sizeof l;
    l.flRolloffFactor = 11.0f;
    EXPECT_EQ(listener_->SetAllParameters(&l, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener_->SetDistanceFactor(0.0f, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(listener_->SetDopplerFactor(1.0f, 7), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->SetConeAngles(90, 361, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->SetMode(3, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer_->SetConeOutsideVolume(1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
}

// Deferred values are not seen by the getters until a commit, while the immediate maximum shows at
// once. A commit on the listener also applies the buffer's deferred minimum, moving it from 1 to
// 5.
TEST_F(ListenerTest, DeferredChangesWaitForTheCommit) {
    EXPECT_EQ(listener_->SetRolloffFactor(2.0f, DS3D_DEFERRED), S_OK);
    EXPECT_EQ(buffer_->SetMinDistance(5.0f, DS3D_DEFERRED), S_OK);
    EXPECT_EQ(buffer_->SetMaxDistance(50.0f, DS3D_IMMEDIATE), S_OK);
    D3DVALUE rolloff = 0, minimum = 0, maximum = 0;
    listener_->GetRolloffFactor(&rolloff);
    buffer_->GetMinDistance(&minimum);
    buffer_->GetMaxDistance(&maximum);
    EXPECT_EQ(rolloff, 1.0f);
    EXPECT_EQ(minimum, 1.0f);
    EXPECT_EQ(maximum, 50.0f);

    EXPECT_EQ(listener_->CommitDeferredSettings(), S_OK);
    listener_->GetRolloffFactor(&rolloff);
    buffer_->GetMinDistance(&minimum);
    buffer_->GetMaxDistance(&maximum);
    EXPECT_EQ(rolloff, 2.0f);
    EXPECT_EQ(minimum, 5.0f);
    EXPECT_EQ(maximum, 50.0f);
}

// The whole record is set at once and then read back through the single getters, so both paths of
// access must agree.
TEST_F(ListenerTest, ABufferParametersRecordReadsBackWhole) {
    DS3DBUFFER b = {};
    b.dwSize = sizeof b;
    buffer_->GetAllParameters(&b);
    b.dwInsideConeAngle = 90;
    b.dwOutsideConeAngle = 180;
    b.dwMode = DS3DMODE_HEADRELATIVE;
    b.vConeOrientation = D3DVECTOR{0, 0, -1};
    ASSERT_EQ(buffer_->SetAllParameters(&b, DS3D_IMMEDIATE), S_OK);
    DWORD inside = 0, outside = 0, mode = 0;
    buffer_->GetConeAngles(&inside, &outside);
    buffer_->GetMode(&mode);
    EXPECT_EQ(inside, 90u);
    EXPECT_EQ(outside, 180u);
    EXPECT_EQ(mode, DS3DMODE_HEADRELATIVE);
}
