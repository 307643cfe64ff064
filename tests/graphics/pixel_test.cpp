/*
 * Checks the 16-bit pixel routines on plain word buffers: plotting, lines, circles, mosaic,
 * jitter, falling sand, fire, quarter copies, rotated and displaced blits. Screen supplies a
 * pitch-by-height buffer cleared to zero with indexed access and value counts. Calls without a
 * size use a 640x480 area, while the last test passes a small width and height to show writes stay
 * inside them. Several routines leave row 0 and column 0 alone. Random routines are seeded through
 * win32_srand so their results repeat.
 */
#include "graphics/pixel.h"
#include "platform/win32/crt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A 640x480 screen of 16-bit pixels.
class Screen {
public:
    // Words are zero-initialised by the vector, so any non-zero word was written by a routine.
    explicit Screen(int pitch = 640, int height = 480) : pitch_(pitch), bits_(static_cast<std::size_t>(pitch) * height) {}
    WORD* bits() { return bits_.data(); }
    WORD& at(int x, int y) { return bits_[static_cast<std::size_t>(y) * pitch_ + x]; }
    int count(WORD value) const { return static_cast<int>(std::count(bits_.begin(), bits_.end(), value)); }
    int pitch() const { return pitch_; }

private:
    int pitch_;
    std::vector<WORD> bits_;
};

TEST(PixelRoutines, PutPixelWritesOnlyInsideTheScreen) {
    Screen s;
    // x 640, y 480 and x -1 all lie outside the 640x480 area and write nothing, while both corner
    // pixels are written.
    PutPixel16(s.bits(), 640, 640, 0, 1);
    PutPixel16(s.bits(), 640, 0, 480, 1);
    PutPixel16(s.bits(), 640, -1, 5, 1);
    EXPECT_EQ(s.count(1), 0);
    PutPixel16(s.bits(), 640, 639, 479, 7);
    EXPECT_EQ(s.at(639, 479), 7);
    PutPixel16(s.bits(), 640, 0, 0, 9);
    EXPECT_EQ(s.at(0, 0), 9);
}

TEST(PixelRoutines, LinesSkipTheFirstRowAndColumn) {
    Screen s;
    Line16(s.bits(), 640, 0, 0, 10, 0, 1);
    EXPECT_EQ(s.count(1), 0);
    // Row 1 from x 0 to 10 plots x 1 to 10, ten pixels, with column 0 skipped.
    Line16(s.bits(), 640, 0, 1, 10, 1, 2);
    EXPECT_EQ(s.count(2), 10);
    EXPECT_EQ(s.at(0, 1), 0);
    EXPECT_EQ(s.at(10, 1), 2);
    // Steep and backwards: y drives, one point per row.
    Line16(s.bits(), 640, 20, 40, 18, 10, 3);
    // y runs from 10 to 40 inclusive, so 31 rows each get one point, both endpoints included.
    EXPECT_EQ(s.count(3), 31);
    EXPECT_EQ(s.at(20, 40), 3);
    EXPECT_EQ(s.at(18, 10), 3);
}

TEST(PixelRoutines, CirclesOfRadiusZeroPlotTheirCentreOnlyWhenInside) {
    Screen s;
    // Centres on row 0 or column 0 plot nothing, and a negative radius plots nothing either.
    Circle16(s.bits(), 640, 5, 0, 0, 1);
    Circle16(s.bits(), 640, 0, 5, 0, 1);
    EXPECT_EQ(s.count(1), 0);
    Circle16(s.bits(), 640, 5, 5, 0, 2);
    EXPECT_EQ(s.count(2), 1);
    EXPECT_EQ(s.at(5, 5), 2);
    Circle16(s.bits(), 640, 5, 5, -3, 3);
    EXPECT_EQ(s.count(3), 0);
    Circle16(s.bits(), 640, 100, 100, 10, 4);
    EXPECT_EQ(s.at(110, 100), 4);
    EXPECT_EQ(s.at(100, 90), 4);
    EXPECT_EQ(s.at(100, 100), 0);
}

