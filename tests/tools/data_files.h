// Reading the laid-out data set from the tests: game names ("image\title3.bmp") mapped to the
// build's data folder, whole-file reads and little-endian fields.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace data_test {

inline std::filesystem::path GamePath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return std::filesystem::path(VARNELD_GAME_DIR) / name;
}

inline std::vector<uint8_t> ReadBytes(const std::string& name) {
    std::ifstream in(GamePath(name), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& name) {
    const std::vector<uint8_t> bytes = ReadBytes(name);
    return std::string(bytes.begin(), bytes.end());
}

inline uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline float F32(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t v = U32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// The text-field syntax of the tables: the value after the next ':' up to the next ','.
inline std::string NextField(const std::string& text, size_t& pos) {
    const size_t colon = text.find(':', pos);
    if (colon == std::string::npos) return pos = text.size(), std::string();
    const size_t comma = text.find(',', colon + 1);
    pos = comma == std::string::npos ? text.size() : comma;
    return text.substr(colon + 1, pos - colon - 1);
}

// The command lines of a stage script: name and the values between the parentheses.
struct Statement {
    std::string command;
    std::vector<std::string> args;
};
inline std::vector<Statement> ReadScript(const std::string& text) {
    std::vector<Statement> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        Statement s{line.substr(0, open), {}};
        std::string inner = line.substr(open + 1, close - open - 1);
        size_t at = 0;
        while (!inner.empty()) {
            const size_t comma = inner.find(',', at);
            s.args.push_back(inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace data_test
