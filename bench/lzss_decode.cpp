// Decoding throughput of the LZSS reader on a few MB of mixed data (text, runs, noise and
// repeats), as a compressed texture file would hold.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/lzss.h"

namespace {

// Appends random pieces until the string reaches n, choosing by rng() % 4 between a word from the
// list, a run of up to 299 copies of one byte, up to 199 random bytes, or a copy of up to 39 bytes
// from earlier in the string; the fixed seed gives every run the same input.
std::string MixedBytes(std::size_t n) {
    std::mt19937 rng(42);
    std::string s;
    const std::string words[] = {"#1 name:hero,", "hp:120,", "  \r\n", "xof 0302txt 0032", "Frame {"};
    while (s.size() < n) {
        switch (rng() % 4) {
        case 0: s += words[rng() % 5]; break;
        case 1: s += std::string(rng() % 300, static_cast<char>(rng() & 0xFF)); break;
        case 2:
            for (unsigned i = rng() % 200; i > 0; --i) s += static_cast<char>(rng() & 0xFF);
            break;
        default:
            // Repeats wait until there are more than 20 bytes, so that there is something to copy;
            // before that this case adds nothing and the loop draws again.
            if (s.size() > 20) {
                std::size_t from = rng() % (s.size() - 10);
                s += s.substr(from, std::min<std::size_t>(rng() % 40, s.size() - from));
            }
        }
    }
    // The last piece can overshoot, for example a 13-byte word appended at n - 5, so the string is
    // cut back to exactly n.
    s.resize(n);
    return s;
}

struct Packed {
    std::vector<char> file;
    unsigned int length;
};

// Built on the first call only: 4u << 20 is 4,194,304 bytes, compressed once and copied into the
// vector so that the compressor's buffer can be freed with delete[].
const Packed& Input() {
    static const Packed packed = [] {
        std::string data = MixedBytes(4u << 20);
        char* out = nullptr;
        unsigned int size = 0;
        LzssCompressMemory(data.data(), static_cast<unsigned int>(data.size()), &out, &size);
        Packed p{std::vector<char>(out, out + size), static_cast<unsigned int>(data.size())};
        delete[] out;
        return p;
    }();
    return packed;
}

void BM_LzssDecode(benchmark::State& state) {
    const Packed& packed = Input();
    for (auto _ : state) {
        char* buffer = nullptr;
        auto size = static_cast<unsigned int>(packed.file.size());
        // The decoder allocates the output each time and it is freed below, so the timing includes
        // that allocation.
        unsigned int n = LzssDecompressMemory(packed.file.data(), size, &buffer);
        benchmark::DoNotOptimize(buffer);
        if (n != packed.length) state.SkipWithError("decoded length differs");
        delete[] buffer;
    }
    // Throughput is counted on the decoded size, not on the packed size.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * packed.length);
    state.counters["ratio"] = static_cast<double>(packed.file.size()) / packed.length;
}
BENCHMARK(BM_LzssDecode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
