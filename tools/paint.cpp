// Small painting helpers shared by the pictures, the stage textures and the model skins.
#include <algorithm>
#include <cmath>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Mixes the lattice coordinates and the seed into 32 bits by multiplying and xor-shifting, then
// scales the low 24 bits to [0, 1], so the same inputs always give the same value.
float Hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return float(h & 0xFFFFFF) / float(0xFFFFFF);
}

// A period of zero or less leaves v as it is, so the noise does not tile; otherwise v lands in [0,
// period), for example Wrap(-1, 4) gives -1 % 4 = -1, then 3.
int Wrap(int v, int period) {
    if (period <= 0) return v;
    v %= period;
    return v < 0 ? v + period : v;
}

}  // namespace

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Passing e0 greater than e1 gives a falling edge: SmoothStep(0.09, 0.06, x) is 1 below 0.06 and 0
// above 0.09.
float SmoothStep(float e0, float e1, float x) {
    const float t = Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Value noise: hashes the four corners of the unit cell holding (x, y) and blends them bilinearly
// with eased fractions, giving a result in [0, 1]. Wrapping the corner coordinates makes the
// pattern repeat every period units.
float Noise2(float x, float y, int seed, int period) {
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - float(xi), fy = y - float(yi);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = Hash(Wrap(xi, period), Wrap(yi, period), seed);
    const float b = Hash(Wrap(xi + 1, period), Wrap(yi, period), seed);
    const float c = Hash(Wrap(xi, period), Wrap(yi + 1, period), seed);
    const float d = Hash(Wrap(xi + 1, period), Wrap(yi + 1, period), seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Each octave doubles the frequency and the tiling period, halves the weight and shifts the seed
// by 101. Dividing by the summed weights keeps the result in [0, 1]; with three octaves the
// divisor is 1 + 0.5 + 0.25 = 1.75.
float Fractal2(float x, float y, int seed, int octaves, int period) {
    float sum = 0, weight = 0, amplitude = 1;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise2(x, y, seed + i * 101, period) * amplitude;
        weight += amplitude;
        amplitude *= 0.5f;
        x *= 2;
        y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / weight;
}

// t is clamped first and each channel is rounded, alpha included, so t = 0 returns a exactly and t
// = 1 returns b.
Rgba Mix(Rgba a, Rgba b, float t) {
    t = Clamp01(t);
    auto m = [t](uint8_t p, uint8_t q) { return uint8_t(std::lround(float(p) + (float(q) - float(p)) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b), m(a.a, b.a)};
}

// Scales only the colour channels, clamping at 255 and truncating, and keeps alpha; a factor above
// 1 brightens.
Rgba Shade(Rgba c, float f) {
    auto s = [f](uint8_t p) { return uint8_t(std::min(255.0f, std::max(0.0f, float(p) * f))); };
    return {s(c.r), s(c.g), s(c.b), c.a};
}

// Lifts only colours whose three channels are all below 4, so that no painted pixel equals the
// pure black key: {0, 0, 0} becomes {4, 4, 6}.
Rgba Opaque(Rgba c) {
    if (c.r < 4 && c.g < 4 && c.b < 4) {
        c.r = std::max<uint8_t>(c.r, 4);
        c.g = std::max<uint8_t>(c.g, 4);
        c.b = std::max<uint8_t>(c.b, 6);
    }
    return c;
}

}  // namespace datagen
