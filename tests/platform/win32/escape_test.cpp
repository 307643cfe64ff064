/*
 * Tests win32_EscapeText through a helper that escapes into a fixed buffer and returns the result
 * as a string. A table pairs input bytes with the text expected back. Each pair is escaped with
 * keepLayout off and on, and the expected text is then escaped again to show a second pass changes
 * nothing. The rows expected as \xNN sequences sit beside near neighbours and Japanese text
 * expected unchanged, so a test fails whenever a range is drawn too wide or too narrow.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"

namespace {

// The result is read as a C string, so it ends at the first NUL. The check compares that length
// with the count win32_EscapeText returns, and they match only when the written text is terminated
// and holds no earlier NUL.
std::string Escaped(const std::string& bytes, bool keepLayout) {
    // 256 bytes is ample for every row: the longest input is a four-byte character, which grows to
    // 16 bytes as four \xNN groups.
    char out[256];
    const std::size_t length = win32_EscapeText(bytes.data(), bytes.size(), out, sizeof out, keepLayout);
    EXPECT_EQ(length, std::string(out).size()) << "the whole text fits";
    return out;
}

}  // namespace

// What a viewer would hide or turn round, every format character among it, is written byte by
// byte as \xNN, in a quote and in a whole line alike; the characters beside them, and the game's
// Japanese, stay as they are.
TEST(EscapeText, InvisibleAndDirectionCharactersAreWrittenAsBytesTheirNeighboursStay) {
    // Where escaped equals bytes, the row must pass through untouched. In the U+202E row the
    // input's literal backslash stays single in the output, so a backslash already in the text is
    // not doubled: x, backslash, then \xE2\x80\xAE.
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
        {"U+00AD soft hyphen", "a\xC2\xAD" "b", "a\\xC2\\xADb"},
        {"U+0600 Arabic number sign", "\xD8\x80", "\\xD8\\x80"},
        {"U+0605 Arabic number mark above", "\xD8\x85", "\\xD8\\x85"},
        {"U+06DD Arabic end of ayah", "\xDB\x9D", "\\xDB\\x9D"},
        {"U+070F Syriac abbreviation mark", "\xDC\x8F", "\\xDC\\x8F"},
        {"U+0891 Arabic piastre mark above", "\xE0\xA2\x91", "\\xE0\\xA2\\x91"},
        {"U+08E2 Arabic disputed end of ayah", "\xE0\xA3\xA2", "\\xE0\\xA3\\xA2"},
        {"U+FFF9 interlinear annotation anchor", "\xEF\xBF\xB9", "\\xEF\\xBF\\xB9"},
        {"U+FFFB interlinear annotation terminator", "\xEF\xBF\xBB", "\\xEF\\xBF\\xBB"},
        {"U+110BD Kaithi number sign", "\xF0\x91\x82\xBD", "\\xF0\\x91\\x82\\xBD"},
        {"U+110CD Kaithi number sign above", "\xF0\x91\x83\x8D", "\\xF0\\x91\\x83\\x8D"},
        {"U+13430 Egyptian hieroglyph vertical joiner", "\xF0\x93\x90\xB0", "\\xF0\\x93\\x90\\xB0"},
        {"U+1343F Egyptian hieroglyph end walled enclosure, of Unicode 15", "\xF0\x93\x90\xBF",
         "\\xF0\\x93\\x90\\xBF"},
        {"U+1BCA0 shorthand format letter overlap", "\xF0\x9B\xB2\xA0", "\\xF0\\x9B\\xB2\\xA0"},
        {"U+1D173 musical symbol begin beam", "\xF0\x9D\x85\xB3", "\\xF0\\x9D\\x85\\xB3"},
        {"U+1D17A musical symbol end phrase", "\xF0\x9D\x85\xBA", "\\xF0\\x9D\\x85\\xBA"},
        {"U+E0001 language tag", "\xF3\xA0\x80\x81", "\\xF3\\xA0\\x80\\x81"},
        {"U+E0020 tag space", "\xF3\xA0\x80\xA0", "\\xF3\\xA0\\x80\\xA0"},
        {"U+E007F cancel tag", "\xF3\xA0\x81\xBF", "\\xF3\\xA0\\x81\\xBF"},
        {"U+061B Arabic semicolon", "\xD8\x9B", "\xD8\x9B"},
        {"U+200A hair space", "\xE2\x80\x8A", "\xE2\x80\x8A"},
        {"U+2010 hyphen", "\xE2\x80\x90", "\xE2\x80\x90"},
        {"U+2027 hyphenation point", "\xE2\x80\xA7", "\xE2\x80\xA7"},
        {"U+202F narrow no-break space", "\xE2\x80\xAF", "\xE2\x80\xAF"},
        {"U+205F medium mathematical space", "\xE2\x81\x9F", "\xE2\x81\x9F"},
        {"U+2070 superscript zero", "\xE2\x81\xB0", "\xE2\x81\xB0"},
        {"U+FEFE", "\xEF\xBB\xBE", "\xEF\xBB\xBE"},
        {"U+00AC not sign", "\xC2\xAC", "\xC2\xAC"},
        {"U+0606 Arabic-Indic cube root", "\xD8\x86", "\xD8\x86"},
        {"U+FFFC object replacement character", "\xEF\xBF\xBC", "\xEF\xBF\xBC"},
        {"U+13440 Egyptian hieroglyph mirror horizontally", "\xF0\x93\x91\x80", "\xF0\x93\x91\x80"},
        {"U+1D172 musical symbol combining flag-5", "\xF0\x9D\x85\xB2", "\xF0\x9D\x85\xB2"},
        {"U+1D17B musical symbol combining accent", "\xF0\x9D\x85\xBB", "\xF0\x9D\x85\xBB"},
        {"Japanese", "匹斬り、初期メモリ", "匹斬り、初期メモリ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Escaped(c.bytes, false), c.escaped);
        // No input here holds a tab or line feed, so keepLayout can't change these results. U+2028
        // is still escaped with it on.
        EXPECT_EQ(Escaped(c.bytes, true), c.escaped) << "a whole line keeps only its tabs and line feeds";
        // Each expected text is plain ASCII escapes or characters that are kept, so a second pass
        // must return it unchanged. Because backslashes aren't doubled, escaping stays stable when
        // repeated.
        EXPECT_EQ(Escaped(c.escaped, false), c.escaped) << "escaping again changes nothing";
    }
}
