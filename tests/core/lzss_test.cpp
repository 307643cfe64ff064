/*
 * Checks the LZSS codec against hand-built streams, exact encoder output, damaged headers and
 * round trips through memory and files. Header and Concat assemble compressed files byte by byte,
 * Expand and Compress wrap the memory API and free the new[] buffers it hands back, and
 * RandomBytes and MixedBytes make seeded inputs so every run sees the same bytes. LzssTest gives
 * each test a fresh temporary folder and reset platform state, and its LogText closes the log
 * before reading profile.txt, where the decoder and compressor report their errors.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/lzss.h"
#include "platform/testing/testing.h"
#include "tests/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Builds the 16-byte header: 12 fixed bytes, then the decoded length in little-endian order, so
// Header(0x0102) ends 02 01 00 00.
Bytes Header(std::uint32_t length) {
    Bytes h = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 0, 0, 0};
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<unsigned char>(length >> (8 * i)));
    return h;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A null buffer stands for no output, so a failed decode compares equal to an empty string.
std::string AsString(const char* data, unsigned int n) { return data ? std::string(data, n) : std::string(); }

// Decodes a whole compressed file held in memory; "" when nothing came back.
std::string Expand(const Bytes& file, unsigned int* length = nullptr) {
    char* buffer = nullptr;
    unsigned int n = LzssDecompressMemory(file.data(), static_cast<unsigned int>(file.size()), &buffer);
    // The count is passed back even when the decoder returned no buffer, so callers can check the
    // reported length apart from the bytes.
    if (length) *length = n;
    std::string out = AsString(buffer, n);
    delete[] buffer;
    return out;
}

Bytes Compress(const std::string& data) {
    char* out = nullptr;
    unsigned int size = 0;
    // A failure marks the calling test as failed instead of being returned.
    EXPECT_TRUE(LzssCompressMemory(data.data(), static_cast<unsigned int>(data.size()), &out, &size));
    Bytes bytes(out, out + size);
    delete[] out;
    return bytes;
}

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Text, runs, random stretches and repeats of earlier parts, as image and table files mix them.
std::string MixedBytes(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s;
    const std::string words[] = {"#1 name:hero,", "hp:120,", "  \r\n", "xof 0302txt 0032", "Frame {"};
    while (s.size() < n) {
        switch (rng() % 4) {
        case 0: s += words[rng() % 5]; break;
        case 1: s += std::string(rng() % 300, static_cast<char>(rng() & 0xFF)); break;
        case 2: s += RandomBytes(rng() % 200, static_cast<unsigned>(rng())); break;
        default:
            // Repeats need more than 20 bytes behind them; from stays at least 10 short of the end
            // and the copy is cut to what remains, so substr never reads past s.
            if (s.size() > 20) {
                std::size_t from = rng() % (s.size() - 10);
                s += s.substr(from, std::min<std::size_t>(rng() % 40, s.size() - from));
            }
        }
    }
    // The last piece may overshoot n; resize trims it so the length is exact.
    s.resize(n);
    return s;
}

class LzssTest : public ::testing::Test {
protected:
    void SetUp() override { testctl::Reset(); }
    void TearDown() override {
        LogClose();
        testctl::Reset();
    }
    // Closing first ends the log so the file read back is complete; TearDown's later close then
    // finds nothing open.
    static std::string LogText() {
        LogClose();
        return test_support::ReadFile("profile.txt");
    }
    test_support::ScopedTempDir dir_;
};

}  // namespace

TEST(LzssNameTest, OnlyNamesEndingInLowerCaseEncAreCompressed) {
    struct Case {
        const char* name;
        bool compressed;
    } cases[] = {
        {"image\\Font.dds_enc", true}, {"image\\Font.dds_ENC", false}, {"enc", true}, {"en", false},
        {"", false},                   {"image\\Font.dds", false},     {"x.Enc", false},
    };
    // Only a lower-case enc at the very end counts: the bare name "enc" does, "en", upper or mixed
    // case, an empty name and a null pointer do not.
    for (const Case& c : cases) EXPECT_EQ(IsCompressedName(c.name), c.compressed) << c.name;
    EXPECT_FALSE(IsCompressedName(nullptr));
}

// Each flag byte's bits, lowest first, mark the next eight items: 1 is a literal byte, 0 a
// two-byte reference whose first byte and the second's high nibble give a ring position and whose
// low nibble plus 3 gives the length. For E6 F7 that is 0xFE6 = 4070 and 7 + 3 = 10. Literals are
// placed from 4080, so a reference there reads back bytes just written, and the header's length,
// not the stream's end, decides how many bytes come out.
TEST_F(LzssTest, HandBuiltStreamsExpandAsTheFormatSays) {
    struct Case {
        const char* what;
        std::uint32_t length;
        Bytes stream;
        std::string expected;
    } cases[] = {
        {"a reference to 4070 of length 10 gives ten spaces", 10, {0x00, 0xE6, 0xF7}, std::string(10, ' ')},
        {"a length of 5 keeps the first 5 of 8 bytes", 5, {0xFF, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}, "ABCDE"},
        {"F0 FF is position 4080, length 18, overlapping its own output", 21,
         {0x07, 'A', 'B', 'C', 0xF0, 0xFF}, "ABC" + std::string("ABCABCABCABCABCABC")},
        {"a second block after eight items", 10, {0xFF, '1', '2', '3', '4', '5', '6', '7', '8', 0x03, '9', '0'},
         "1234567890"},
        {"a truncated stream leaves the tail zero", 10, {0xFF, 'A', 'B'}, std::string("AB\0\0\0\0\0\0\0\0", 10)},
        {"a stream cut inside a reference stops there", 4, {0x01, 'A', 0xF0}, std::string("A\0\0\0", 4)},
        {"a reference wraps around the ring; unwritten ring bytes are zero", 4, {0x00, 0xFE, 0xF1},
         std::string("\0\0  ", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned int length = 0;
        EXPECT_EQ(Expand(Concat(Header(c.length), c.stream), &length), c.expected);
        // A stream that ends early still reports the header's length, with the missing tail left
        // zero.
        EXPECT_EQ(length, c.length);
    }
}

// A header too short, a length more than the stream could yield, or a length over the cap fails
// with 0, leaves the caller's pointer as it was, and writes a LzssError line naming the file with
// its reason.
TEST_F(LzssTest, DamagedHeadersFailCleanlyWithALogLine) {
    struct Case {
        const char* what;
        Bytes file;
        const char* logged;
    } cases[] = {
        {"short header", Bytes{0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 0}, "the header is short"},
        {"nothing at all", Bytes{}, "the header is short"},
        {"more than the stream can give", Concat(Header(1000), {0xFF, 'a', 'b'}), "cannot come from 3 stream bytes"},
        {"no stream for a length", Header(1), "cannot come from 0 stream bytes"},
        {"over the cap", Concat(Header(0x20000000u), Bytes(64, 0)), "over the limit"},
        {"a 4 GB length", Concat(Header(0xFFFFFFFFu), Bytes(64, 0)), "over the limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::WriteFile("bad.dds_enc", std::string(c.file.begin(), c.file.end()));
        ASSERT_TRUE(LogOpen());
        // The sentinel shows whether the pointer was written: a failure must leave it pointing
        // here.
        char sentinel = 0;
        char* buffer = &sentinel;
        EXPECT_EQ(LzssDecompressFile("bad.dds_enc", 0, &buffer), 0u);
        EXPECT_EQ(buffer, &sentinel) << "the buffer is not touched";
        if (!c.file.empty()) {
            EXPECT_EQ(LzssDecompressMemory(c.file.data(), static_cast<unsigned int>(c.file.size()), &buffer), 0u);
            EXPECT_EQ(buffer, &sentinel);
        }
        std::string log = LogText();
        EXPECT_NE(log.find("LzssError -> bad.dds_enc"), std::string::npos);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST_F(LzssTest, MissingFileReturnsZeroAndLeavesTheBuffer) {
    char sentinel = 0;
    char* buffer = &sentinel;
    EXPECT_EQ(LzssDecompressFile("image\\missing.dds_enc", 0, &buffer), 0u);
    EXPECT_EQ(buffer, &sentinel);
}

// Compressing nothing writes only the header with length 0; decoding it returns 0 but, unlike a
// failure, sets the pointer to null.
TEST_F(LzssTest, EmptySourceGivesASixteenByteFileOfLengthZero) {
    test_support::WriteFile("empty.bin", "");
    ASSERT_TRUE(LzssCompressFile("empty.bin", "empty.bin_enc"));
    Bytes expected = Header(0);
    EXPECT_EQ(test_support::ReadFile("empty.bin_enc"), std::string(expected.begin(), expected.end()));
    char sentinel = 0;
    char* buffer = &sentinel;
    EXPECT_EQ(LzssDecompressFile("empty.bin_enc", 0, &buffer), 0u);
    EXPECT_EQ(buffer, nullptr) << "nothing to free";
}

// Pins the encoder's exact stream. For "    x", flag 0x02 marks a reference then a literal; EF F1
// is position 0xFEF = 4079 with length 1 + 3 = 4, one space from the ring's fill repeated as the
// copy reads bytes it has just written.
TEST_F(LzssTest, EncoderOutputIsByteExact) {
    struct Case {
        std::string input;
        Bytes stream;
    } cases[] = {
        {"ABC", {0x07, 'A', 'B', 'C'}},
        // The repeat is a reference to the first copy at 4080, 9 bytes long.
        {"ABCABCABCABC", {0x07, 'A', 'B', 'C', 0xF0, 0xF6}},
        // Spaces match the ring's initial fill.
        {"    x", {0x02, 0xEF, 0xF1, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        Bytes expected = Concat(Header(static_cast<std::uint32_t>(c.input.size())), c.stream);
        EXPECT_EQ(Compress(c.input), expected);
        EXPECT_EQ(Expand(expected), c.input);
    }
}

// maxRatio bounds only the stream after the header. Random data finds no matches and each eight
// literals cost a flag byte, so 100000 random bytes take about 112500, under 1.2 times; one byte
// takes a flag and a literal, 2 bytes against a bound of 5.
TEST_F(LzssTest, CompressionRoundTripsByteForByte) {
    struct Case {
        const char* what;
        std::string data;
        double maxRatio;  // compressed size over input size
    } cases[] = {
        {"one byte", "z", 5.0},
        {"sixteen bytes", "0123456789abcdef", 2.0},
        {"seventeen bytes", "0123456789abcdefg", 2.0},
        {"random", RandomBytes(100000, 1), 1.2},
        {"zeros", std::string(70000, '\0'), 0.2},
        {"spaces", std::string(5000, ' '), 0.2},
        {"repeated phrase", [] {
             std::string s;
             while (s.size() < 50000) s += "hp:120,mp:30,\r\n";
             return s;
         }(), 0.2},
        {"mixed, large", MixedBytes(3u << 20, 7), 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes packed = Compress(c.data);
        double packedSize = static_cast<double>(packed.size() - LZSS_HEADER_SIZE);
        EXPECT_LE(packedSize, c.maxRatio * static_cast<double>(c.data.size()));
        unsigned int length = 0;
        std::string back = Expand(packed, &length);
        EXPECT_EQ(length, c.data.size());
        // Compared with == so a mismatch does not print megabytes of data.
        EXPECT_TRUE(back == c.data) << "the decoded bytes differ";
    }
}

// The source is written as image/font.dds but named Image\\Font.dds, so the open maps backslashes
// to slashes and finds the file despite letter case; the output keeps the case it was given and is
// read back as image/Font.dds_enc.
TEST_F(LzssTest, FileRoundTripGoesThroughTheWindowsNames) {
    std::string data = MixedBytes(200000, 3);
    test_support::WriteFile("image/font.dds", data);
    ASSERT_TRUE(LzssCompressFile("Image\\Font.dds", "image\\Font.dds_enc"));
    Bytes packed = Compress(data);
    EXPECT_EQ(test_support::ReadFile("image/Font.dds_enc"), std::string(packed.begin(), packed.end()))
        << "file and memory forms agree";
    char* buffer = nullptr;
    unsigned int length = LzssDecompressFile("image\\Font.dds_enc", 0, &buffer);
    ASSERT_EQ(length, data.size());
    EXPECT_TRUE(AsString(buffer, length) == data);
    delete[] buffer;
}

// A missing source leaves no output file, a destination in a folder that does not exist fails its
// open, and a null source is refused; both open failures are logged with the system's reason.
TEST_F(LzssTest, CompressorReportsAMissingSourceOrAnUnwritableDestination) {
    test_support::WriteFile("there.bin", "abc");
    ASSERT_TRUE(LogOpen());
    EXPECT_FALSE(LzssCompressFile("missing.bin", "out.bin_enc"));
    EXPECT_FALSE(std::filesystem::exists("out.bin_enc"));
    EXPECT_FALSE(LzssCompressFile("there.bin", "no_folder\\out.bin_enc"));
    EXPECT_FALSE(LzssCompressFile(nullptr, "out.bin_enc"));
    std::string log = LogText();
    EXPECT_NE(log.find("OpenError -> missing.bin: cannot be opened (No such file or directory)\n"), std::string::npos);
    EXPECT_NE(log.find("OpenError -> no_folder\\out.bin_enc: cannot be opened (No such file or directory)\n"),
              std::string::npos);
}

// Neither compressing nor decoding a 5000-byte file may print to standard output.
TEST_F(LzssTest, NothingIsPrintedOnStandardOutput) {
    std::string data = MixedBytes(5000, 11);
    test_support::WriteFile("a.bin", data);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LzssCompressFile("a.bin", "a.bin_enc"));
    char* buffer = nullptr;
    unsigned int length = LzssDecompressFile("a.bin_enc", 0, &buffer);
    delete[] buffer;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(length, data.size());
}
