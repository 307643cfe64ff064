// The game's pictures: title, stage thumbnails, HUD, effect atlas, particles, shadow blob,
// environment and lake maps, shader ramps, loading screen, skies and the model skins' helpers.
// Wherever a loader keys opaque black, transparent areas are pure black and nothing opaque is.
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Used only by the metal ramp's banding.
constexpr float kPi = 3.14159265f;

// Blends src's colour into dst by alpha but keeps dst's own alpha channel.
void Over(Rgba& dst, Rgba src, float alpha) {
    alpha = Clamp01(alpha);
    dst = Mix(dst, Rgba{src.r, src.g, src.b, dst.a}, alpha);
}

// Text with a soft dark halo and a vertical gradient fill, left edge at x, top at y.
void DrawTitleText(Image& image, const std::string& text, int size, int x, int y, Rgba top, Rgba bottom,
                   Rgba halo, int radius) {
    // Two passes over the rendered mask. The halo pass covers the mask grown by radius on every
    // side, and each pixel takes the strongest neighbouring coverage weakened by distance. The
    // fill pass then paints the glyphs themselves over the halo.
    const TextMask mask = RenderText(text, size);
    // Empty text gives an empty mask, and nothing is drawn.
    if (mask.width == 0) return;
    for (int j = -radius; j < mask.height + radius; ++j)
        for (int i = -radius; i < mask.width + radius; ++i) {
            float best = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = i + dx, sy = j + dy;
                    if (sx < 0 || sy < 0 || sx >= mask.width || sy >= mask.height) continue;
                    // The falloff reaches zero just past the radius: with radius 3, an offset of
                    // (3, 0) gives d = 3/4 and keeps a quarter of the coverage.
                    const float d = std::sqrt(float(dx * dx + dy * dy)) / float(radius + 1);
                    best = std::max(best, float(mask.coverage[size_t(sy) * mask.width + sx]) / 255.0f * (1 - d));
                }
            const int px = x + i, py = y + j;
            // Clipped to the image, and only pixels that some coverage reaches are touched.
            if (px >= 0 && py >= 0 && px < image.width && py < image.height && best > 0)
                Over(image.at(px, py), halo, best * 0.9f);
        }
    // The fill gradient runs by row: row j uses t = j / height, so the top row is the top colour
    // and the last row falls just short of bottom.
    for (int j = 0; j < mask.height; ++j)
        for (int i = 0; i < mask.width; ++i) {
            const float a = float(mask.coverage[size_t(j) * mask.width + i]) / 255.0f;
            const int px = x + i, py = y + j;
            if (a > 0 && px >= 0 && py >= 0 && px < image.width && py < image.height)
                Over(image.at(px, py), Mix(top, bottom, float(j) / float(mask.height)), a);
        }
}

// Renders the whole mask only to measure it, which is how the callers centre or right-align their
// text.
int TextWidth(const std::string& text, int size) { return RenderText(text, size).width; }

// Light pixels fade to pure black: additive sprites whose key is black.
Rgba Glow(float intensity, Rgba colour) {
    intensity = Clamp01(intensity);
    // Faint light becomes the pure black key so that sprite edges vanish. Brighter light is shaded
    // and passed through Opaque so that it never matches the key.
    if (intensity < 0.02f) return {0, 0, 0, 255};
    return Opaque(Shade(colour, intensity));
}

// The exponent keeps the zenith colour longer: v = 0.5 gives a mix of about 0.33.
Rgba SkyColour(float v, Rgba zenith, Rgba horizon) { return Mix(zenith, horizon, std::pow(Clamp01(v), 1.6f)); }

