// Small 24-bit BMPs for the tests that need some picture file to load.
#pragma once

#include <string>

namespace graphics_test {

inline std::string Le32(unsigned v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// 2 x 2, grey 0x80.
inline std::string TinyBmp() {
    std::string info = Le32(40) + Le32(2) + Le32(2) + std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(16) +
                       Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    std::string row = std::string(6, '\x80') + std::string(2, '\0');
    return "BM" + Le32(70) + Le32(0) + Le32(54) + info + row + row;
}

// 256 x 2, grey rising from 0 at the left to 255 at the right: a ramp looked up by u.
inline std::string GreyRampBmp() {
    std::string row;
    for (int x = 0; x < 256; ++x) row += std::string(3, static_cast<char>(x));
    const unsigned bytes = static_cast<unsigned>(2 * row.size());
    std::string info = Le32(40) + Le32(256) + Le32(2) + std::string("\x01\x00\x18\x00", 4) + Le32(0) + Le32(bytes) +
                       Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return "BM" + Le32(54 + bytes) + Le32(0) + Le32(54) + info + row + row;
}

}  // namespace graphics_test
