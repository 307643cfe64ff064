// What the table tests share: texts in both line-end styles, read from a file or from memory,
// and the log they write to.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/log.h"
#include "tests/test_support.h"

namespace table_test {

enum class LineEnd { Lf, CrLf };
enum class Source { File, Memory };

struct ReadPath {
    const char* what;
    LineEnd lineEnd;
    Source source;
};

inline const ReadPath kReadPaths[] = {
    {"LF file", LineEnd::Lf, Source::File},
    {"CR LF file", LineEnd::CrLf, Source::File},
    {"LF in memory", LineEnd::Lf, Source::Memory},
    {"CR LF in memory", LineEnd::CrLf, Source::Memory},
};

inline std::string WithLineEnds(const std::string& lf, LineEnd lineEnd) {
    if (lineEnd == LineEnd::Lf) return lf;
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each test runs in a fresh folder with the log open, so its lines can be read back.
class TableTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(LogOpen()); }
    void TearDown() override { LogClose(); }

    std::string Log() const { return test_support::ReadFile(dir_.path() / "profile.txt"); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    test_support::ScopedTempDir dir_;
};

}  // namespace table_test