// A painted landscape: sky, clouds, two ridges of hills and a sun disc.
void Landscape(Image& image, int x0, int y0, int x1, int y1, Rgba zenith, Rgba horizon, Rgba far, Rgba near,
               Rgba sun, int seed) {
    // u and v run from 0 to 1 across the given rectangle, so one call can fill the whole canvas or
    // just part of it.
    const float w = float(x1 - x0), h = float(y1 - y0);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float u = float(x - x0) / w, v = float(y - y0) / h;
            // Dividing by 0.7 makes the sky reach the horizon colour at 70% of the height; below
            // that the clamp holds it there.
            Rgba c = SkyColour(v / 0.7f, zenith, horizon);
            // The distance to the sun centre at (0.72, 0.42) scales x by w / h, so the disc stays
            // round on a wide rectangle.
            const float sd = std::hypot((u - 0.72f) * w / h, v - 0.42f);
            c = Mix(c, sun, SmoothStep(0.09f, 0.06f, sd));
            // A wider, weaker glow halfway between the horizon and sun colours reaches out to a
            // distance of 0.35.
            c = Mix(c, Mix(horizon, sun, 0.5f), SmoothStep(0.35f, 0.0f, sd) * 0.45f);
            const float cloud = SmoothStep(0.55f, 0.8f, Fractal2(u * 5, v * 14, seed, 5));
            // Clouds tint toward the horizon colour and thin out toward the bottom as v grows.
            c = Mix(c, Mix(Rgba{255, 255, 255, 255}, horizon, v), cloud * (1 - v) * 0.8f);
            // Two noisy skylines: the far ridge sits near 0.55 of the height and the near one near
            // 0.7. Each pixel below a line takes that hill's colour.
            const float ridge1 = 0.55f + 0.08f * Fractal2(u * 4, 0.5f, seed + 3, 4) - 0.05f * std::sin(u * 7);
            const float ridge2 = 0.7f + 0.1f * Fractal2(u * 3, 1.5f, seed + 5, 4) + 0.03f * std::sin(u * 11);
            // The far hills are hazed toward the horizon colour, with the haze dying out a quarter
            // of the height below the ridge. Further down, the negative factor clamps to zero and
            // gives the plain far colour.
            if (v > ridge1) c = Mix(far, horizon, 0.35f * (1 - (v - ridge1) * 4));
            if (v > ridge2) {
                // d runs from 0 at the near skyline to 1 at the bottom edge, darkening the hill to
                // 55% of its colour.
                const float d = (v - ridge2) / (1 - ridge2);
                c = Mix(near, Shade(near, 0.55f), d);
                // The noise minus 0.5, times 0.5, lies in [-0.25, 0.25]; Mix clamps the negative
                // half to zero, so this texture only ever lightens.
                c = Mix(c, Shade(near, 1.3f), (Fractal2(u * 40, v * 20, seed + 7, 3) - 0.5f) * 0.5f);
            }
            image.at(x, y) = Opaque(c);
        }
}

