// The CPU pixel effects (graphics/pixel.h). Nothing in the game calls them.
#include "graphics/pixel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/random.h"
#include "platform/win32/crt.h"

int g_nQuarterCopyCount = 0;
int g_nRotateBlitCount = 0;

namespace {

// The index is taken in ptrdiff_t so y * pitch cannot overflow int; neither overload checks
// bounds, so every caller clips x and y first.
WORD& At(WORD* bits, int pitch, int x, int y) { return bits[static_cast<std::ptrdiff_t>(y) * pitch + x]; }
WORD At(const WORD* bits, int pitch, int x, int y) { return bits[static_cast<std::ptrdiff_t>(y) * pitch + x]; }

// The screen bounds the routines assume, cut to the buffer they were handed.
int ClipWidth(int width, int pitch) { return std::min({PIXEL_SCREEN_WIDTH, width, pitch}); }
int ClipHeight(int height) { return std::min(PIXEL_SCREEN_HEIGHT, height); }

// Lines and circles never plot the first row or column.
void PlotInside(WORD* bits, int pitch, int x, int y, WORD colour, int w, int h) {
    if (x > 0 && x < w && y > 0 && y < h) At(bits, pitch, x, y) = colour;
}

}  // namespace

// Fills only the interior, x and y from 1 to size minus 2. Each channel is its own rand() % 255
// shifted down to its width: 200 gives red 25 of 31 or green 50 of 63. Height is used as given,
// not cut to 480.
void NoiseRect16(WORD* bits, int pitch, int width, int height) {
    if (!bits) return;
    width = std::min(width, pitch);
    for (int y = 1; y <= height - 2; ++y)
        for (int x = 1; x <= width - 2; ++x) {
            int red = (win32_rand() % 255) >> 3;
            int green = (win32_rand() % 255) >> 2;
            int blue = (win32_rand() % 255) >> 3;
            At(bits, pitch, x, y) = static_cast<WORD>(red << 11 | green << 5 | blue);
        }
}

// Seeds the bottom three rows with red-only random pixels, then, going down from row 2, writes
// into row y - 1 the sum of (x - 1, y), (x, y), (x + 1, y) and (x, y - 2) shifted right by 2,
// adding whole packed words. x runs 2 to width - 3 so both neighbours exist.
void Fire16(WORD* bits, int pitch, int width, int height) {
    if (!bits || height < 3 || width < 1) return;
    width = std::min(width, pitch);
    for (int x = 0; x < width; ++x)
        for (int row = 1; row <= 3; ++row) At(bits, pitch, x, height - row) = static_cast<WORD>(((win32_rand() % 255) >> 3) << 11);
    for (int y = 2; y <= height - 3; ++y)
        for (int x = 2; x <= width - 3; ++x) {
            unsigned int sum = At(bits, pitch, x, y) + At(bits, pitch, x + 1, y) + At(bits, pitch, x - 1, y) +
                               At(bits, pitch, x, y - 2);
            At(bits, pitch, x, y - 1) = static_cast<WORD>(sum >> 2);
        }
}

void PutPixel16(WORD* bits, int pitch, int x, int y, WORD colour, int width, int height) {
    if (!bits) return;
    if (x >= 0 && x < ClipWidth(width, pitch) && y >= 0 && y < ClipHeight(height)) At(bits, pitch, x, y) = colour;
}

// Steps one pixel along the longer axis per pass, both ends included, and moves the shorter axis
// when e reaches the longer length. From (0, 0) to (4, 2) the points are (0, 0), (1, 0), (2, 1),
// (3, 1), (4, 2), of which PlotInside drops (0, 0). The dx > 0 test keeps a single-point line from
// stepping y.
void Line16(WORD* bits, int pitch, int x0, int y0, int x1, int y1, WORD colour, int width, int height) {
    if (!bits) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    const int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int x = x0, y = y0, e = 0;
    if (dx < dy) {
        for (int i = 0; i <= dy; ++i) {
            PlotInside(bits, pitch, x, y, colour, w, h);
            y += sy;
            e += dx;
            if (e >= dy) {
                e -= dy;
                x += sx;
            }
        }
    } else {
        for (int i = 0; i <= dx; ++i) {
            PlotInside(bits, pitch, x, y, colour, w, h);
            x += sx;
            e += dy;
            if (e >= dx && dx > 0) {
                e -= dx;
                y += sy;
            }
        }
    }
}

