// The sixteen sound effects, synthesised: 0 a hit, 1 a sword swing, 3 a jump, 7 the hero's fall,
// the others short and distinct (menu blips, chimes, a thud, a splash, a sparkle...).
#include <algorithm>
#include <cmath>
#include <functional>

#include "tools/datagen.h"

namespace datagen {
namespace {

// Every time here is in seconds and turned into samples at this rate; each phase step divides by
// it, and it is also the rate written into the wave files.
constexpr int kRate = 22050;
constexpr float kPi = 3.14159265f;

// Linear congruential generator: the same seed always gives the same sequence, so each effect
// comes out identical on every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed) {}
    float Next() {
        // The multiply and add wrap modulo 2^32 through unsigned overflow.
        state_ = state_ * 1664525u + 1013904223u;
        // The top 24 bits give 0 to 16777215; dividing by 2^23 maps them to 0 up to just under 2,
        // and subtracting 1 gives [-1, 1).
        return float(state_ >> 8) / float(1 << 23) - 1.0f;
    }

private:
    uint32_t state_;
};

using Voice = std::function<float(float t, float length)>;

// Calls the voice once per sample, in order, so voices that carry phase or filter state from call
// to call depend on that order; the result is normalised so the loudest sample reaches 0.8 of full
// scale.
std::vector<int16_t> Render(float seconds, const Voice& voice) {
    // The count is truncated: 0.35 s gives 7717.5, so 7717 samples.
    const int count = int(seconds * kRate);
    std::vector<float> buffer(static_cast<size_t>(count));
    // Starting above zero keeps a silent voice from dividing by zero below.
    float peak = 1e-6f;
    for (int i = 0; i < count; ++i) {
        buffer[size_t(i)] = voice(float(i) / kRate, seconds);
        peak = std::max(peak, std::fabs(buffer[size_t(i)]));
    }
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Short fades at both ends keep the starts and stops free of clicks.
        const float fade = std::min(1.0f, std::min(float(i), float(count - 1 - i)) / 64.0f);
        // The fade is 0 at the first and last sample, 0.5 at 32 samples in, and 1 from 64 samples
        // in; the 0.8 headroom keeps the rounded result inside int16.
        out[size_t(i)] = int16_t(std::lround(buffer[size_t(i)] / peak * 0.8f * fade * 32767));
    }
    return out;
}

// A linear rise to 1 over attack, then exponential decay with time constant decay: with attack
// 0.002 and decay 0.05, t = 0.052 gives exp(-1), about 0.37. An attack of zero would divide by
// zero.
float Envelope(float t, float attack, float decay) {
    return t < attack ? t / attack : std::exp(-(t - attack) / decay);
}

// One-pole low pass over a noise source, cut-off changing with time.
class Filtered {
public:
    explicit Filtered(uint32_t seed) : noise_(seed) {}
    float Next(float cutoff) {
        // The coefficient is worked out on every call so the cut-off can move each sample: 300 Hz
        // gives about 0.082 and 6000 Hz about 0.82; a larger value follows the noise more closely
        // and so passes higher frequencies.
        const float a = 1 - std::exp(-2 * kPi * cutoff / kRate);
        low_ += a * (noise_.Next() - low_);
        return low_;
    }

private:
    Noise noise_;
    float low_ = 0;
};

}  // namespace