// The 1024 x 512 canvas holds the art in its left 640 x 298. Everything it does not paint stays
// pure black, which is the key.
bool Title(const std::filesystem::path& dir) {
    Image image(1024, 512, {0, 0, 0, 255});
    // The art stops at row 298: the pulsing strip's cut-out starts there, and its first rows must
    // stay black, keyed away, or they draw a dark line over the words.
    Landscape(image, 0, 0, 640, 298, {28, 40, 96, 255}, {240, 150, 110, 255}, {110, 80, 120, 255},
              {40, 60, 52, 255}, {255, 236, 190, 255}, 7);
    // A sword planted in the ridge, catching the sun.
    for (int y = 40; y < 250; ++y)
        for (int x = 60; x < 100; ++x) {
            // Half-width per row: the grip above row 96 is 3 wide. The guard, rows 96 to 103, is
            // 26 - |y - 100| wide, 22 at y = 96 and 26 at y = 100. The blade tapers from 6.5 by
            // 0.025 a row, to 2.875 at y = 249.
            const float cx = 80, half = y < 96 ? 3.0f : (y < 104 ? 26.0f - float(std::abs(y - 100)) : 6.5f - float(y - 104) * 0.025f);
            const float d = std::fabs(float(x) - cx);
            // The grip colour repeats every 6 rows to suggest a wrap.
            if (y < 96 && d < 3.5f) image.at(x, y) = Opaque(Mix(Rgba{70, 50, 40, 255}, Rgba{150, 110, 70, 255}, float(y % 6) / 6));
            else if (y >= 96 && y < 104 && d < half) image.at(x, y) = Opaque(Rgba{210, 170, 80, 255});
            else if (y >= 104 && d < half)
                image.at(x, y) = Opaque(Mix(Rgba{230, 236, 250, 255}, Rgba{120, 130, 160, 255}, d / half + (float(x) > cx ? 0.3f : 0)));
        }
    // Centred in the 640-wide art, then moved 40 to the right.
    DrawTitleText(image, "VARNELD", 112, (640 - TextWidth("VARNELD", 112)) / 2 + 40, 70, {255, 246, 200, 255},
                  {220, 140, 40, 255}, {30, 16, 40, 255}, 6);
    DrawTitleText(image, "ヴァルネルド", 30, (640 - TextWidth("ヴァルネルド", 30)) / 2 + 40, 200, {250, 250, 255, 255},
                  {190, 200, 230, 255}, {20, 20, 50, 255}, 3);
    // The strip that pulses: rows 298 to 350, transparent round the words.
    DrawTitleText(image, "PRESS  X  KEY", 34, (480 - TextWidth("PRESS  X  KEY", 34)) / 2, 304, {255, 255, 255, 255},
                  {200, 220, 255, 255}, {60, 90, 180, 255}, 4);
    // The caption: rows 352 to 400, 224 wide.
    DrawTitleText(image, "© 2026 VARNELD", 22, 8, 362, {230, 230, 230, 255}, {170, 170, 190, 255},
                  {40, 40, 60, 255}, 2);
    // Everything from row 298 down is swept: near-black halo fringes become the pure key, so only
    // the words and their brighter halo survive there.
    for (int y = 298; y < 512; ++y)
        for (int x = 0; x < 1024; ++x) {
            Rgba& p = image.at(x, y);
            if (p.r < 10 && p.g < 10 && p.b < 12) p = {0, 0, 0, 255};
        }
    // WriteBmp8 writes the title3.bmp file into the given directory.
    return WriteBmp8(dir / "title3.bmp", image);
}

// The ground and captions of one stage thumbnail.
struct StageLook {
    const char* name;
    const char* caption;
    Rgba zenith, horizon, far, near, sun;
};

// Every stage is played under the one daytime sky dome (skydome.bmp): the thumbnails show that
// sky over each stage's own ground (grass, flagstones and moss, snow).
constexpr Rgba kDayZenith{60, 110, 200, 255}, kDayHorizon{200, 220, 240, 255}, kDaySun{255, 250, 220, 255};

bool StageThumbnails(const std::filesystem::path& dir) {
    // All three stages share the daytime sky; only the far hill and near ground colours differ.
    const StageLook looks[3] = {
        {"STAGE 00", "みどりの野", kDayZenith, kDayHorizon, {100, 140, 120, 255}, {70, 130, 50, 255}, kDaySun},
        {"STAGE 01", "いにしえの遺跡", kDayZenith, kDayHorizon, {120, 140, 160, 255}, {140, 140, 128, 255}, kDaySun},
        {"STAGE 02", "凍てつく湖", kDayZenith, kDayHorizon, {150, 170, 210, 255}, {220, 230, 245, 255}, kDaySun},
    };
    bool ok = true;
    // Each thumbnail gets its own noise seed: 31, 48 and 65.
    for (int n = 0; n < 3; ++n) {
        Image image(512, 256, {0, 0, 0, 255});
        Landscape(image, 0, 0, 320, 240, looks[n].zenith, looks[n].horizon, looks[n].far, looks[n].near,
                  looks[n].sun, 31 + n * 17);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // The distance to the nearest border of the 320 x 240 picture; a 4-pixel bevel
                // runs from bright gold at the edge to dark brown inside.
                const int edge = std::min(std::min(x, 319 - x), std::min(y, 239 - y));
                if (edge < 4) image.at(x, y) = Opaque(Mix(Rgba{240, 210, 120, 255}, Rgba{120, 80, 30, 255}, float(edge) / 4));
            }
        DrawTitleText(image, looks[n].name, 30, 16, 12, {255, 255, 255, 255}, {220, 220, 255, 255}, {20, 20, 40, 255}, 3);
        DrawTitleText(image, looks[n].caption, 22, 16, 196, {255, 250, 220, 255}, {230, 210, 160, 255}, {20, 20, 40, 255}, 2);
        // ok comes after the write, so a failed thumbnail neither skips the rest nor is forgotten.
        ok = WriteBmp24(dir / ("stage0" + std::to_string(n) + ".bmp"), image) && ok;
    }
    return ok;
}