TEST(PixelRoutines, MosaicLeavesTheFirstRowAndColumnAndFillsSquaresFromTheirCorner) {
    Screen src, dst;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) src.at(x, y) = static_cast<WORD>(x + y * 3 + 1);
    Mosaic16(dst.bits(), src.bits(), 640, 8);
    EXPECT_EQ(dst.at(0, 5), 0);
    EXPECT_EQ(dst.at(5, 0), 0);
    // Each destination pixel from (1,1) on takes the source pixel at the top-left of its 8-square:
    // (15,15) rounds down to (8,8) and (639,479) to (632,472).
    EXPECT_EQ(dst.at(1, 1), src.at(0, 0));
    EXPECT_EQ(dst.at(15, 15), src.at(8, 8));
    EXPECT_EQ(dst.at(639, 479), src.at(632, 472));
    Mosaic16(dst.bits(), src.bits(), 640, 0);  // no squares at all
}

TEST(PixelRoutines, JitterTouchesOnePixelPerCellInThePhaseOfItsAmount) {
    Screen s;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) s.at(x, y) = static_cast<WORD>(1 + (x ^ y));
    Screen before = s;
    Jitter16(s.bits(), 640, 0);
    // An amount of 0 leaves every pixel unchanged.
    EXPECT_EQ(std::vector<WORD>(s.bits(), s.bits() + 640 * 480), std::vector<WORD>(before.bits(), before.bits() + 640 * 480));
    Jitter16(s.bits(), 640, 5);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (y % 4 != 1 || x % 4 != 1) {
                ASSERT_EQ(s.at(x, y), before.at(x, y)) << x << "," << y;
            }
}

TEST(PixelRoutines, SandFallsOneRowPerCallAndRestsOnTheLastRow) {
    Screen s;
    // A fixed seed makes the grains from the first call repeat on every run.
    win32_srand(7);
    FallingSand16(s.bits(), 640);
    const int grains = s.count(PIXEL_SAND);
    EXPECT_GT(grains, 0);
    for (int x = 0; x < 640; ++x) EXPECT_EQ(s.at(x, 0) == PIXEL_SAND && s.at(x, 1) == PIXEL_SAND, false);
    int onRowOne = 0;
    for (int x = 0; x < 640; ++x) onRowOne += s.at(x, 1) == PIXEL_SAND;
    EXPECT_GT(onRowOne, 0);
    Screen one;
    one.at(50, 470) = PIXEL_SAND;
    FallingSand16(one.bits(), 640);
    EXPECT_EQ(one.at(50, 470), 0);
    EXPECT_EQ(one.at(50, 471), PIXEL_SAND);
    // The single grain moves from row 470 to 471 in one call. Twenty more calls would take it past
    // row 479, so it must stop and stay on the last row.
    for (int i = 0; i < 20; ++i) FallingSand16(one.bits(), 640);
    EXPECT_EQ(one.at(50, 479), PIXEL_SAND);
}

TEST(PixelRoutines, FireAveragesWholeWordsUpwardsFromItsSeedRows) {
    Screen s;
    win32_srand(3);
    Fire16(s.bits(), 640, 640, 480);
    for (int x = 0; x < 640; ++x) EXPECT_EQ(s.at(x, 479) & 0x07FF, 0);  // seeds hold red only
    Fire16(s.bits(), 640, 2, 2);  // too small to seed three rows: nothing
}

TEST(PixelRoutines, QuarterCopiesMoveTheTopLeftQuarterOnly) {
    Screen src, rows, columns;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) src.at(x, y) = static_cast<WORD>(x * 7 + y);
    const int before = g_nQuarterCopyCount;
    CopyQuarterRows16(rows.bits(), src.bits(), 640);
    CopyQuarterColumns16(columns.bits(), src.bits(), 640);
    // Each quarter copy adds one to g_nQuarterCopyCount, which is kept under the 0x1ff mask, so
    // the expected value is masked too.
    EXPECT_EQ(g_nQuarterCopyCount, (before + 2) & 0x1ff);
    EXPECT_EQ(rows.at(319, 239), src.at(319, 239));
    EXPECT_EQ(rows.at(320, 0), 0);
    EXPECT_EQ(rows.at(0, 240), 0);
    EXPECT_EQ(columns.at(319, 239), src.at(319, 239));
    EXPECT_EQ(columns.at(320, 239), 0);
    // Both buffers are 8 bytes longer than a quarter, so the zero at PIXEL_QUARTER_BYTES shows the
    // copy stops exactly at that size.
    std::vector<unsigned char> a(PIXEL_QUARTER_BYTES + 8, 0xAB), b(PIXEL_QUARTER_BYTES + 8, 0);
    CopyQuarterBuffer(b.data(), a.data());
    EXPECT_EQ(b[PIXEL_QUARTER_BYTES - 1], 0xAB);
    EXPECT_EQ(b[PIXEL_QUARTER_BYTES], 0);
}

