// LZSS: expanding arbitrary bytes from memory and from a file agree and stay in bounds, and the
// encoder's output expands back to its input.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/lzss.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    char* memory = nullptr;
    const unsigned int memoryLength = LzssDecompressMemory(data, static_cast<unsigned int>(size), &memory);

    fuzz::WriteScratchFile("packed.enc", data, size);
    char* file = nullptr;
    const unsigned int fileLength = LzssDecompressFile("packed.enc", 0, &file);
    if (fileLength != memoryLength || (memoryLength && std::memcmp(memory, file, memoryLength) != 0)) std::abort();
    delete[] memory;
    delete[] file;

    // The encoder is slow on long inputs; short ones cover its tree as well.
    if (size > 8192) return 0;
    char* packed = nullptr;
    unsigned int packedSize = 0;
    if (!LzssCompressMemory(data, static_cast<unsigned int>(size), &packed, &packedSize)) std::abort();
    char* back = nullptr;
    const unsigned int backLength = LzssDecompressMemory(packed, packedSize, &back);
    if (backLength != size || (size && std::memcmp(back, data, size) != 0)) std::abort();
    delete[] packed;
    delete[] back;
    return 0;
}