// Rounded inset bar inside a cell: the shape shared by the gauge backgrounds and fills.
float BarShape(float x, float y, float w, float h) {
    const float r = 6;
    const float dx = std::max(std::max(7 + r - x, x - (w - 5 - r)), 0.0f);
    const float dy = std::max(std::max(6 + r - y, y - (h - 8 - r)), 0.0f);
    return SmoothStep(r + 0.5f, r - 0.5f, std::hypot(dx, dy));
}

bool SystemPicture(const std::filesystem::path& dir) {
    Image image(512, 256, {0, 0, 0, 255});
    // The frame plate (0,0)-(256,64) and its right end (0,64)-(96,128), drawn 192 to the right.
    auto plate = [&](int x0, int y0, int w, bool rightEnd) {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < w; ++x) {
                const float fx = float(x), fy = float(y);
                const float rx = rightEnd ? float(w) - 4 - fx : 1000;
                const float edge = std::min({fy - 1, 62 - fy, rx, rightEnd ? 1000.0f : fx - 1});
                if (edge < 0) continue;
                Rgba c = Mix(Rgba{46, 40, 60, 255}, Rgba{18, 16, 30, 255}, fy / 64);
                if (edge < 3) c = Mix(Rgba{250, 220, 130, 255}, Rgba{150, 100, 40, 255}, edge / 3);
                // A glowing knob of radius about 12, centred 16 from the right end's edge.
                if (rightEnd && x > w - 28 && y > 18 && y < 46) {
                    const float d = std::hypot(fx - float(w - 16), fy - 32);
                    c = Mix(c, Mix(Rgba{255, 240, 180, 255}, Rgba{200, 120, 40, 255}, d / 12), SmoothStep(12, 10, d));
                }
                image.at(x0 + x, y0 + y) = Opaque(c);
            }
    };
    plate(0, 0, 256, false);
    plate(0, 64, 96, true);
    // Each bar is 192 x 32. A groove is a dark vertical gradient. A fill grades from a to b
    // between rows 6 and 24, with a white highlight fading out by row 12. Shade darkens the
    // antialiased rim, and pixels outside the shape stay black.
    auto bar = [&](int x0, int y0, Rgba a, Rgba b, bool groove) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 192; ++x) {
                const float s = BarShape(float(x), float(y), 192, 32);
                if (s <= 0.02f) continue;
                Rgba c = groove ? Mix(Rgba{40, 30, 36, 255}, Rgba{70, 60, 70, 255}, float(y) / 32)
                                : Mix(a, b, float(y - 6) / 18);
                if (!groove && y < 12) c = Mix(c, Rgba{255, 255, 255, 255}, 0.35f * (1 - float(y - 6) / 6));
                image.at(x0 + x, y0 + y) = Opaque(Shade(c, 0.5f + 0.5f * s));
            }
    };
    bar(0, 128, {}, {}, true);                                    // health background
    bar(0, 160, {255, 120, 80, 255}, {170, 20, 30, 255}, false);  // health
    bar(0, 192, {255, 250, 200, 255}, {230, 180, 60, 255}, false);  // lagging health
    bar(192, 128, {}, {}, true);                                  // energy background
    bar(192, 160, {130, 230, 255, 255}, {30, 80, 200, 255}, false);  // energy
    return WriteBmp8(dir / "system.bmp", image);
}

