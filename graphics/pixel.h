// CPU effects on locked 16-bit (R5G6B5) pixel buffers: noise, fire, sand, melt, jitter,
// rotation, displacement, mosaic, plotting and block copies. Pixel (x, y) is bits[y * pitch + x].
// The routines were made for the 640x480 back buffer; width and height, last and defaulted, are
// the locked buffer's size (LOCK_INFO), and no routine reads or writes outside it.
// Nothing in the game calls them: the game's design keeps them, and only tests use them.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

constexpr int PIXEL_SCREEN_WIDTH = 640;
constexpr int PIXEL_SCREEN_HEIGHT = 480;
constexpr WORD PIXEL_SAND = 0x8410;
// The bytes of CopyQuarterBuffer: a 320x240 quarter of 16-bit pixels.
constexpr std::size_t PIXEL_QUARTER_BYTES = 153600;

void NoiseRect16(WORD* bits, int pitch, int width, int height);
void Fire16(WORD* bits, int pitch, int width, int height);
// Inside means 0 <= x < 640 and 0 <= y < 480.
void PutPixel16(WORD* bits, int pitch, int x, int y, WORD colour, int width = PIXEL_SCREEN_WIDTH,
                int height = PIXEL_SCREEN_HEIGHT);
// Lines and circles plot only points with 0 < x < 640 and 0 < y < 480.
void Line16(WORD* bits, int pitch, int x0, int y0, int x1, int y1, WORD colour, int width = PIXEL_SCREEN_WIDTH,
            int height = PIXEL_SCREEN_HEIGHT);
void Circle16(WORD* bits, int pitch, int cx, int cy, int radius, WORD colour, int width = PIXEL_SCREEN_WIDTH,
              int height = PIXEL_SCREEN_HEIGHT);
void Jitter16(WORD* bits, int pitch, int amount, int width = PIXEL_SCREEN_WIDTH, int height = PIXEL_SCREEN_HEIGHT);
// The source is read only inside width x height and its own pitch.
void RotateBlit16(WORD* dst, int dstPitch, int cx, int cy, int width, int height, const WORD* src, int srcPitch,
                  int unused0, int unused1, int originX, int originY, int angle);
void FallingSand16(WORD* bits, int pitch, int width = PIXEL_SCREEN_WIDTH, int height = PIXEL_SCREEN_HEIGHT);
void Melt16(WORD* bits, int pitch, int width = PIXEL_SCREEN_WIDTH, int height = PIXEL_SCREEN_HEIGHT);
void Mosaic16(WORD* dst, const WORD* src, int pitch, int block, int width = PIXEL_SCREEN_WIDTH,
              int height = PIXEL_SCREEN_HEIGHT);
void CopyQuarterRows16(WORD* dst, const WORD* src, int pitch, int width = PIXEL_SCREEN_WIDTH,
                       int height = PIXEL_SCREEN_HEIGHT);
void CopyQuarterColumns16(WORD* dst, const WORD* src, int pitch, int width = PIXEL_SCREEN_WIDTH,
                          int height = PIXEL_SCREEN_HEIGHT);
// bytes: what both buffers hold; at most PIXEL_QUARTER_BYTES are copied.
void CopyQuarterBuffer(void* dst, const void* src, std::size_t bytes = PIXEL_QUARTER_BYTES);

// Per-pixel source coordinates for a warp. Nothing builds one; the tables must hold 479 rows of
// 639 entries, and entries outside the source are skipped.
class DISPLACEMENT_MAP {
public:
    void Blit16(WORD* dst, const WORD* src, int pitch, int width = PIXEL_SCREEN_WIDTH,
                int height = PIXEL_SCREEN_HEIGHT);

    int** m_ppColumns;
    int** m_ppRows;
    double m_dStartRow;
};

// Test hooks: state no other game code reads, exported only for tests, benchmarks and fuzz targets.
// Call counters the effects keep and nothing reads.
extern int g_nQuarterCopyCount;
extern int g_nRotateBlitCount;
