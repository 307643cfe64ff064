// Mip levels made from a level above: point, box (every source texel counted once, also for odd
// sizes) or bilinear.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/d3dx8/image.h"

namespace d3dx8 {
namespace {

// Picks the 8-bit channel at bit offset shift; shifts 0, 8, 16 and 24 give blue, green, red and
// alpha of a 0xAARRGGBB texel.
std::uint32_t Channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// Averages each channel over the half-open box [x0, x1) x [y0, y1) and rounds to nearest by adding
// n/2 before dividing; the box must hold at least one texel, or n is zero. For example, a 3 x 1
// box whose channel values are 10, 20 and 31 sums to 61, and (61 + 1) / 3 gives 20.
std::uint32_t BoxTexel(const std::uint32_t* src, std::uint32_t width, std::uint32_t x0, std::uint32_t x1,
                       std::uint32_t y0, std::uint32_t y1) {
    // 64-bit sums, so even a box spanning a whole large image cannot overflow.
    std::uint64_t sum[4] = {0, 0, 0, 0};
    for (std::uint32_t y = y0; y < y1; ++y) {
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint32_t c = src[std::size_t{y} * width + x];
            for (int i = 0; i < 4; ++i) sum[i] += Channel(c, 8 * i);
        }
    }
    const std::uint64_t n = std::uint64_t{x1 - x0} * (y1 - y0);
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) out |= static_cast<std::uint32_t>((sum[i] + n / 2) / n) << (8 * i);
    return out;
}

std::uint32_t BilinearTexel(const std::uint32_t* src, std::uint32_t width, std::uint32_t height, double u, double v) {
    // Clamping to the texel grid makes samples outside the image take the edge value; x1 and y1
    // are clamped too, so on the last column or row the neighbour is the texel itself.
    u = std::clamp(u, 0.0, static_cast<double>(width - 1));
    v = std::clamp(v, 0.0, static_cast<double>(height - 1));
    const std::uint32_t x0 = static_cast<std::uint32_t>(u), y0 = static_cast<std::uint32_t>(v);
    const std::uint32_t x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
    // For u = 1.25: x0 = 1 and fx = 0.25, so column 1 weighs 0.75 and column 2 weighs 0.25.
    const double fx = u - x0, fy = v - y0;
    const std::uint32_t c00 = src[std::size_t{y0} * width + x0], c10 = src[std::size_t{y0} * width + x1];
    const std::uint32_t c01 = src[std::size_t{y1} * width + x0], c11 = src[std::size_t{y1} * width + x1];
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const int s = 8 * i;
        const double top = Channel(c00, s) * (1 - fx) + Channel(c10, s) * fx;
        const double bottom = Channel(c01, s) * (1 - fx) + Channel(c11, s) * fx;
        const double value = top * (1 - fy) + bottom * fy;
        // Rounds half up and keeps the result inside a byte before shifting it into place.
        out |= static_cast<std::uint32_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0)) << s;
    }
    return out;
}

}  // namespace

// Halves, rounding down, but never below 1: 5 gives 2, 1 stays 1.
std::uint32_t NextMipSize(std::uint32_t size) { return size > 1 ? size / 2 : 1; }

// Counts halvings of the larger side down to 1: 256 x 64 gives 9 levels (256, 128, ..., 1), since
// the smaller side stops at 1.
std::uint32_t FullMipCount(std::uint32_t width, std::uint32_t height) {
    std::uint32_t largest = std::max(width, height), count = 1;
    while (largest > 1) {
        largest /= 2;
        ++count;
    }
    return count;
}