bool EffectAtlas(const std::filesystem::path& dir) {
    Image image(512, 1024, {0, 0, 0, 255});
    // Each cell maps texel centres to [-1, 1] on both axes and turns the shape's intensity into a
    // Glow colour, so the dark surroundings key to black.
    auto cell = [&](int x0, int y0, int size, const std::function<float(float, float)>& shape, Rgba colour) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const float u = (float(x) + 0.5f) / float(size) * 2 - 1, v = (float(y) + 0.5f) / float(size) * 2 - 1;
                image.at(x0 + x, y0 + y) = Glow(shape(u, v), colour);
            }
    };
    auto radial = [](float u, float v) { return std::hypot(u, v); };
    // The trail burst {128,0,160,32} and the spark {128,32,160,64}.
    cell(128, 0, 32, [&](float u, float v) { const float r = radial(u, v); return std::pow(Clamp01(1 - r), 1.5f); },
         {255, 250, 220, 255});
    cell(128, 32, 32, [&](float u, float v) {
             const float r = radial(u, v);
             // Two thin crossed bars, narrow across their axis and long along it, over a round
             // core, make a four-pointed spark.
             const float rays = std::max(Clamp01(1 - std::fabs(u) * 5) * Clamp01(1 - std::fabs(v) * 0.9f),
                                         Clamp01(1 - std::fabs(v) * 5) * Clamp01(1 - std::fabs(u) * 0.9f));
             return std::max(std::pow(Clamp01(1 - r * 1.1f), 1.2f), rays);
         },
         {255, 255, 255, 255});
    // Soft puffs and rings in the first rows, free for the effect definitions.
    cell(0, 0, 128, [&](float u, float v) {
             const float r = radial(u, v);
             // The puff's radial falloff is roughened by noise between 0.6 and 1 of its strength.
             return Clamp01(1 - r) * (0.6f + 0.4f * Fractal2(u * 3 + 5, v * 3 + 5, 3, 4));
         },
         {240, 240, 255, 255});
    // A thin ring peaking at r = 0.75: at r = 0.875 the intensity is exp(-1), about 0.37.
    cell(160, 0, 64, [&](float u, float v) { const float r = radial(u, v); return std::exp(-std::pow((r - 0.75f) * 8, 2.0f)); },
         {200, 230, 255, 255});
    cell(224, 0, 64, [&](float u, float v) {
             const float a = std::atan2(v, u), r = radial(u, v);
             // |cos 4a| raised to the sixth power gives eight narrow bright lobes around the
             // centre.
             return Clamp01(1 - r) * (0.5f + 0.5f * std::pow(std::fabs(std::cos(a * 4)), 6.0f));
         },
         {255, 220, 140, 255});
    // The orb glow {0,512,64,576}: eight frames side by side, swelling and thinning.
    for (int f = 0; f < 8; ++f) {
        // t runs from 0 to 1 across the eight frames.
        const float t = float(f) / 7;
        cell(f * 64, 512, 64, [&](float u, float v) {
                 const float r = radial(u, v);
                 // Over the frames the core radius grows from 0.35 to 0.55, while the ring moves
                 // out from 0.4 to 0.9 and drops to 40% strength.
                 const float core = std::pow(Clamp01(1 - r / (0.35f + 0.2f * t)), 2.0f);
                 const float ring = std::exp(-std::pow((r - (0.4f + 0.5f * t)) * 10, 2.0f)) * (1 - t * 0.6f);
                 return std::max(core, ring);
             },
             Mix(Rgba{200, 255, 240, 255}, Rgba{120, 200, 255, 255}, t));
    }
    // The flash of a landed blow {0,576,64,640}: eight frames of a star that opens and fades.
    for (int f = 0; f < 8; ++f) {
        const float t = float(f) / 7;
        cell(f * 64, 576, 64, [&](float u, float v) {
                 const float r = radial(u, v), a = std::atan2(v, u);
                 // The star's reach grows from 0.3 to 1. Dividing by a factor that varies with
                 // |cos 3a| gives six points, and the brightness falls from 1.1 to 0.3.
                 const float star = Clamp01(1 - r / (0.3f + 0.7f * t) * (0.6f + 0.4f * std::fabs(std::cos(a * 3))));
                 return std::pow(star, 1.5f) * (1.1f - t * 0.8f);
             },
             Mix(Rgba{255, 255, 255, 255}, Rgba{255, 190, 90, 255}, t));
    }
    // A slash arc {0,640,128,704} and smoke puffs {128,640,...} for the other definitions.
    for (int f = 0; f < 4; ++f) {
        const float t = float(f) / 3;
        cell(f * 128, 640, 128, [&](float u, float v) {
                 const float r = radial(u, v), a = std::atan2(v, u);
                 const float band = std::exp(-std::pow((r - 0.7f) * 9, 2.0f));
                 // A band at r = 0.7, kept in full only at angles above -1.0 + 3t radians and
                 // fading to nothing below -2.6 + 3t. Each later frame trims more of the arc and
                 // halves its strength by the last.
                 return band * SmoothStep(-2.6f + t * 3, -1.0f + t * 3, a) * (1 - t * 0.5f);
             },
             {220, 240, 255, 255});
    }
    for (int f = 0; f < 8; ++f) {
        const float t = float(f) / 7;
        cell(f * 64, 768, 64, [&](float u, float v) {
                 // The puff's radius grows from half the cell to all of it, while its strength
                 // drops from 1 to 0.3; shifting the noise by f varies each frame.
                 const float r = radial(u, v) / (0.5f + 0.5f * t);
                 return Clamp01(1 - r) * (0.7f + 0.3f * Fractal2(u * 4 + float(f), v * 4, 9, 3)) * (1 - t * 0.7f);
             },
             {200, 190, 180, 255});
    }
    return WriteBmp24(dir / "effect2.bmp", image);
}

