// The LZSS container: a 16-byte header ("SZDD" 88 F0 27 33, 'A', three zeros, the length) and a
// stream over a 4096-byte ring, coded with 256 binary match trees so that the bytes are the
// same as the game's own compressor makes.
#include <memory>

#include "tools/datagen.h"

namespace datagen {
namespace {

// The ring size is a power of two, so `& (kRing - 1)` wraps positions.
constexpr int kRing = 4096;
// Matches run from kThreshold + 1 (3) to kLongest (16) bytes.
constexpr int kLongest = 16;
constexpr int kThreshold = 2;
// kNone is one past the last ring position and marks an absent link. Writes through a kNone link
// land in that spare last slot of left_ and parent_.
constexpr int kNone = kRing;

class Encoder {
public:
    // Output comes in groups: a flag byte, then up to eight items. A set flag bit means one
    // literal byte follows. A clear bit means a two-byte match reference.
    std::vector<uint8_t> Run(const std::vector<uint8_t>& input) {
        std::vector<uint8_t> out;
        // Slots kRing + 1 to kRing + 256 of right_ are the 256 tree roots, one for each possible
        // first byte. Every ring position starts outside all trees.
        for (int i = kRing + 1; i <= kRing + 256; ++i) right_[i] = kNone;
        for (int i = 0; i < kRing; ++i) parent_[i] = kNone;
        uint8_t code[17];
        int codeLength = 1;
        uint8_t mask = 1;
        code[0] = 0;
        int s = 0;
        // r is where the lookahead starts. The 4080 bytes before it are pre-filled with spaces, so
        // early matches may point into them.
        int r = kRing - kLongest;
        for (int i = s; i < r; ++i) ring_[i] = ' ';
        size_t next = 0;
        int length = 0;
        // Empty input returns an empty stream. LzssCompress still adds the header.
        for (; length < kLongest && next < input.size(); ++length) ring_[r + length] = input[next++];
        if (length == 0) return out;
        // Inserting the 16 space strings and then r leaves matchLength_ and matchPosition_ holding
        // the best match for the first lookahead.
        for (int i = 1; i <= kLongest; ++i) Insert(r - i);
        Insert(r);
        do {
            // Near the end of the input, a match cannot be longer than the bytes left in the
            // lookahead.
            if (matchLength_ > length) matchLength_ = length;
            // A match of two bytes or fewer would cost as much as literals, so one literal is
            // written and the window advances one byte.
            if (matchLength_ <= kThreshold) {
                matchLength_ = 1;
                code[0] |= mask;
                code[codeLength++] = ring_[r];
            } else {
                // Position 0x123 with length 5 becomes 0x23, then 0x12: the high position nibble
                // in the top half and 5 - 3 in the bottom.
                code[codeLength++] = uint8_t(matchPosition_);
                code[codeLength++] =
                    uint8_t(((matchPosition_ >> 4) & 0xF0) | (matchLength_ - (kThreshold + 1)));
            }
            // After eight items the mask shifts out to 0. The full group is flushed: the flag byte
            // plus up to 16 data bytes, which fits code[17].
            mask = uint8_t(mask << 1);
            if (mask == 0) {
                out.insert(out.end(), code, code + codeLength);
                code[0] = 0;
                codeLength = 1;
                mask = 1;
            }
            // For each consumed byte, the oldest string at s is removed and the new byte is
            // stored. Then the string at r is inserted, which also refreshes the match for the
            // next item.
            const int last = matchLength_;
            int i = 0;
            for (; i < last && next < input.size(); ++i) {
                const uint8_t c = input[next++];
                Delete(s);
                ring_[s] = c;
                // The first 15 ring bytes are mirrored past the end, so Insert's key[i] and
                // ring_[p + i] reads near kRing see wrapped data without masking.
                if (s < kLongest - 1) ring_[s + kRing] = c;
                s = (s + 1) & (kRing - 1);
                r = (r + 1) & (kRing - 1);
                Insert(r);
            }
            // Once the input is exhausted, the window keeps sliding and the lookahead shrinks.
            // When length reaches 0 the outer loop ends.
            while (i++ < last) {
                Delete(s);
                s = (s + 1) & (kRing - 1);
                r = (r + 1) & (kRing - 1);
                if (--length) Insert(r);
            }
        } while (length > 0);
        // This flushes a partly filled last group.
        if (codeLength > 1) out.insert(out.end(), code, code + codeLength);
        return out;
    }

private:
    // Walks the tree chosen by the string's first byte, so comparisons start at byte 1, and
    // records the longest match seen. On a full 16-byte match, node p is replaced by the newer r
    // and dropped from the tree.
    void Insert(int r) {
        int cmp = 1;
        const uint8_t* key = &ring_[r];
        int p = kRing + 1 + key[0];
        right_[r] = left_[r] = kNone;
        matchLength_ = 0;
        for (;;) {
            if (cmp >= 0) {
                if (right_[p] != kNone) {
                    p = right_[p];
                } else {
                    right_[p] = r;
                    parent_[r] = p;
                    return;
                }
            } else {
                if (left_[p] != kNone) {
                    p = left_[p];
                } else {
                    left_[p] = r;
                    parent_[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < kLongest; ++i)
                if ((cmp = key[i] - ring_[p + i]) != 0) break;
            if (i > matchLength_) {
                matchPosition_ = p;
                if ((matchLength_ = i) >= kLongest) break;
            }
        }
        parent_[r] = parent_[p];
        left_[r] = left_[p];
        right_[r] = right_[p];
        parent_[left_[p]] = r;
        parent_[right_[p]] = r;
        if (right_[parent_[p]] == p)
            right_[parent_[p]] = r;
        else
            left_[parent_[p]] = r;
        parent_[p] = kNone;
    }

    // Unlinks p, doing nothing if it is in no tree. When p has two children, its in-order
    // predecessor (the rightmost node of the left subtree) takes its place.
    void Delete(int p) {
        if (parent_[p] == kNone) return;
        int q;
        if (right_[p] == kNone) {
            q = left_[p];
        } else if (left_[p] == kNone) {
            q = right_[p];
        } else {
            q = left_[p];
            if (right_[q] != kNone) {
                do {
                    q = right_[q];
                } while (right_[q] != kNone);
                right_[parent_[q]] = left_[q];
                parent_[left_[q]] = parent_[q];
                left_[q] = left_[p];
                parent_[left_[p]] = q;
            }
            right_[q] = right_[p];
            parent_[right_[p]] = q;
        }
        parent_[q] = parent_[p];
        if (right_[parent_[p]] == p)
            right_[parent_[p]] = q;
        else
            left_[parent_[p]] = q;
        parent_[p] = kNone;
    }

    // The kLongest - 1 extra bytes hold the mirror. right_ also carries the 256 root slots.
    uint8_t ring_[kRing + kLongest - 1] = {};
    int left_[kRing + 1] = {};
    int right_[kRing + 257] = {};
    int parent_[kRing + 1] = {};
    int matchPosition_ = 0;
    int matchLength_ = 0;
};

}  // namespace

std::vector<uint8_t> LzssCompress(const std::vector<uint8_t>& input) {
    // Twelve fixed bytes come first, then the input length as four little-endian bytes: 1000 bytes
    // gives E8 03 00 00.
    std::vector<uint8_t> out = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 0, 0, 0};
    const uint32_t length = uint32_t(input.size());
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(length >> (8 * i)));
    // The encoder's arrays total about 54 KB, so it is placed on the heap rather than the stack.
    auto encoder = std::make_unique<Encoder>();
    std::vector<uint8_t> stream = encoder->Run(input);
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace datagen
