#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

std::string Escaped(const std::string& bytes, bool keepLayout) {
    char out[256];
    const std::size_t length = win32_EscapeText(bytes.data(), bytes.size(), out, sizeof out, keepLayout);
    EXPECT_EQ(length, std::string(out).size()) << "the whole text fits";
    return out;
}

}  // namespace

// What a viewer would hide or turn round is written byte by byte as \xNN, in a quote and in a
// whole line alike; the characters beside them, and the game's Japanese, stay as they are.
TEST(EscapeText, InvisibleAndDirectionCharactersAreWrittenAsBytesTheirNeighboursStay) {
    const struct {
        const char* what;
        std::string bytes;
        std::string escaped;
    } cases[] = {
        {"U+061C Arabic letter mark", "a\xD8\x9C" "b", "a\\xD8\\x9Cb"},
        {"U+180E Mongolian vowel separator", "\xE1\xA0\x8E", "\\xE1\\xA0\\x8E"},
        {"U+200B zero-width space", "\xE2\x80\x8B", "\\xE2\\x80\\x8B"},
        {"U+200F right-to-left mark", "\xE2\x80\x8F", "\\xE2\\x80\\x8F"},
        {"U+2028 line separator", "one\xE2\x80\xA8two", "one\\xE2\\x80\\xA8two"},
        {"U+2029 paragraph separator", "\xE2\x80\xA9", "\\xE2\\x80\\xA9"},
        {"U+202E right-to-left override", "x\\\xE2\x80\xAEtxt.exe", "x\\\\xE2\\x80\\xAEtxt.exe"},
        {"U+2060 word joiner", "\xE2\x81\xA0", "\\xE2\\x81\\xA0"},
        {"U+2066 left-to-right isolate", "\xE2\x81\xA6", "\\xE2\\x81\\xA6"},
        {"U+2069 pop directional isolate", "\xE2\x81\xA9", "\\xE2\\x81\\xA9"},
        {"U+FEFF zero-width no-break space", "\xEF\xBB\xBF" "x", "\\xEF\\xBB\\xBFx"},
        {"U+061B Arabic semicolon", "\xD8\x9B", "\xD8\x9B"},
        {"U+200A hair space", "\xE2\x80\x8A", "\xE2\x80\x8A"},
        {"U+2010 hyphen", "\xE2\x80\x90", "\xE2\x80\x90"},
        {"U+2027 hyphenation point", "\xE2\x80\xA7", "\xE2\x80\xA7"},
        {"U+202F narrow no-break space", "\xE2\x80\xAF", "\xE2\x80\xAF"},
        {"U+205F medium mathematical space", "\xE2\x81\x9F", "\xE2\x81\x9F"},
        {"U+2070 superscript zero", "\xE2\x81\xB0", "\xE2\x81\xB0"},
        {"U+FEFE", "\xEF\xBB\xBE", "\xEF\xBB\xBE"},
        {"Japanese", "匹斬り、初期メモリ", "匹斬り、初期メモリ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escaped(c.bytes, false), c.escaped);
        EXPECT_EQ(Escaped(c.bytes, true), c.escaped) << "a whole line keeps only its tabs and line feeds";
        EXPECT_EQ(Escaped(c.escaped, false), c.escaped) << "escaping again changes nothing";
    }
}