// The shape lives only in alpha: colour is constant and the background is fully transparent. power
// sharpens or softens the falloff, and a seed of zero leaves out the noise.
Image SoftSprite(int size, Rgba colour, float power, int seed) {
    Image image(size, size, {0, 0, 0, 0});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (float(x) + 0.5f) / float(size) * 2 - 1, v = (float(y) + 0.5f) / float(size) * 2 - 1;
            float a = std::pow(Clamp01(1 - std::hypot(u, v)), power);
            if (seed) a *= 0.75f + 0.25f * Fractal2(u * 3 + 9, v * 3 + 9, seed, 3);
            image.at(x, y) = {colour.r, colour.g, colour.b, uint8_t(std::lround(a * 255))};
        }
    return image;
}

bool Sprites(const std::filesystem::path& dir) {
    bool ok = WriteDds(dir / "p_01.dds", SoftSprite(64, {255, 255, 255, 255}, 1.6f, 17));
    Image shadow = SoftSprite(64, {14, 12, 20, 255}, 0.8f, 0);
    // Caps the shadow at 70% opacity: a centre alpha of 255 becomes 178.
    for (Rgba& p : shadow.pixels) p.a = uint8_t(float(p.a) * 0.7f);
    ok = WriteDds(dir / "color.dds", shadow) && ok;
    Image star(32, 32, {0, 0, 0, 0});
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const float u = (float(x) + 0.5f) / 16 - 1, v = (float(y) + 0.5f) / 16 - 1;
            const float r = std::hypot(u, v);
            const float rays = std::max(Clamp01(1 - std::fabs(u) * 6) * Clamp01(1 - std::fabs(v)),
                                        Clamp01(1 - std::fabs(v) * 6) * Clamp01(1 - std::fabs(u)));
            // The star's rays are thinner (times 6) and its core smaller (r times 2) than the
            // atlas spark's.
            const float a = Clamp01(std::max(std::pow(Clamp01(1 - r * 2), 1.5f), rays));
            star.at(x, y) = {255, 255, 255, uint8_t(std::lround(a * 255))};
        }
    ok = WriteDds(dir / "star.dds", star) && ok;
    // Screen particles: a dot, a star, a ring and a flare in 32-texel cells.
    Image tl(64, 64, {0, 0, 0, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // The cell index: 0 top left, 1 top right, 2 bottom left, 3 bottom right; for example
            // (40, 10) is cell 1.
            const int c = (x / 32) + 2 * (y / 32);
            const float u = (float(x % 32) + 0.5f) / 16 - 1, v = (float(y % 32) + 0.5f) / 16 - 1;
            const float r = std::hypot(u, v);
            float i = 0;
            if (c == 0) i = std::pow(Clamp01(1 - r), 2.0f);
            // |u v| is small only near the two axes, which draws a cross over a small core.
            if (c == 1) i = std::max(Clamp01(1 - std::fabs(u * v) * 30 - r * 0.5f), std::pow(Clamp01(1 - r * 2), 2.0f));
            if (c == 2) i = std::exp(-std::pow((r - 0.7f) * 8, 2.0f));
            // A core plus a horizontal streak; their sum can pass 1, and Glow clamps it.
            if (c == 3) i = std::pow(Clamp01(1 - r), 3.0f) + Clamp01(1 - std::fabs(v) * 12) * Clamp01(1 - std::fabs(u)) * 0.6f;
            tl.at(x, y) = Glow(i, {255, 250, 230, 255});
        }
    ok = WriteBmp24(dir / "tlparticle.bmp", tl) && ok;
    return ok;
}