// Midpoint circle: each pass plots the eight mirror points of one step and d decides whether y
// shrinks. For radius 2, d starts at -1 and the passes plot x = 0, y = 2 then x = 1, y = 2 before
// x passes y; radius 0 plots the centre only.
void Circle16(WORD* bits, int pitch, int cx, int cy, int radius, WORD colour, int width, int height) {
    if (!bits || radius < 0) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    int d = 3 - 2 * radius, x = 0, y = radius;
    while (y >= x) {
        const int points[8][2] = {{cx + x, cy + y}, {cx - x, cy + y}, {cx + x, cy - y}, {cx - x, cy - y},
                                  {cx + y, cy + x}, {cx - y, cy + x}, {cx + y, cy - x}, {cx - y, cy - x}};
        for (const auto& p : points) PlotInside(bits, pitch, p[0], p[1], colour, w, h);
        if (d < 0) {
            d += 4 * x + 6;
        } else {
            d += 4 * (x - y) + 10;
            y -= 1;
        }
        x += 1;
    }
}

// Touches one pixel per 4 x 4 cell, at column (amount >> 2) & 3 and row amount & 3 of the cell:
// amount 5 starts at (1, 1). It takes a random pixel up to amount away, or 0 if that falls
// outside; reads may see pixels already replaced in this pass.
void Jitter16(WORD* bits, int pitch, int amount, int width, int height) {
    if (!bits) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    for (int y = amount & 3; y < h; y += 4)
        for (int x = (amount >> 2) & 3; x < w; x += 4) {
            int sx = x + RandomInt(-amount, amount);
            int sy = y + RandomInt(-amount, amount);
            if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                At(bits, pitch, x, y) = At(bits, pitch, sx, sy);
            else
                At(bits, pitch, x, y) = 0;
        }
}

// Maps each destination pixel back to the source: its offset from (cx, cy) is turned by angle,
// added to (originX, originY) and truncated toward zero. Destination pixels whose source is
// outside keep their colour. The counter counts every call, null ones included.
void RotateBlit16(WORD* dst, int dstPitch, int cx, int cy, int width, int height, const WORD* src, int srcPitch,
                  int, int, int originX, int originY, int angle) {
    ++g_nRotateBlitCount;
    if (!dst || !src) return;
    // 3.14 / 180 cut to six places, not pi / 180: the game's own degree.
    const double radians = angle * 0.0174444;
    const double s = std::sin(radians), c = std::cos(radians);
    const int dw = std::min(width, dstPitch), sw = std::min(width, srcPitch);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < dw; ++x) {
            int sx = originX + static_cast<int>((x - cx) * c - (y - cy) * s);
            int sy = originY + static_cast<int>((x - cx) * s + (y - cy) * c);
            if (sx >= 0 && sx < sw && sy >= 0 && sy < height) At(dst, dstPitch, x, y) = At(src, srcPitch, sx, sy);
        }
}

// Scanning from the bottom up moves each grain at most one row per call, since it lands in a row
// already done. Only pixels equal to PIXEL_SAND move; any other non-zero pixel blocks them. A
// blocked grain, when win32_rand() % 128 is 0, tries below-right and then below-left.
void FallingSand16(WORD* bits, int pitch, int width, int height) {
    if (!bits) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    if (h < 1) return;
    for (int x = 0; x < w; ++x)
        if (win32_rand() % 128 == 0) At(bits, pitch, x, 0) = PIXEL_SAND;
    for (int y = h - 2; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            if (At(bits, pitch, x, y) != PIXEL_SAND) continue;
            if (At(bits, pitch, x, y + 1) == 0) {
                At(bits, pitch, x, y + 1) = PIXEL_SAND;
                At(bits, pitch, x, y) = 0;
            } else if (win32_rand() % 128 == 0) {
                if (x + 1 < w && At(bits, pitch, x + 1, y + 1) == 0) {
                    At(bits, pitch, x + 1, y + 1) = PIXEL_SAND;
                    At(bits, pitch, x, y) = 0;
                }
                if (x >= 1 && At(bits, pitch, x - 1, y + 1) == 0) {
                    At(bits, pitch, x - 1, y + 1) = PIXEL_SAND;
                    At(bits, pitch, x, y) = 0;
                }
            }
        }
}

