// BMP files: 24-bit true colour and 8-bit palettised, both bottom-up and uncompressed.
#include <algorithm>
#include <cstring>
#include <map>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Writes the low byte first (little-endian), as BMP requires.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
// palette entry; with 256 entries that is 1078. A positive height marks rows as stored bottom-up.
// 2835 pixels per metre is the resolution on both axes.
void PutHeaders(std::vector<uint8_t>& out, int width, int height, int bits, uint32_t paletteSize,
                uint32_t imageSize) {
    const uint32_t offset = 14 + 40 + paletteSize * 4;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offset + imageSize);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, uint32_t(width));
    Put32(out, uint32_t(height));
    Put16(out, 1);
    Put16(out, uint32_t(bits));
    Put32(out, 0);  // BI_RGB
    Put32(out, imageSize);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, paletteSize);
    Put32(out, 0);
}

// `colours` and `counts` are parallel: counts[i] is how many pixels have colours[i].
struct Box {
    std::vector<uint32_t> colours;  // packed 0x00RRGGBB, one per distinct colour
    std::vector<uint32_t> counts;
};

// k = 0 gives red, 1 green and 2 blue; for example, 0x00112233 with k = 1 gives 0x22.
int Channel(uint32_t c, int k) { return int((c >> (16 - 8 * k)) & 255); }

// Median cut over the distinct colours, weighted by how often each occurs.
std::vector<uint32_t> MedianCut(const std::map<uint32_t, uint32_t>& histogram, size_t wanted) {
    std::vector<Box> boxes(1);
    for (const auto& [colour, count] : histogram) {
        boxes[0].colours.push_back(colour);
        boxes[0].counts.push_back(count);
    }
    // Each round splits the box with the widest range on any one channel; a tie keeps the first
    // box found. Boxes with one colour can't split, so the loop ends early when none is left.
    while (boxes.size() < wanted) {
        size_t best = boxes.size();
        int bestRange = 0;
        int bestChannel = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            if (boxes[i].colours.size() < 2) continue;
            for (int k = 0; k < 3; ++k) {
                int lo = 255, hi = 0;
                for (uint32_t c : boxes[i].colours) {
                    lo = std::min(lo, Channel(c, k));
                    hi = std::max(hi, Channel(c, k));
                }
                if (hi - lo > bestRange) {
                    bestRange = hi - lo;
                    best = i;
                    bestChannel = k;
                }
            }
        }
        if (best == boxes.size()) break;
        Box& box = boxes[best];
        std::vector<size_t> order(box.colours.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return Channel(box.colours[a], bestChannel) < Channel(box.colours[b], bestChannel);
        });
        uint64_t total = 0;
        for (uint32_t n : box.counts) total += n;
        uint64_t running = 0;
        // The split falls where the running weight first reaches half, and each side keeps at
        // least one colour. For example, sorted counts 1, 1, 10 give split 2, so the heavy colour
        // gets its own box.
        size_t split = 1;
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            running += box.counts[order[i]];
            split = i + 1;
            if (running * 2 >= total) break;
        }
        Box a, b;
        for (size_t i = 0; i < order.size(); ++i) {
            Box& target = i < split ? a : b;
            target.colours.push_back(box.colours[order[i]]);
            target.counts.push_back(box.counts[order[i]]);
        }
        // The first half takes the box's place and the second is appended, so each round adds
        // exactly one box.
        box = std::move(a);
        boxes.push_back(std::move(b));
    }
    std::vector<uint32_t> palette;
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0}, total = 0;
        for (size_t i = 0; i < box.colours.size(); ++i) {
            for (int k = 0; k < 3; ++k) sum[k] += uint64_t(Channel(box.colours[i], k)) * box.counts[i];
            total += box.counts[i];
        }
        if (total == 0) continue;
        // Each palette entry is the count-weighted mean of its box, truncated.
        uint32_t r = uint32_t(sum[0] / total), g = uint32_t(sum[1] / total), bl = uint32_t(sum[2] / total);
        if (r == 0 && g == 0 && bl == 0) bl = 1;  // only true black may be black
        palette.push_back((r << 16) | (g << 8) | bl);
    }
    return palette;
}

}  // namespace

bool WriteBmp24(const std::filesystem::path& path, const Image& image) {
    // Rows are padded to a multiple of 4 bytes; a width of 5 gives 15 bytes, padded to 16. Pixels
    // are written blue, green, red, bottom row first.
    const int stride = (image.width * 3 + 3) & ~3;
    std::vector<uint8_t> out;
    PutHeaders(out, image.width, image.height, 24, 0, uint32_t(stride * image.height));
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        out.resize(start + size_t(stride), 0);
    }
    return WriteFileBytes(path, out);
}

bool WriteBmp8(const std::filesystem::path& path, const Image& image) {
    std::map<uint32_t, uint32_t> histogram;
    bool hasBlack = false;
    for (const Rgba& p : image.pixels) {
        const uint32_t c = (uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b;
        // Pure black stays out of the median cut; when present, it takes index 0, so the cut fills
        // the remaining 255 entries.
        if (c == 0) {
            hasBlack = true;
            continue;
        }
        ++histogram[c];
    }
    std::vector<uint32_t> palette;
    if (hasBlack) palette.push_back(0);
    if (!histogram.empty()) {
        std::vector<uint32_t> cut = MedianCut(histogram, hasBlack ? 255 : 256);
        palette.insert(palette.end(), cut.begin(), cut.end());
    }
    // Only an image with no pixels reaches here with an empty palette.
    if (palette.empty()) palette.push_back(0);
    const size_t firstColour = hasBlack ? 1 : 0;
    std::map<uint32_t, uint8_t> lookup;
    auto nearest = [&](uint32_t c) -> uint8_t {
        // The search starts at firstColour, so a non-black colour can never map to the reserved
        // black entry.
        if (c == 0 && hasBlack) return 0;
        auto it = lookup.find(c);
        if (it != lookup.end()) return it->second;
        int best = int(firstColour);
        int bestDistance = 1 << 30;
        for (size_t i = firstColour; i < palette.size(); ++i) {
            int d = 0;
            for (int k = 0; k < 3; ++k) {
                const int e = Channel(c, k) - Channel(palette[i], k);
                d += e * e;
            }
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        // Caching by colour makes each distinct colour search the palette only once.
        lookup[c] = uint8_t(best);
        return uint8_t(best);
    };
    const int stride = (image.width + 3) & ~3;
    std::vector<uint8_t> out;
    PutHeaders(out, image.width, image.height, 8, 256, uint32_t(stride * image.height));
    // The palette always has 256 entries, written blue, green, red and a zero byte, with unused
    // entries set to black.
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t c = i < palette.size() ? palette[i] : 0;
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
        out.push_back(uint8_t(c >> 16));
        out.push_back(0);
    }
    for (int y = image.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.at(x, y);
            out.push_back(nearest((uint32_t(p.r) << 16) | (uint32_t(p.g) << 8) | p.b));
        }
        out.resize(start + size_t(stride), 0);
    }
    return WriteFileBytes(path, out);
}

}  // namespace datagen