// The reflection of a simple world (sky above, horizon, ground below, a sun) seen in a mirror
// ball: the picture's disc is the ball's normals facing the viewer.
bool EnvironmentMap(const std::filesystem::path& dir) {
    Image image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // ny is flipped so that the top of the picture faces up.
            float nx = (float(x) + 0.5f) / 128 - 1, ny = 1 - (float(y) + 0.5f) / 128;
            float r2 = nx * nx + ny * ny;
            // Points outside the disc are pulled onto its rim, so the corners repeat the grazing
            // reflection instead of leaving gaps.
            if (r2 > 1) {
                const float s = 1 / std::sqrt(r2);
                nx *= s, ny *= s, r2 = 1;
            }
            // The normal faces the viewer, whose ray runs along +z. At the centre nz = -1 reflects
            // straight back to (0, 0, -1); at the rim nz = 0 lets the ray pass on to (0, 0, 1).
            const float nz = -std::sqrt(std::max(0.0f, 1 - r2));
            // Reflect the view ray (0, 0, 1) about the normal.
            const Vec3 d{-2 * nz * nx, -2 * nz * ny, 1 - 2 * nz * nz};
            Rgba c;
            if (d.y > 0) {
                c = Mix(Rgba{200, 220, 245, 255}, Rgba{60, 110, 200, 255}, std::pow(d.y, 0.6f));
                // Dividing by height plus 0.3 projects the noise onto a cloud plane, so clouds
                // crowd together toward the horizon.
                const float cloud = SmoothStep(0.5f, 0.75f, Fractal2(d.x / (d.y + 0.3f) * 2 + 4, d.z / (d.y + 0.3f) * 2 + 4, 5, 4));
                c = Mix(c, Rgba{250, 250, 255, 255}, cloud * 0.6f);
            } else {
                c = Mix(Rgba{150, 140, 110, 255}, Rgba{60, 70, 50, 255}, std::pow(-d.y, 0.5f));
            }
            // A fixed sun direction; the dot product between 0.96 and 0.995 gives a small disc
            // with a soft edge.
            const float sun = Dot(Normalize(d), Normalize(Vec3{0.5f, 0.6f, 0.6f}));
            c = Mix(c, Rgba{255, 250, 230, 255}, SmoothStep(0.96f, 0.995f, sun));
            image.at(x, y) = Opaque(c);
        }
    return WriteJpeg(dir / "earthenvmap.jpg", image, 90);
}

bool Lake(const std::filesystem::path& dir) {
    Image image(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float u = float(x) / 256, v = float(y) / 256;
            Rgba c = Mix(Rgba{150, 200, 230, 255}, Rgba{20, 70, 110, 255}, v);
            // u * 4 spans exactly the period of 4 across the width, so the clouds meet at the left
            // and right edges.
            const float cloud = SmoothStep(0.5f, 0.8f, Fractal2(u * 4, v * 6, 23, 5, 4));
            c = Mix(c, Rgba{230, 240, 250, 255}, cloud * (1 - v) * 0.7f);
            // u * 64 and v * 64 span exactly the period of 64, so the sparkle tiles both ways;
            // only the top tenth of the noise values shows.
            const float sparkle = Noise2(u * 64, v * 64, 29, 64);
            c = Mix(c, Rgba{255, 255, 255, 255}, SmoothStep(0.9f, 1.0f, sparkle) * 0.6f);
            image.at(x, y) = Opaque(c);
        }
    return WriteBmp24(dir / "Lake.bmp", image);
}

