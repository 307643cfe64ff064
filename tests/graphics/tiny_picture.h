// A 2 x 2 grey 24-bit BMP for the tests that need some picture file to load.
#pragma once

#include <string>

namespace graphics_test {

inline std::string TinyBmp() {
    auto le32 = [](unsigned v) {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string info = le32(40) + le32(2) + le32(2) + std::string("\x01\x00\x18\x00", 4) + le32(0) + le32(16) +
                       le32(2835) + le32(2835) + le32(0) + le32(0);
    std::string row = std::string(6, '\x80') + std::string(2, '\0');
    return "BM" + le32(70) + le32(0) + le32(54) + info + row + row;
}

}  // namespace graphics_test