// Each non-zero pixel is copied 320 +/- 1 words on and cleared; a target at or past end is
// dropped. With pitch 640 a pixel at x 10 lands near x 330 of its own row, is met again later in
// the same pass and moves on into the next row near x 10.
void Melt16(WORD* bits, int pitch, int width, int height) {
    if (!bits) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    if (h < 1 || w < 1) return;
    // The move lands 320 +/- 1 words on: half a screen row further, within the buffer only.
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(h - 1) * pitch + w;
    for (int y = h - 2; y >= 0; --y)
        for (int x = 0; x < w; ++x) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(y) * pitch + x;
            if (bits[at] == 0) continue;
            const std::ptrdiff_t to = at + 320 + RandomInt(-1, 1);
            if (to < end) bits[to] = bits[at];
            bits[at] = 0;
        }
}

// Pixel (x, y) takes the source at (m_ppColumns[y][x], m_ppRows[y][x]). Rows start at m_dStartRow
// cut to an int and at least 0, and stop before row 479 and column 639, the tables' size; a row
// with a null table is skipped.
void DISPLACEMENT_MAP::Blit16(WORD* dst, const WORD* src, int pitch, int width, int height) {
    if (!dst || !src || !m_ppColumns || !m_ppRows) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    const int rowEnd = std::min(h, PIXEL_SCREEN_HEIGHT - 1);
    const int columnEnd = std::min(w, PIXEL_SCREEN_WIDTH - 1);
    for (int y = std::max(0, static_cast<int>(m_dStartRow)); y < rowEnd; ++y) {
        if (!m_ppColumns[y] || !m_ppRows[y]) continue;
        for (int x = 0; x < columnEnd; ++x) {
            int sx = m_ppColumns[y][x], sy = m_ppRows[y][x];
            if (sx >= 0 && sx < w && sy >= 0 && sy < h) At(dst, pitch, x, y) = At(src, pitch, sx, sy);
        }
    }
}

// Each block x block cell takes the source pixel at its top-left corner: with block 8 the first
// cell copies src (0, 0) into x and y 1 to 7. Row 0 and column 0 of the destination are never
// written.
void Mosaic16(WORD* dst, const WORD* src, int pitch, int block, int width, int height) {
    if (!dst || !src || block <= 0) return;
    const int w = ClipWidth(width, pitch), h = ClipHeight(height);
    for (int by = 0; by < h; by += block)
        for (int bx = 0; bx < w; bx += block) {
            const WORD colour = At(src, pitch, bx, by);
            for (int y = std::max(by, 1); y < std::min(by + block, h); ++y)
                for (int x = std::max(bx, 1); x < std::min(bx + block, w); ++x) At(dst, pitch, x, y) = colour;
        }
}

void CopyQuarterRows16(WORD* dst, const WORD* src, int pitch, int width, int height) {
    // Copies the top-left 320 x 240 quarter. The counter wraps to 0 after 511 and is bumped before
    // the null check; the column version differs only in loop order.
    g_nQuarterCopyCount = (g_nQuarterCopyCount + 1) & 0x1ff;
    if (!dst || !src) return;
    const int w = std::min(PIXEL_SCREEN_WIDTH / 2, ClipWidth(width, pitch));
    const int h = std::min(PIXEL_SCREEN_HEIGHT / 2, ClipHeight(height));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) At(dst, pitch, x, y) = At(src, pitch, x, y);
}

void CopyQuarterColumns16(WORD* dst, const WORD* src, int pitch, int width, int height) {
    g_nQuarterCopyCount = (g_nQuarterCopyCount + 1) & 0x1ff;
    if (!dst || !src) return;
    const int w = std::min(PIXEL_SCREEN_WIDTH / 2, ClipWidth(width, pitch));
    const int h = std::min(PIXEL_SCREEN_HEIGHT / 2, ClipHeight(height));
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) At(dst, pitch, x, y) = At(src, pitch, x, y);
}

// Rounds down to whole eight bytes after the cap: 100 bytes copies 96, and the default 153600
// copies all.
void CopyQuarterBuffer(void* dst, const void* src, std::size_t bytes) {
    if (!dst || !src) return;
    // Whole eight-byte words, as the original copy moved them.
    std::memcpy(dst, src, std::min(bytes, PIXEL_QUARTER_BYTES) & ~std::size_t{7});
}
