#include <atomic>
#include <cstdint>

#include "platform/win32/crt.h"

namespace {

// One seed for the process, as the game only draws from the main thread; atomic so that a stray
// call from another thread is merely unpredictable, never a data race.
std::atomic<std::uint32_t> g_seed{1};

constexpr std::uint32_t kMultiplier = 214013u;
constexpr std::uint32_t kIncrement = 2531011u;

}  // namespace

int win32_rand() {
    std::uint32_t seed = g_seed.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
        next = seed * kMultiplier + kIncrement;  // wraps modulo 2^32, as the runtime's does
    } while (!g_seed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7fffu);
}

void win32_srand(unsigned seed) { g_seed.store(static_cast<std::uint32_t>(seed), std::memory_order_relaxed); }