// Builds all sixteen effects, then writes them; it returns false if any write failed.
bool MakeSounds(const std::filesystem::path& root) {
    std::vector<std::vector<int16_t>> effects(16);
    {  // 0: a blow landing: a noise crack over a falling thump.
        Filtered crack(1);
        float phase = 0;
        effects[0] = Render(0.35f, [&](float t, float) {
            // The phase is accumulated because the pitch changes: multiplying a varying frequency
            // by t would jump in pitch. This pitch starts at 230 Hz and settles towards 50 Hz.
            phase += 2 * kPi * (180 * std::exp(-t * 12) + 50) / kRate;
            return crack.Next(6000 * std::exp(-t * 8) + 300) * 2.5f * Envelope(t, 0.002f, 0.05f) +
                   std::sin(phase) * Envelope(t, 0.004f, 0.09f);
        });
    }
    {  // 1: a swing: a band of wind that sweeps up and away.
        Filtered air(2);
        effects[1] = Render(0.3f, [&](float t, float len) {
            // x runs from 0 to 1, so the cut-off goes 500, 4000, 500 Hz while sin² swells and
            // fades the level.
            const float x = t / len;
            return air.Next(500 + 3500 * std::sin(x * kPi)) * 3 * std::sin(x * kPi) * std::sin(x * kPi);
        });
    }
    {  // 2: a menu blip.
        float phase = 0;
        effects[2] = Render(0.12f, [&](float t, float) {
            // The pitch switches from 880 to 1320 Hz at 0.05 s without a click, since the phase
            // stays continuous.
            phase += 2 * kPi * (t < 0.05f ? 880.0f : 1320.0f) / kRate;
            return (std::sin(phase) > 0 ? 0.6f : -0.6f) * Envelope(t, 0.002f, 0.06f);
        });
    }
    {  // 3: a jump: a quick rising chirp.
        float phase = 0;
        effects[3] = Render(0.25f, [&](float t, float) {
            // The pitch rises linearly from 300 Hz to 1200 Hz over the 0.25 s.
            phase += 2 * kPi * (300 + 900 * t / 0.25f) / kRate;
            return (std::sin(phase) + 0.3f * std::sin(phase * 2)) * Envelope(t, 0.005f, 0.1f);
        });
    }
    {  // 4: a chime.
        effects[4] = Render(0.6f, [&](float t, float) {
            return (std::sin(2 * kPi * 1046 * t) + 0.5f * std::sin(2 * kPi * 1568 * t) + 0.25f * std::sin(2 * kPi * 2093 * t)) *
                   Envelope(t, 0.003f, 0.18f);
        });
    }
    {  // 5: a heavy thud.
        Filtered dust(5);
        float phase = 0;
        effects[5] = Render(0.4f, [&](float t, float) {
            // The pitch falls from 125 Hz towards 35 Hz.
            phase += 2 * kPi * (90 * std::exp(-t * 6) + 35) / kRate;
            return std::sin(phase) * Envelope(t, 0.003f, 0.12f) + dust.Next(800) * 1.5f * Envelope(t, 0.001f, 0.04f);
        });
    }
    {  // 6: a splash.
        Filtered water(6);
        effects[6] = Render(0.5f, [&](float t, float) {
            return water.Next(2500 + 1500 * std::sin(t * 40)) * 2 * Envelope(t, 0.01f, 0.15f);
        });
    }
    {  // 7: the hero falls: a long descending tone over a low rumble.
        float phase = 0;
        Filtered rumble(7);
        effects[7] = Render(1.2f, [&](float t, float len) {
            // The pitch falls from 580 Hz towards 60 Hz, and (1 - t/len) brings the tone to zero
            // at the very end.
            phase += 2 * kPi * (520 * std::exp(-t * 1.6f) + 60) / kRate;
            const float tone = std::sin(phase) + 0.4f * std::sin(phase * 1.5f);
            return tone * Envelope(t, 0.01f, 0.5f) * (1 - t / len) + rumble.Next(200) * 2 * Envelope(t, 0.05f, 0.4f);
        });
    }
    {  // 8: a sparkle: high random partials.
        Noise pick(8);
        std::vector<float> freqs;
        // Each draw maps [-1, 1) to 2000–5000 Hz; all six are picked once, before rendering.
        for (int i = 0; i < 6; ++i) freqs.push_back(2000 + 3000 * (pick.Next() + 1) / 2);
        effects[8] = Render(0.4f, [&](float t, float) {
            float s = 0;
            // Partial i enters at i × 0.04 s: the comparison zeroes it before then, and max keeps
            // the envelope's time non-negative.
            for (size_t i = 0; i < freqs.size(); ++i)
                s += std::sin(2 * kPi * freqs[i] * t) * Envelope(std::max(0.0f, t - float(i) * 0.04f), 0.002f, 0.06f) *
                     (t >= float(i) * 0.04f);
            return s;
        });
    }
    {  // 9: a low horn.
        effects[9] = Render(0.5f, [&](float t, float) {
            // The pitch has a 1% vibrato at 5 Hz.
            const float f = 146.8f * (1 + 0.01f * std::sin(2 * kPi * 5 * t));
            return (std::sin(2 * kPi * f * t) + 0.5f * std::sin(4 * kPi * f * t) + 0.3f * std::sin(6 * kPi * f * t)) *
                   Envelope(t, 0.04f, 0.25f);
        });
    }
    {  // 10: a metallic clang.
        effects[10] = Render(0.5f, [&](float t, float) {
            return (std::sin(2 * kPi * 620 * t) + 0.7f * std::sin(2 * kPi * 1710 * t) + 0.5f * std::sin(2 * kPi * 2860 * t)) *
                   Envelope(t, 0.001f, 0.12f);
        });
    }
    {  // 11: a whoosh down.
        Filtered air(11);
        effects[11] = Render(0.4f, [&](float t, float len) {
            return air.Next(4000 * (1 - t / len) + 300) * 3 * std::sin(t / len * kPi);
        });
    }
    {  // 12: two-note confirm.
        effects[12] = Render(0.3f, [&](float t, float) {
            const float f = t < 0.12f ? 660.0f : 990.0f;
            // fmod restarts the envelope every 0.12 s, so besides the 660 Hz note there are two
            // 990 Hz attacks, at 0.12 s and 0.24 s.
            return std::sin(2 * kPi * f * t) * Envelope(std::fmod(t, 0.12f), 0.003f, 0.08f);
        });
    }
    {  // 13: a power-up arpeggio.
        effects[13] = Render(0.45f, [&](float t, float) {
            const float notes[4] = {523.3f, 659.3f, 784.0f, 1046.5f};
            // Gives the note index, e.g. t = 0.2 gives 2 (784 Hz); the cap of 3 holds the last
            // note through the tail.
            const int k = std::min(3, int(t / 0.09f));
            return std::sin(2 * kPi * notes[k] * t) * Envelope(t - float(k) * 0.09f, 0.003f, 0.1f);
        });
    }
    {  // 14: a crackle of fire.
        Noise pops(14);
        Filtered hiss(15);
        effects[14] = Render(0.5f, [&](float t, float) {
            // Next exceeds 0.995 on about 0.25% of samples, roughly 28 pops over the half second.
            const float pop = pops.Next() > 0.995f ? 4.0f : 0.0f;
            return (hiss.Next(3000) + pop) * Envelope(t, 0.02f, 0.2f);
        });
    }
    {  // 15: a bell toll.
        effects[15] = Render(0.9f, [&](float t, float) {
            return (std::sin(2 * kPi * 440 * t) + 0.6f * std::sin(2 * kPi * 1103 * t) + 0.3f * std::sin(2 * kPi * 1760 * t)) *
                   Envelope(t, 0.002f, 0.35f);
        });
    }
    bool ok = true;
    for (int n = 0; n < 16; ++n) {
        // Names are zero-padded to two digits: 7 gives SE07.wav, 15 gives SE15.wav.
        const std::string name = "SE" + std::to_string(n / 10) + std::to_string(n % 10) + ".wav";
        // WriteWave comes before && ok so that one failed write does not skip the rest.
        ok = WriteWave(root / "wav" / name, effects[size_t(n)], kRate) && ok;
    }
    return ok;
}

}  // namespace datagen
