/*
 * Tests SE_BANK, which holds 16 effects of 8 voices each; the voices of one effect share one
 * segment and are handed out in turn by m_nNextVoice. The fixture starts logging and audio in a
 * temporary folder and releases the bank before audio shuts down. Tests cover loading, the
 * rotation of voices, which effect numbers are accepted, release during play, a missing file and
 * the global bank before any load.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "core/se_bank.h"
#include "core/sound.h"
#include "platform/dmusic/dmusic.h"
#include "platform/testing/testing.h"
#include "tests/platform/dmusic/wave_files.h"
#include "tests/test_support.h"

namespace {

class SeBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        testctl::Reset();
        LogOpen();
        ASSERT_TRUE(InitDAudio());
    }
    void TearDown() override {
        bank_.ReleaseAll();
        ExitDAudio();
        LogClose();
        testctl::Reset();
    }
    // Writes wav\SE00.wav to wav\SE15.wav, each a second long.
    void WriteBank() {
        for (int n = 0; n < 16; ++n) {
            char name[32];
            // Files go to disk with forward slashes, while the bank records its names with
            // backslashes, as checked below.
            std::snprintf(name, sizeof name, "wav/SE%02d.wav", n);
            test_support::WriteFile(name, wave_files::MakeEffect());
        }
    }

    test_support::ScopedTempDir dir_;
    SE_BANK bank_;
};

}  // namespace

TEST_F(SeBankTest, LoadAllLoadsSixteenEffectsWithEightVoicesSharingOneSegment) {
    WriteBank();
    EXPECT_TRUE(bank_.LoadAll());
    for (int n = 0; n < 16; ++n) {
        const SE& se = bank_.m_se[n];
        ASSERT_NE(se.m_voice[0].m_pSegment, nullptr) << n;
        for (int v = 1; v < 8; ++v) EXPECT_EQ(se.m_voice[v].m_pSegment, se.m_voice[0].m_pSegment);
        char name[32];
        std::snprintf(name, sizeof name, "wav\\SE%02d.wav", n);
        EXPECT_STREQ(se.m_voice[7].m_szName, name);
    }
    // Loading all 16 leaves a single echo effect on the shared buffer, not one per effect.
    EXPECT_EQ(dmusic_test::EffectCount(g_pDSBuffer), 1);  // the echo
}

TEST_F(SeBankTest, NinePlaysUseVoicesZeroToSevenThenZero) {
    WriteBank();
    bank_.LoadAll();
    const SE& se = bank_.m_se[3];
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(se.m_nNextVoice, i % 8) << i;
        EXPECT_TRUE(bank_.Play(3));
    }
    EXPECT_EQ(se.m_nNextVoice, 1);
    // All nine plays count on voice 0's segment because the voices share it; the ninth, on voice 0
    // again, does not end the first.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(se.m_voice[0].m_pSegment), 9);
}

TEST_F(SeBankTest, EachEffectKeepsItsOwnVoiceCounter) {
    WriteBank();
    bank_.LoadAll();
    for (int i = 0; i < 3; ++i) {
        bank_.Play(0);
        bank_.Play(1);
    }
    bank_.Play(0);
    EXPECT_EQ(bank_.m_se[0].m_nNextVoice, 4);
    EXPECT_EQ(bank_.m_se[1].m_nNextVoice, 3);
    EXPECT_EQ(bank_.m_se[2].m_nNextVoice, 0);
    // Effect 0 was played four times and effect 1 three times, so 4 + 3 voices play and effect 2's
    // counter never moved.
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 7);
}

TEST_F(SeBankTest, NumbersBeyondFifteenPlayNothing) {
    WriteBank();
    bank_.LoadAll();
    EXPECT_FALSE(bank_.Play(16));
    EXPECT_FALSE(bank_.Play(255));
    EXPECT_FALSE(bank_.Play(-1));
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    // 263 keeps only its low byte, 7; -1's low byte is 255, which fails like 255 itself.
    EXPECT_TRUE(bank_.Play(256 + 7));  // only the low 8 bits count
    EXPECT_EQ(bank_.m_se[7].m_nNextVoice, 1);
}

TEST_F(SeBankTest, ReleaseAllStopsEffectsInMidPlayAndLeavesNoVoicePointingAtAFreedSegment) {
    WriteBank();
    bank_.LoadAll();
    bank_.Play(0);
    bank_.Play(0);
    bank_.Play(5);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 3);
    EXPECT_TRUE(bank_.ReleaseAll());
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    for (int v = 0; v < 8; ++v) EXPECT_EQ(bank_.m_se[0].m_voice[v].m_pSegment, nullptr);
    for (int i = 0; i < 9; ++i) bank_.Play(0);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
}

TEST_F(SeBankTest, AMissingEffectLogsTheLoaderLineAndStaysSilent) {
    WriteBank();
    std::remove("wav/SE04.wav");
    bank_.LoadAll();
    EXPECT_NE(test_support::ReadFile("profile.txt").find("ファイルからのセグメントのロードに失敗"), std::string::npos);
    EXPECT_EQ(bank_.m_se[4].m_voice[0].m_pSegment, nullptr);
    // A play on an effect whose segment never loaded still reports true but starts nothing, while
    // the other effects loaded as usual.
    EXPECT_TRUE(bank_.Play(4));
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 0);
    bank_.Play(5);
    EXPECT_EQ(dmusic_test::PlayingVoiceCount(), 1);
}

TEST(SeGlobalBankTest, TheOneBankStartsEmpty) {
    // No fixture runs here, so this reads the global bank as the program starts it; number 16 is
    // refused even before any load.
    for (const SE& se : g_seBank.m_se) {
        EXPECT_EQ(se.m_nNextVoice, 0);
        EXPECT_EQ(se.m_voice[0].m_pSegment, nullptr);
    }
    EXPECT_FALSE(g_seBank.Play(16));
}
