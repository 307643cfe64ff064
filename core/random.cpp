#include "core/random.h"

#include <climits>
#include <cmath>

#include "platform/win32/crt.h"
#include "platform/win32/win32.h"

namespace {

// Raised by 16 on every reseed, so that calls within one millisecond still differ; wraps silently.
unsigned s_nRandomCounter = 0;

// Truncated toward zero; values beyond int (and not-a-number) are pinned rather than undefined.
int ToThousandths(float value) {
    float scaled = value * 1000.0f;
    if (std::isnan(scaled)) return 0;
    if (scaled >= 2147483648.0f) return INT_MAX;
    if (scaled <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(scaled);
}

}  // namespace

// Counter += 16; seeds the generator with the clock plus the counter.
static void ReseedRandom() {
    s_nRandomCounter += 16;
    win32_srand(timeGetTime() + s_nRandomCounter);
}

int RandomInt(int min, int max) {
    ReseedRandom();
    // An empty range would divide by zero or, below that, run past max.
    if (max < min) return min;
    long long range = static_cast<long long>(max) - min + 1;
    return static_cast<int>(min + win32_rand() % range);
}

float RandomFloat(float min, float max) {
    return static_cast<float>(RandomInt(ToThousandths(min), ToThousandths(max))) / 1000.0f;
}

void ResetRandom() { s_nRandomCounter = 0; }