bool Ramps(const std::filesystem::path& dir) {
    // Each ramp is a 256 x 64 lookup with identical rows; column x gives t = x / 255, so the last
    // column reaches exactly 1.
    auto ramp = [&](const char* name, const std::function<Rgba(float)>& f) {
        Image image(256, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) image.at(x, y) = f(float(x) / 255);
        return WriteBmp24(dir / name, image);
    };
    bool ok = ramp("spec.bmp", [](float t) {
        // A sharp specular peak: t = 0.9 gives 0.9^24, about 0.08, a value of 20.
        const uint8_t s = uint8_t(std::lround(255 * std::pow(t, 24.0f)));
        return Rgba{s, s, s, 255};
    });
    ok = ramp("metal.bmp", [](float t) {
             // A slow rise with sin-squared bands and a bright tip; b can pass 1, and Mix clamps
             // it.
             const float b = 0.15f + 0.35f * t + 0.35f * std::pow(std::sin(t * kPi * 2.5f), 2.0f) + 0.6f * std::pow(t, 16.0f);
             return Mix(Rgba{40, 44, 60, 255}, Rgba{255, 250, 235, 255}, b);
         }) && ok;
    ok = ramp("soft.bmp", [](float t) {
             // Cool shadow into warm midtones up to t = 0.6, then into near white.
             return Mix(Mix(Rgba{96, 100, 150, 255}, Rgba{230, 200, 190, 255}, SmoothStep(0.0f, 0.6f, t)),
                        Rgba{255, 250, 240, 255}, SmoothStep(0.6f, 1.0f, t));
         }) && ok;
    return ok;
}

bool LoadingScreen(const std::filesystem::path& dir) {
    Image image(1024, 512, {0, 0, 0, 255});
    // A vignette frame round the 640 x 480 screen and the words; the middle stays clear.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // A 24-pixel border shades from dark at the edge to lighter inside, topped by a
            // 2-pixel gold line. The middle is never written and stays on the key.
            const float edge = float(std::min(std::min(x, 639 - x), std::min(y, 479 - y)));
            if (edge < 24) image.at(x, y) = Opaque(Mix(Rgba{20, 24, 50, 255}, Rgba{60, 70, 120, 255}, edge / 24));
            if (edge < 2) image.at(x, y) = {200, 180, 110, 255};
        }
    DrawTitleText(image, "NOW LOADING", 36, 640 - 40 - TextWidth("NOW LOADING", 36), 400, {255, 255, 255, 255},
                  {190, 210, 255, 255}, {30, 40, 90, 255}, 3);
    // The whole picture is swept, turning near-black halo fringes into the pure key.
    for (Rgba& p : image.pixels)
        if (p.r < 8 && p.g < 8 && p.b < 8) p = {0, 0, 0, 255};
    return WriteBmp24(dir / "load.bmp", image);
}

bool SkyPanorama(const std::filesystem::path& dir) {
    Image image(512, 256);
    // The same landscape painter fills the whole canvas here, with its own colours and seed 41.
    Landscape(image, 0, 0, 512, 256, {40, 80, 170, 255}, {210, 225, 245, 255}, {120, 140, 170, 255},
              {60, 90, 60, 255}, {255, 250, 220, 255}, 41);
    return WriteBmp24(dir / "sky.bmp", image);
}

}  // namespace

// Every writer runs even after an earlier one fails; the result is true only when all of them
// succeed, and all output goes under root/image.
bool MakePictures(const std::filesystem::path& root) {
    const std::filesystem::path dir = root / "image";
    bool ok = Title(dir);
    ok = StageThumbnails(dir) && ok;
    ok = SystemPicture(dir) && ok;
    ok = EffectAtlas(dir) && ok;
    ok = Sprites(dir) && ok;
    ok = EnvironmentMap(dir) && ok;
    ok = Lake(dir) && ok;
    ok = Ramps(dir) && ok;
    ok = LoadingScreen(dir) && ok;
    ok = SkyPanorama(dir) && ok;
    return ok;
}

}  // namespace datagen
