/*
 * Compresses and expands a simple LZSS format, either from a file or from a block of memory. A
 * header holds the magic bytes at 0..7, a mode byte at 8 and the expanded length little-endian at
 * 12..15; the coded stream follows it. To expand, the header is read and its length checked, then
 * `s_input` is pointed at the stream and `ExpandInto` allocates the output, which `LzssDecode`
 * fills through `DecodeStream`. To compress, a header is written, the output sink and `s_input`
 * are set, and `LzssEncode` finds the longest match for each position using binary trees over the
 * ring. Each flag byte governs up to eight items: a set bit marks a literal byte, and a clear bit
 * marks a two-byte reference.
 */
#include "core/lzss.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/log.h"
#include "platform/win32/win32.h"

namespace {

// A reference carries a 12-bit position, which covers every slot of the ring. The `& (RING_SIZE -
// 1)` wraps depend on the size being a power of two.
constexpr int RING_SIZE = 4096;                  // N
// The encoder codes lengths 3..16 as nibbles 0..13. The decoder accepts any nibble, up to length
// 18.
constexpr int MATCH_MAX = 16;                    // F, the longest match the encoder codes
constexpr int MATCH_THRESHOLD = 2;               // matches this short are sent as literals
// One past the last ring node. The link arrays have a spare slot at this index, so writes through
// an empty link such as `s_dad[s_lson[p]]` land there harmlessly.
constexpr int NO_NODE = RING_SIZE;               // stands for an empty tree link
// Both sides fill slots 0..4079 with spaces before starting, so early references can point into
// those spaces. The first 16 bytes fill the ring's tail.
constexpr int RING_START = RING_SIZE - MATCH_MAX;  // 4080: the first write position
// No item yields more than 9 bytes per stream byte (a 2-byte reference gives up to 18).
constexpr std::uint64_t MAX_EXPANSION = 9;

// `MakeHeader` writes these bytes as header bytes 0..7.
constexpr unsigned char MAGIC[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
// `MakeHeader` writes this as header byte 8.
constexpr unsigned char MODE_A = 0x41;

// The codec's state is the module's: one expansion or compression at a time.
unsigned char s_header[LZSS_HEADER_SIZE];

// What LzssDecode and LzssEncode read: a file or a block of memory.
struct LZSS_INPUT {
    // When `pFile` is set, input comes from the file at its current position and the other fields
    // are unused. Otherwise `pData[nPos..nSize)` is read.
    FILE* pFile;
    const unsigned char* pData;
    std::size_t nSize;
    std::size_t nPos;
};
// Set before each decode or encode and cleared afterwards; `NextInputByte` and `LzssDecode` read
// it.
LZSS_INPUT s_input;

// Where LzssEncode writes: a file or a growing block of memory.
FILE* s_pOutputFile;
// Only used when `s_pOutputFile` is null.
std::vector<unsigned char>* s_pOutputMemory;
// Set by a short `fwrite`; `LzssCompressFile` checks it.
bool s_bOutputFailed;
unsigned long s_dwOutputCount;

// The encoder's ring has MATCH_MAX - 1 bytes after its end that mirror its start, so that
// comparisons never wrap.
unsigned char s_ring[RING_SIZE + MATCH_MAX - 1];
// The result of the last `LzssInsertNode`: the ring index where the longest match starts and its
// length, 0..16.
int s_nMatchPosition;
int s_nMatchLength;
// Trees of ring positions, ordered by the 16 bytes that start at each position. A position whose
// `s_dad` is `NO_NODE` is in no tree.
int s_lson[RING_SIZE + 1];
int s_rson[RING_SIZE + 257];  // 4097..4352 are the tree roots, one per first byte
int s_dad[RING_SIZE + 1];

void SetInputFile(FILE* file) { s_input = {file, nullptr, 0, 0}; }
void SetInputMemory(const unsigned char* data, std::size_t size) { s_input = {nullptr, data, size, 0}; }
void ClearInput() { s_input = {nullptr, nullptr, 0, 0}; }

// Byte sources for the decoder; Next returns -1 at the end.
class MEMORY_SOURCE {
public:
    MEMORY_SOURCE(const unsigned char* data, std::size_t size) : m_pNext(data), m_pEnd(data + size) {}
    int Next() { return m_pNext < m_pEnd ? *m_pNext++ : -1; }

private:
    const unsigned char* m_pNext;
    const unsigned char* m_pEnd;
};

class FILE_SOURCE {
public:
    explicit FILE_SOURCE(FILE* file) : m_pFile(file), m_nPos(0), m_nFill(0) {}
    // Refills 4096 bytes at a time. A read that returns nothing ends the stream, whether at end of
    // file or on an error.
    int Next() {
        if (m_nPos == m_nFill) {
            m_nFill = std::fread(m_chunk, 1, sizeof m_chunk, m_pFile);
            m_nPos = 0;
            if (m_nFill == 0) return -1;
        }
        return m_chunk[m_nPos++];
    }

private:
    FILE* m_pFile;
    std::size_t m_nPos;
    std::size_t m_nFill;
    unsigned char m_chunk[4096];
};

// One pass over the stream. Bytes past length would only reach the ring, which nobody sees
// afterwards, so decoding stops once the buffer is full.
template <class SOURCE>
void DecodeStream(SOURCE& source, unsigned int length, unsigned char* out) {
    // A local ring, so every decode starts from the same state whatever ran before.
    unsigned char ring[RING_SIZE];
    std::memset(ring, ' ', RING_START);
    std::memset(ring + RING_START, 0, RING_SIZE - RING_START);
    unsigned int r = RING_START;
    unsigned int flags = 0;
    unsigned int count = 0;
    while (count < length) {
        // `0xFF00` keeps bit 8 set through seven more shifts, so each flag byte governs eight
        // items; on the ninth pass bit 8 is clear and a new flag byte is read.
        flags >>= 1;
        if (!(flags & 0x100)) {
            int c = source.Next();
            if (c < 0) break;
            flags = static_cast<unsigned int>(c) | 0xFF00;  // the high ones count the block's items
        }
        if (flags & 1) {
            int c = source.Next();
            if (c < 0) break;
            out[count++] = static_cast<unsigned char>(c);
            ring[r] = static_cast<unsigned char>(c);
            r = (r + 1) & (RING_SIZE - 1);
        } else {
            int lo = source.Next();
            if (lo < 0) break;
            int hi = source.Next();
            if (hi < 0) break;
            // The low byte is `lo`, and the high nibble of `hi` gives bits 8..11. For example, lo
            // 0x34 and hi 0xA5 give position 0xA34 and length 5 + 3 = 8.
            unsigned int pos = static_cast<unsigned int>(lo) | ((static_cast<unsigned int>(hi) & 0xF0) << 4);
            unsigned int n = (static_cast<unsigned int>(hi) & 0x0F) + 3;
            // Clipped so a reference never writes past the buffer.
            if (n > length - count) n = length - count;
            // Byte by byte: a reference may overlap what it is producing.
            for (unsigned int k = 0; k < n; ++k) {
                unsigned char c = ring[(pos + k) & (RING_SIZE - 1)];
                out[count++] = c;
                ring[r] = c;
                r = (r + 1) & (RING_SIZE - 1);
            }
        }
    }
}

// Little-endian: bytes 10 00 00 00 give 16.
unsigned int HeaderLength() {
    return static_cast<unsigned int>(s_header[12]) | (static_cast<unsigned int>(s_header[13]) << 8) |
           (static_cast<unsigned int>(s_header[14]) << 16) | (static_cast<unsigned int>(s_header[15]) << 24);
}

// Zeroing first leaves every header byte other than the magic, the mode byte and the length at
// zero.
void MakeHeader(unsigned int length) {
    std::memset(s_header, 0, sizeof s_header);
    std::memcpy(s_header, MAGIC, sizeof MAGIC);
    s_header[8] = MODE_A;
    for (int i = 0; i < 4; ++i) s_header[12 + i] = static_cast<unsigned char>(length >> (8 * i));
}

// The header's length must fit both the cap and what the stream could possibly expand to.
bool IsPlausibleLength(const char* name, unsigned int length, std::uint64_t streamSize) {
    if (length > LZSS_MAX_LENGTH) {
        LogPrintf("LzssError -> %s: length %u is over the limit", LOG_QUOTE(name).m_szText, length);
        return false;
    }
    // For example, 100 stream bytes allow at most 900 expanded bytes, and a larger header length
    // is refused.
    if (length > streamSize * MAX_EXPANSION) {
        LogPrintf("LzssError -> %s: length %u cannot come from %llu stream bytes", LOG_QUOTE(name).m_szText, length,
                  static_cast<unsigned long long>(streamSize));
        return false;
    }
    return true;
}

// Allocates the zero-filled output, decodes into it and hands it over. The input is set.
unsigned int ExpandInto(const char* name, unsigned int length, char** buffer) {
    // No allocation is made and the result is 0. A failed allocation also returns 0 but leaves
    // `*buffer` untouched.
    if (length == 0) {
        *buffer = nullptr;
        return 0;
    }
    // Value-initialized, so bytes that a short stream never reaches stay zero. The full length is
    // still returned.
    char* out = new (std::nothrow) char[length]();
    if (!out) {
        LogPrintf("LzssError -> %s: no memory for %u bytes", LOG_QUOTE(name).m_szText, length);
        return 0;
    }
    LzssDecode(length, out);
    *buffer = out;
    return length;
}

// The encoder's byte source. It returns a negative value at the end, which for a file is `fgetc`'s
// `EOF`.
int NextInputByte() {
    if (s_input.pFile) return std::fgetc(s_input.pFile);
    if (s_input.pData && s_input.nPos < s_input.nSize) return s_input.pData[s_input.nPos++];
    return -1;
}

void WriteOutput(const unsigned char* data, std::size_t n) {
    if (s_pOutputFile) {
        if (std::fwrite(data, 1, n, s_pOutputFile) != n) s_bOutputFailed = true;
    } else if (s_pOutputMemory) {
        // May throw `std::bad_alloc`, which `LzssCompressMemory` catches.
        s_pOutputMemory->insert(s_pOutputMemory->end(), data, data + n);
    }
    s_dwOutputCount += static_cast<unsigned long>(n);
}

}  // namespace

// A case-sensitive check for names ending in "enc": "map.enc" matches, while "MAP.ENC" and names
// shorter than three bytes do not.
bool IsCompressedName(const char* name) {
    if (!name) return false;
    std::size_t n = std::strlen(name);
    return n >= 3 && name[n - 3] == 'e' && name[n - 2] == 'n' && name[n - 1] == 'c';
}

unsigned int LzssDecompressFile(const char* path, int, char** buffer) {
    if (!path || !buffer) return 0;
    FILE* file = win32_fopen(path, "rb");
    if (!file) return 0;
    std::uint64_t streamSize = 0;
    bool ok = std::fread(s_header, 1, LZSS_HEADER_SIZE, file) == LZSS_HEADER_SIZE;
    if (!ok) {
        LogPrintf("LzssError -> %s: the header is short", LOG_QUOTE(path).m_szText);
    } else {
        // The stream's size is the file size minus the header. The file is then seeked back to the
        // stream's start, where `FILE_SOURCE` begins reading.
        long end = -1;
        if (std::fseek(file, 0, SEEK_END) == 0) end = std::ftell(file);
        ok = end >= LZSS_HEADER_SIZE && std::fseek(file, LZSS_HEADER_SIZE, SEEK_SET) == 0;
        if (!ok) LogPrintf("LzssError -> %s: the file cannot be measured", LOG_QUOTE(path).m_szText);
        if (ok) streamSize = static_cast<std::uint64_t>(end - LZSS_HEADER_SIZE);
    }
    unsigned int length = 0;
    if (ok && IsPlausibleLength(path, HeaderLength(), streamSize)) {
        SetInputFile(file);
        length = ExpandInto(path, HeaderLength(), buffer);
        ClearInput();
    }
    std::fclose(file);
    return length;
}

unsigned int LzssDecompressMemory(const void* data, unsigned int size, char** buffer) {
    if (!data || !buffer) return 0;
    if (size < static_cast<unsigned int>(LZSS_HEADER_SIZE)) {
        LogPrintf("LzssError -> %s: the header is short", "(memory)");
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::memcpy(s_header, bytes, LZSS_HEADER_SIZE);
    unsigned int length = HeaderLength();
    if (!IsPlausibleLength("(memory)", length, size - LZSS_HEADER_SIZE)) return 0;
    SetInputMemory(bytes + LZSS_HEADER_SIZE, size - LZSS_HEADER_SIZE);
    length = ExpandInto("(memory)", length, buffer);
    ClearInput();
    return length;
}

// Reads whichever input `s_input` names. With neither a file nor data set, `buffer` is left
// untouched.
void LzssDecode(unsigned int length, char* buffer) {
    if (!buffer) return;
    auto* out = reinterpret_cast<unsigned char*>(buffer);
    if (s_input.pFile) {
        FILE_SOURCE source(s_input.pFile);
        DecodeStream(source, length, out);
    } else if (s_input.pData) {
        MEMORY_SOURCE source(s_input.pData + s_input.nPos, s_input.nSize - s_input.nPos);
        DecodeStream(source, length, out);
    }
}

// Empties the 256 roots and marks every ring position as out of the tree, so that `LzssDeleteNode`
// skips positions never inserted. Child links are set on insertion.
void LzssInitTree() {
    for (int i = RING_SIZE + 1; i <= RING_SIZE + 256; ++i) s_rson[i] = NO_NODE;
    for (int i = 0; i < RING_SIZE; ++i) s_dad[i] = NO_NODE;
}

// Hangs r into the tree of its first byte and finds the longest earlier match for it; a node
// that matches in full is replaced by r, since r is the newer copy.
void LzssInsertNode(int r) {
    // The key is the 16 bytes at `s_ring[r]`. For r up to 4095 these reach into the mirrored tail,
    // at most index 4110.
    if (r < 0 || r >= RING_SIZE) return;
    const unsigned char* key = &s_ring[r];
    int cmp = 1;
    // `cmp = 1` sends the first step right, since a root only ever holds a right child.
    int p = RING_SIZE + 1 + key[0];
    s_rson[r] = s_lson[r] = NO_NODE;
    s_nMatchLength = 0;
    for (;;) {
        if (cmp >= 0) {
            if (s_rson[p] == NO_NODE) {
                s_rson[p] = r;
                s_dad[r] = p;
                return;
            }
            p = s_rson[p];
        } else {
            if (s_lson[p] == NO_NODE) {
                s_lson[p] = r;
                s_dad[r] = p;
                return;
            }
            p = s_lson[p];
        }
        // Byte 0 already matches through the choice of tree. `i` ends as the number of equal
        // leading bytes.
        int i = 1;
        for (; i < MATCH_MAX; ++i) {
            cmp = key[i] - s_ring[p + i];
            if (cmp != 0) break;
        }
        if (i > s_nMatchLength) {
            s_nMatchPosition = p;
            s_nMatchLength = i;
            // A full 16-byte match: leave the loop so `r` replaces `p`.
            if (i >= MATCH_MAX) break;
        }
    }
    // `r` inherits `p`'s parent and both children, and `p` leaves the tree.
    s_dad[r] = s_dad[p];
    s_lson[r] = s_lson[p];
    s_rson[r] = s_rson[p];
    s_dad[s_lson[p]] = r;
    s_dad[s_rson[p]] = r;
    if (s_rson[s_dad[p]] == p)
        s_rson[s_dad[p]] = r;
    else
        s_lson[s_dad[p]] = r;
    s_dad[p] = NO_NODE;
}

// A position that is not in a tree is left as it is.
void LzssDeleteNode(int p) {
    if (p < 0 || p >= RING_SIZE || s_dad[p] == NO_NODE) return;
    int q;
    if (s_rson[p] == NO_NODE) {
        q = s_lson[p];
    } else if (s_lson[p] == NO_NODE) {
        q = s_rson[p];
    } else {
        // Two children: the rightmost node of the left subtree takes p's place.
        q = s_lson[p];
        // When the left child has no right child, it becomes `q` itself and keeps its own left
        // subtree.
        if (s_rson[q] != NO_NODE) {
            while (s_rson[q] != NO_NODE) q = s_rson[q];
            s_rson[s_dad[q]] = s_lson[q];
            s_dad[s_lson[q]] = s_dad[q];
            s_lson[q] = s_lson[p];
            s_dad[s_lson[p]] = q;
        }
        s_rson[q] = s_rson[p];
        s_dad[s_rson[p]] = q;
    }
    s_dad[q] = s_dad[p];
    if (s_rson[s_dad[p]] == p)
        s_rson[s_dad[p]] = q;
    else
        s_lson[s_dad[p]] = q;
    s_dad[p] = NO_NODE;
}

// `s` is the oldest position, deleted and overwritten as each new byte arrives; `r` is the current
// position, 4080 slots ahead of `s`. `len` counts the look-ahead bytes still to code.
void LzssEncode() {
    LzssInitTree();
    int s = 0;
    int r = RING_START;
    // The look-ahead's tail is cleared too, so no earlier run can sway the match choices.
    std::memset(s_ring, 0, sizeof s_ring);
    std::memset(s_ring, ' ', RING_START);
    // The tail mirrors slots 0..14, which hold spaces at this point.
    std::memset(s_ring + RING_SIZE, ' ', MATCH_MAX - 1);
    int len = 0;
    for (; len < MATCH_MAX; ++len) {
        int c = NextInputByte();
        if (c < 0) break;
        s_ring[r + len] = static_cast<unsigned char>(c);
    }
    // Empty input writes nothing after the header.
    if (len == 0) return;
    // The strings of spaces before the text are matches too.
    for (int i = 1; i <= MATCH_MAX; ++i) LzssInsertNode(r - i);
    LzssInsertNode(r);

    unsigned char block[1 + 8 * 2];
    block[0] = 0;
    int blockLength = 1;
    unsigned char mask = 1;
    do {
        // Near the end, a match may reach past the bytes still left in the look-ahead.
        if (s_nMatchLength > len) s_nMatchLength = len;
        // A match of two or fewer bytes is sent as one literal, which sets its flag bit and
        // consumes one byte.
        if (s_nMatchLength <= MATCH_THRESHOLD) {
            s_nMatchLength = 1;
            block[0] |= mask;
            block[blockLength++] = s_ring[r];
        } else {
            // Position 0xA34 with length 8 becomes 0x34 then 0xA5, the reverse of the decoder's
            // example.
            block[blockLength++] = static_cast<unsigned char>(s_nMatchPosition & 0xFF);
            block[blockLength++] = static_cast<unsigned char>(((s_nMatchPosition >> 4) & 0xF0) |
                                                              (s_nMatchLength - (MATCH_THRESHOLD + 1)));
        }
        mask = static_cast<unsigned char>(mask << 1);
        // Eight items done: write the flag byte with its up to 16 data bytes, then start a new
        // block.
        if (mask == 0) {
            WriteOutput(block, static_cast<std::size_t>(blockLength));
            block[0] = 0;
            blockLength = 1;
            mask = 1;
        }
        int consumed = s_nMatchLength;
        int i = 0;
        for (; i < consumed; ++i) {
            int c = NextInputByte();
            if (c < 0) break;
            LzssDeleteNode(s);
            // The new byte lands 16 slots ahead of `r`, at the look-ahead's end. Writes to slots
            // 0..14 are copied into the mirror so comparisons stay correct.
            s_ring[s] = static_cast<unsigned char>(c);
            if (s < MATCH_MAX - 1) s_ring[s + RING_SIZE] = static_cast<unsigned char>(c);
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            LzssInsertNode(r);
        }
        // The input has ended: let the look-ahead run dry.
        for (; i < consumed; ++i) {
            LzssDeleteNode(s);
            s = (s + 1) & (RING_SIZE - 1);
            r = (r + 1) & (RING_SIZE - 1);
            // No byte refills the look-ahead, so it shrinks by one; a position is inserted only
            // while bytes remain.
            if (--len) LzssInsertNode(r);
        }
    } while (len > 0);
    // A last, partial block. The decoder stops at the header's length, so its unused flag bits are
    // never read.
    if (blockLength > 1) WriteOutput(block, static_cast<std::size_t>(blockLength));
}

bool LzssCompressFile(const char* source, const char* destination) {
    if (!source || !destination) return false;
    FILE* in = win32_fopen(source, "rb");
    if (!in) {
        LogOpenError(source);
        return false;
    }
    long size = -1;
    if (std::fseek(in, 0, SEEK_END) == 0) size = std::ftell(in);
    // The size has to fit the header's 32-bit length.
    if (size < 0 || static_cast<unsigned long long>(size) > 0xFFFFFFFFull || std::fseek(in, 0, SEEK_SET) != 0) {
        LogPrintf("LzssError -> %s: the file cannot be measured or is too large", LOG_QUOTE(source).m_szText);
        std::fclose(in);
        return false;
    }
    FILE* out = win32_fopen(destination, "wb");
    if (!out) {
        LogOpenError(destination);
        std::fclose(in);
        return false;
    }
    MakeHeader(static_cast<unsigned int>(size));
    bool ok = std::fwrite(s_header, 1, LZSS_HEADER_SIZE, out) == LZSS_HEADER_SIZE;
    s_pOutputFile = out;
    s_pOutputMemory = nullptr;
    s_bOutputFailed = false;
    s_dwOutputCount = 0;
    SetInputFile(in);
    if (ok) LzssEncode();
    // `NextInputByte` treats a read error like the end of input, so `ferror` is what tells the two
    // apart.
    ok = ok && !s_bOutputFailed && !std::ferror(in);
    ClearInput();
    s_pOutputFile = nullptr;
    std::fclose(in);
    if (std::fclose(out) != 0) ok = false;
    if (!ok) LogPrintf("LzssError -> %s: the write failed", LOG_QUOTE(destination).m_szText);
    return ok;
}

// Null data is accepted only with size 0. On success `*out` comes from `new[]`, and the caller
// owns it.
bool LzssCompressMemory(const void* data, unsigned int size, char** out, unsigned int* outSize) {
    if ((!data && size) || !out || !outSize) return false;
    std::vector<unsigned char> result;
    MakeHeader(size);
    bool ok = true;
    try {
        result.assign(s_header, s_header + LZSS_HEADER_SIZE);
        s_pOutputFile = nullptr;
        s_pOutputMemory = &result;
        s_dwOutputCount = 0;
        SetInputMemory(static_cast<const unsigned char*>(data), size);
        LzssEncode();
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    ClearInput();
    s_pOutputMemory = nullptr;
    // When the encode ran out of memory, or the copy could not be allocated, false is returned and
    // `*out` is left untouched.
    char* copy = ok ? new (std::nothrow) char[result.size()] : nullptr;
    if (!copy) {
        LogPrintf("LzssError -> (memory): no memory for the compressed form of %u bytes", size);
        return false;
    }
    std::memcpy(copy, result.data(), result.size());
    *out = copy;
    *outSize = static_cast<unsigned int>(result.size());
    return true;
}