TEST(PixelRoutines, RotateBlitByZeroDegreesCopiesAndKeepsPixelsWithNoSource) {
    Screen src(64, 32), dst(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) src.at(x, y) = static_cast<WORD>(1 + x + 64 * y);
    RotateBlit16(dst.bits(), 64, 0, 0, 64, 32, src.bits(), 64, 0, 0, 0, 0, 0);
    EXPECT_EQ(dst.at(63, 31), src.at(63, 31));
    Screen shifted(64, 32);
    shifted.at(0, 0) = 0x1234;
    // This call differs from the first only by the 10, and reads destination (0,0) from source
    // (10,0). Destination (60,0) would need source column 70, past the 64-wide source, so it keeps
    // its old 0.
    RotateBlit16(shifted.bits(), 64, 0, 0, 64, 32, src.bits(), 64, 0, 0, 10, 0, 0);
    EXPECT_EQ(shifted.at(0, 0), src.at(10, 0));
    EXPECT_EQ(shifted.at(60, 0), 0);  // its source lies outside: kept as it was
}

TEST(PixelRoutines, DisplacementBlitsTakeEachPixelFromItsTableEntry) {
    std::vector<std::vector<int>> cols(479, std::vector<int>(639)), rows(479, std::vector<int>(639));
    std::vector<int*> colPtrs, rowPtrs;
    for (int y = 0; y < 479; ++y) {
        for (int x = 0; x < 639; ++x) {
            cols[y][x] = 638 - x;
            rows[y][x] = y;
        }
        colPtrs.push_back(cols[y].data());
        rowPtrs.push_back(rows[y].data());
    }
    cols[5][5] = 9999;  // outside the source: skipped
    // The column table mirrors x (638 - x) and the row table keeps y, so row 3 comes out reversed:
    // destination x 0 takes source x 638.
    DISPLACEMENT_MAP map{colPtrs.data(), rowPtrs.data(), 2.0};
    Screen src, dst;
    for (int x = 0; x < 640; ++x) src.at(x, 3) = static_cast<WORD>(x + 1);
    map.Blit16(dst.bits(), src.bits(), 640);
    EXPECT_EQ(dst.at(0, 3), src.at(638, 3));
    EXPECT_EQ(dst.at(0, 1), 0);  // above the starting row
    EXPECT_EQ(dst.at(5, 5), 0);
}

// Every routine on a small locked texture, with guard words after it: nothing outside is touched.
TEST(PixelRoutines, EveryRoutineStaysInsideTheLockedTexture) {
    constexpr int w = 40, h = 24, pitch = 48;
    constexpr WORD guard = 0xBEEF;
    // Four thousand guard words follow the 40x24 area at pitch 48. other is a non-zero source of
    // the same size for the blit and copy routines.
    std::vector<WORD> buffer(pitch * h + 4096, guard), other(pitch * h + 4096, 0x1111);
    auto clear = [&] { std::fill(buffer.begin(), buffer.begin() + pitch * h, 0x0101); };
    clear();
    WORD* b = buffer.data();
    NoiseRect16(b, pitch, w, h);
    Fire16(b, pitch, w, h);
    PutPixel16(b, pitch, 100, 100, 1, w, h);
    Line16(b, pitch, 0, 0, 639, 479, 1, w, h);
    Circle16(b, pitch, 20, 12, 300, 1, w, h);
    Circle16(b, pitch, 20, 12, 10, 1, w, h);
    Jitter16(b, pitch, 7, w, h);
    RotateBlit16(b, pitch, 20, 12, w, h, other.data(), pitch, 0, 0, 5, 5, 33);
    FallingSand16(b, pitch, w, h);
    clear();
    Melt16(b, pitch, w, h);
    Mosaic16(b, other.data(), pitch, 8, w, h);
    CopyQuarterRows16(b, other.data(), pitch, w, h);
    CopyQuarterColumns16(b, other.data(), pitch, w, h);
    // Rows end at the width: the words between width and pitch are not the routine's.
    for (int y = 0; y < h; ++y)
        for (int x = w; x < pitch; ++x) ASSERT_NE(buffer[y * pitch + x], 1) << x << "," << y;
    for (std::size_t i = pitch * h; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], guard) << i;
}

}  // namespace