// An empty level (0 x 0, no pixels) is the answer for a null or empty source. Destination texel x
// covers source columns x*width/nw up to (x+1)*width/nw, so for width 5 and nw 2 the boxes are [0,
// 2) and [2, 5): every column lies in exactly one box.
ImageLevel DownsampleLevel(const std::uint32_t* src, std::uint32_t width, std::uint32_t height, MipFilter filter) {
    ImageLevel level;
    if (!src || width == 0 || height == 0) return level;
    level.width = NextMipSize(width);
    level.height = NextMipSize(height);
    level.pixels.resize(std::size_t{level.width} * level.height);
    const std::uint64_t nw = level.width, nh = level.height;
    // Taken only when both sides halve exactly; an odd side, or a side of 1 (where 1 != 2 * 1),
    // uses the general loop below.
    if (filter == MipFilter::Box && width == 2 * nw && height == 2 * nh) {
        // Even sizes: every box is 2 x 2, averaged with the same rounding as BoxTexel.
        for (std::uint32_t y = 0; y < level.height; ++y) {
            const std::uint32_t* r0 = src + std::size_t{2 * y} * width;
            const std::uint32_t* r1 = r0 + width;
            std::uint32_t* out = level.pixels.data() + std::size_t{y} * level.width;
            for (std::uint32_t x = 0; x < level.width; ++x) {
                const std::uint32_t a = r0[2 * x], b = r0[2 * x + 1], c = r1[2 * x], d = r1[2 * x + 1];
                std::uint32_t v = 0;
                for (int s = 0; s < 32; s += 8) {
                    const std::uint32_t sum = Channel(a, s) + Channel(b, s) + Channel(c, s) + Channel(d, s);
                    // Four values 10, 11, 11 and 11 sum to 43, and (43 + 2) >> 2 gives 11.
                    v |= ((sum + 2) >> 2) << s;
                }
                out[x] = v;
            }
        }
        return level;
    }
    for (std::uint32_t y = 0; y < level.height; ++y) {
        for (std::uint32_t x = 0; x < level.width; ++x) {
            std::uint32_t c;
            switch (filter) {
                case MipFilter::Point:
                    // Point sampling takes the first source texel of the same box that BoxTexel
                    // would average.
                    c = src[std::size_t(y * height / nh) * width + std::size_t(x * width / nw)];
                    break;
                case MipFilter::Linear:
                    // Maps the destination texel's centre into source texel coordinates: shrinking
                    // 4 columns to 2, x = 0 gives u = 0.5 * 2 - 0.5 = 0.5, midway between columns
                    // 0 and 1.
                    c = BilinearTexel(src, width, height, (x + 0.5) * width / nw - 0.5, (y + 0.5) * height / nh - 0.5);
                    break;
                case MipFilter::Box:
                default:
                    c = BoxTexel(src, width, static_cast<std::uint32_t>(x * width / nw),
                                 static_cast<std::uint32_t>((x + 1) * width / nw),
                                 static_cast<std::uint32_t>(y * height / nh),
                                 static_cast<std::uint32_t>((y + 1) * height / nh));
                    break;
            }
            level.pixels[std::size_t{y} * level.width + x] = c;
        }
    }
    return level;
}

// Returns levels 1 onward only; level 0 stays the caller's argb. A levels of 0, or above the full
// count, means the whole chain down to 1 x 1, and each level is filtered from the one before it,
// not from argb.
std::vector<ImageLevel> BuildMipChain(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                                      std::uint32_t levels, MipFilter filter) {
    std::vector<ImageLevel> chain;
    if (!argb || width == 0 || height == 0) return chain;
    const std::uint32_t full = FullMipCount(width, height);
    const std::uint32_t count = levels == 0 || levels > full ? full : levels;
    const std::uint32_t* src = argb;
    std::uint32_t w = width, h = height;
    for (std::uint32_t i = 1; i < count; ++i) {
        // The argument is built from src before push_back runs, so a reallocation of chain cannot
        // pull src's buffer out from under it.
        chain.push_back(DownsampleLevel(src, w, h, filter));
        // Taken from chain.back() after every push, as the previous pointer may no longer point
        // into the chain.
        src = chain.back().pixels.data();
        w = chain.back().width;
        h = chain.back().height;
    }
    return chain;
}

}  // namespace d3dx8
