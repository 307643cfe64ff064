/*
 * Tests the field readers for text laid out as label:value pairs ended by commas. The string
 * readers take the text and a position they move: each finds the colon after the position and
 * reads the value up to the next comma, so a series of calls walks a record field by field.
 * Matching file readers take the same values from a FILE. The checked readers also take a
 * FIELD_SOURCE naming the loader and its file, and write one log line for a value that is not a
 * number or lies beyond int.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/log.h"
#include "core/text_field.h"
#include "tests/test_support.h"

namespace {

enum class Reader { Int, String, Bool };

struct FieldCase {
    const char* what;
    std::string text;
    int start;
    Reader reader;
    int number;          // Int and Bool (0 or 1)
    std::string string;  // String
    int end;             // the position afterwards
};

std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

TEST(TextFieldTest, OneValueIsReadAndThePositionLeftAsTheSyntaxSays) {
    // Int and String stop on the closing comma, which the next read steps over, so "hp:120,mp:30,"
    // ends at 6 and then at 12; Bool with a value moves one past its comma, but with an empty
    // value stops on it. Started on the colon itself, the value is read from that colon, so Int
    // gives 0 and String keeps the ':'.
    const FieldCase cases[] = {
        {"first of two", "hp:120,mp:30,", 0, Reader::Int, 120, "", 6},
        {"second of two", "hp:120,mp:30,", 6, Reader::Int, 30, "", 12},
        {"trailing space", "n:12 ,", 0, Reader::Int, 12, "", 5},
        {"fraction", "n:3.5,", 0, Reader::Int, 3, "", 5},
        {"letters", "n:abc,", 0, Reader::Int, 0, "", 5},
        {"sign and label text", "  the  level\n:-7,", 0, Reader::Int, -7, "", 16},
        {"standing on the colon", "a:5,", 1, Reader::Int, 0, "", 3},
        {"empty value keeps its own comma", "a:,b:5,", 0, Reader::Int, 0, "", 2},
        {"field after the empty one", "a:,b:5,", 2, Reader::Int, 5, "", 6},
        {"no colon before the end", "abc", 0, Reader::Int, 0, "", 3},
        {"no comma before the end", "a:42", 0, Reader::Int, 42, "", 4},
        {"at the end", "a:1,", 4, Reader::Int, 0, "", 4},
        {"value cut to its buffer", "n:" + Spaces(99) + "7,", 0, Reader::Int, 0, "", 102},
        {"value that fills its buffer", "n:" + Spaces(98) + "7,", 0, Reader::Int, 7, "", 101},
        {"space kept", "name: Sword,", 0, Reader::String, 0, " Sword", 11},
        {"line ends kept", "s:a\r\nb,", 0, Reader::String, 0, "a\r\nb", 6},
        {"empty string", "name:,next:x,", 0, Reader::String, 0, "", 5},
        {"string standing on the colon", "s:ab,", 1, Reader::String, 0, ":ab", 4},
        {"string to the end", "s:abc", 0, Reader::String, 0, "abc", 5},
        {"bool true takes its comma", "b:1,c:0,", 0, Reader::Bool, 1, "", 4},
        {"bool false", "b:0,", 0, Reader::Bool, 0, "", 4},
        {"bool empty leaves the comma", "b:,c:1,", 0, Reader::Bool, 0, "", 2},
        {"bool to the end", "b:7", 0, Reader::Bool, 1, "", 3},
    };
    // The Int value buffer holds 99 characters: 98 blanks and a 7 fill it and read 7, while 99
    // blanks push the 7 out so only blanks remain and it reads 0; either way the position still
    // reaches the comma, at 101 or 102.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        int pos = c.start;
        switch (c.reader) {
        case Reader::Int: EXPECT_EQ(ParseFieldInt(c.text.c_str(), &pos), c.number); break;
        case Reader::Bool: EXPECT_EQ(ParseFieldBool(c.text.c_str(), &pos), c.number != 0); break;
        case Reader::String: {
            char out[64];
            ParseFieldString(c.text.c_str(), &pos, out, sizeof out);
            EXPECT_EQ(std::string(out), c.string);
            break;
        }
        }
        // The position is checked as well as the value, since the next read starts from it.
        EXPECT_EQ(pos, c.end);
    }
}

TEST(TextFieldTest, RecordReadsFieldAfterFieldAndEndsOnTheLastComma) {
    const char* text = "count:2,\n#1 name:hero,hp:120,\n#2 name:,hp:30,";
    int pos = 0;
    char name[16];
    EXPECT_EQ(ParseFieldInt(text, &pos), 2);
    ParseFieldString(text, &pos, name, sizeof name);
    EXPECT_STREQ(name, "hero");
    EXPECT_EQ(ParseFieldInt(text, &pos), 120);
    ParseFieldString(text, &pos, name, sizeof name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(ParseFieldInt(text, &pos), 30) << "an empty value does not swallow the next field";
    // The last value leaves the position on the record's final comma, one before the terminator.
    EXPECT_EQ(text[pos], ',');
    EXPECT_EQ(text[pos + 1], '\0');
    EXPECT_EQ(ParseFieldInt(text, &pos), 0) << "past the last value the readers stay at the end";
    EXPECT_EQ(text[pos], '\0');
}

TEST(TextFieldTest, StringIsCutToItsCapacityAndThePositionStillReachesTheComma) {
    const char* text = "s:abcdef,t:1,";
    int pos = 0;
    char out[4] = {'x', 'x', 'x', 'x'};
    ParseFieldString(text, &pos, out, sizeof out);
    EXPECT_STREQ(out, "abc");
    // out[4] holds three characters and the terminator, yet the position still moves past all of
    // "abcdef" to the comma at 8.
    EXPECT_EQ(pos, 8);
    char none[1] = {'x'};
    pos = 0;
    ParseFieldString(text, &pos, none, sizeof none);
    // A one-byte buffer gets only the terminator.
    EXPECT_EQ(none[0], '\0');
}

TEST(TextFieldTest, RectangleReadsFourIntegersInBraces) {
    struct Case {
        const char* what;
        const char* text;
        float expected[4];
        int end;
    } cases[] = {
        {"closed by a brace", "rect:{0,16,32,48},", {0, 16, 32, 48}, 16},
        {"closed by a comma", "{1, 2,3 ,4,5}", {1, 2, 3, 4}, 11},
        {"empty first number", "{,2,3,4}", {0, 2, 3, 4}, 7},
        {"empty last number", "{1,2,3,}", {1, 2, 3, 0}, 7},
        {"ends inside", "{1,2", {1, 2, 0, 0}, 4},
        {"no brace", "rect:1,2,3,4", {0, 0, 0, 0}, 12},
        {"brace among the first three", "{1,2}x,3,4}", {1, 2, 3, 4}, 10},
    };
    // The first three numbers each run to a comma, so a brace among them is just text after the
    // digits ("2}x" reads 2); the fourth stops at a brace or a comma. Without a brace all four are
    // 0 and the position goes to the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int pos = 0;
        // Filled with -1 so each case shows the reader writes all four slots, zeros included.
        float out[4] = {-1, -1, -1, -1};
        ParseFieldRect(out, c.text, &pos);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(out[i], c.expected[i]) << i;
        EXPECT_EQ(pos, c.end);
    }
}

TEST(TextFieldTest, IntegerUntilADelimiterStartsOneAfterThePosition) {
    const char* text = "x=12;y=3;";
    EXPECT_EQ(ParseFieldIntUntil(text, 1, ';'), 12);
    EXPECT_EQ(ParseFieldIntUntil(text, 6, ';'), 3);
    EXPECT_EQ(ParseFieldIntUntil(text, 3, ';'), 0) << "the first character is the delimiter";
    EXPECT_EQ(ParseFieldIntUntil(text, 1, '#'), 12) << "no delimiter: up to the end";
    EXPECT_EQ(ParseFieldIntUntil(text, 9, ';'), 0) << "at the end";
    EXPECT_EQ(ParseFieldIntUntil(text, 40, ';'), 0) << "past the end";
    // A negative position reads 0 rather than anything before the text.
    EXPECT_EQ(ParseFieldIntUntil(text, -1, ';'), 0);
}

TEST(TextFieldTest, MissingTextOrPositionReadsAsNothing) {
    int pos = 0;
    EXPECT_EQ(ParseFieldInt(nullptr, &pos), 0);
    EXPECT_EQ(ParseFieldInt("a:1,", nullptr), 0);
    int negative = -3;
    EXPECT_EQ(ParseFieldInt("a:1,", &negative), 0);
    // A negative position is refused and left as it was.
    EXPECT_EQ(negative, -3);
    char out[8] = "x";
    ParseFieldString(nullptr, &pos, out, sizeof out);
    // Even with no text, the string reader empties its buffer.
    EXPECT_STREQ(out, "");
}

TEST(TextFieldTest, FileReadersTakeEachValueWithItsCommaAndStopAtTheEnd) {
    test_support::ScopedTempDir dir;
    test_support::WriteFile("table.txt", "x:abc,n:42,e:,m:-5, b:1,s:" + std::string(40, 'q') + ",tail:9");
    FILE* file = std::fopen("table.txt", "rb");
    ASSERT_NE(file, nullptr);
    char out[16];
    // Each file read consumes its value and its comma, so the next call starts at the next field;
    // the blank before " b:1" is passed over on the way to its colon.
    ReadFieldString(file, out, sizeof out);
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(ReadFieldInt(file), 42);
    EXPECT_EQ(ReadFieldInt(file), 0) << "empty";
    EXPECT_EQ(ReadFieldInt(file), -5) << "the empty value took only its own comma";
    EXPECT_TRUE(ReadFieldBool(file));
    ReadFieldString(file, out, sizeof out);
    // out[16] keeps 15 characters and the terminator, so the 40 q's become 15.
    EXPECT_EQ(std::string(out), std::string(15, 'q')) << "cut to the capacity";
    EXPECT_EQ(ReadFieldInt(file), 9) << "the cut value was still read to its comma; the last ends at the end";
    // Past the end, each file reader gives its empty result: 0, false or an empty string.
    EXPECT_EQ(ReadFieldInt(file), 0);
    EXPECT_FALSE(ReadFieldBool(file));
    ReadFieldString(file, out, sizeof out);
    EXPECT_STREQ(out, "");
    std::fclose(file);
    EXPECT_EQ(ReadFieldInt(nullptr), 0);
}

// A value is a number as atoi takes one: blanks, a sign, then a digit; any other reads as 0 as
// before, and is said once a log, with the loader's line, where it stands and its bytes escaped.
// One with more than blanks after its digits reads as its start, as before, and is said the same way.
TEST(TextFieldTest, AValueThatIsNotANumberReadsAsBeforeAndIsSaidOnce) {
    // A value longer than 63 characters is cut in the line and ended with "...", and Japanese text
    // is kept as written.
    const struct {
        const char* what;
        std::string text;
        int number;
        std::string said;  // the reason beside the loader's line; empty for none
    } cases[] = {
        {"a number", "n:12,", 12, ""},
        {"blanks and a sign", "n: \t\n-7,", -7, ""},
        {"a plus sign", "n:+3,", 3, ""},
        {"letters after the digits", "n:12abc,", 12, "entry: '12abc' holds more than a number (read as 12)"},
        {"blanks after the digits", "n: 12 \t\n,", 12, ""},
        {"a hexadecimal number", "n:0x10,", 0, "entry: '0x10' holds more than a number (read as 0)"},
        {"an exponent", "n:1e3,", 1, "entry: '1e3' holds more than a number (read as 1)"},
        {"two numbers", "n: 5 6 ,", 5, "entry: '5 6' holds more than a number (read as 5)"},
        {"a fraction", "n:-3.5,", -3, "entry: '-3.5' holds more than a number (read as -3)"},
        {"a damaged end mark", "n:\n\x97-1,", 0, "entry: '\\x97-1' is not a number (read as 0)"},
        {"letters", "n:abc,", 0, "entry: 'abc' is not a number (read as 0)"},
        {"a sign without digits", "n: - 1,", 0, "entry: '- 1' is not a number (read as 0)"},
        {"empty", "n:,", 0, "entry: '' is not a number (read as 0)"},
        {"a control sequence", "n:\x1B[2J,", 0, "entry: '\\x1B[2J' is not a number (read as 0)"},
        {"Japanese", "n:十,", 0, "entry: '十' is not a number (read as 0)"},
        {"a long value is cut", "n:" + std::string(120, 'q') + ",", 0, "'" + std::string(63, 'q') + "...' is not"},
        {"not closed: the loader says the text ends", "n:abc", 0, ""},
    };
    test_support::ScopedTempDir dir;
    ASSERT_TRUE(LogOpen());
    const FIELD_SOURCE source = {"TABLE::Load", "dir\\table.txt"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = test_support::ReadFile("profile.txt");
        // Each case runs twice; across its four sourced reads (ParseFieldInt and ParseFieldCount,
        // twice each) one line at most appears, so a value once said is not said again, and the
        // plain ParseFieldInt never logs.
        for (int twice = 0; twice < 2; ++twice) {
            int pos = 0;
            EXPECT_EQ(ParseFieldInt(c.text.c_str(), &pos, &source, "entry"), c.number);
            pos = 0;
            EXPECT_EQ(ParseFieldInt(c.text.c_str(), &pos), c.number) << "without a source, as before";
            pos = 0;
            EXPECT_EQ(ParseFieldCount(c.text.c_str(), &pos, &source, "entry"), c.number) << "a count, the same line";
        }
        const std::string added = test_support::ReadFile("profile.txt").substr(before.size());
        if (!c.said.empty()) {
            // The line opens with the loader and its file, joined by " -> ".
            EXPECT_EQ(added.find("TABLE::Load -> dir\\table.txt: "), 0u) << added;
            EXPECT_NE(added.find(c.said), std::string::npos) << added;
            EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << "once: " << added;
        } else {
            EXPECT_EQ(added, "");
        }
    }
    LogClose();
}

// A number beyond int reads as the nearest int, as atoi never did, and is said once beside the
// loader's line; a count keeps the file's own in 64 bits, for the loader to give it as written.
TEST(TextFieldTest, ANumberBeyondIntReadsAsTheNearestIntAndIsSaidOnce) {
    // '+4294967297x' is called out of range rather than holding more than a number, so range is
    // reported first; a count past 64 bits keeps LLONG_MAX or LLONG_MIN.
    const struct {
        const char* value;
        int number;
        long long count;
        std::string said;  // beside the loader's line; empty for none
    } cases[] = {
        {"2147483647", INT_MAX, 2147483647LL, ""},
        {"-2147483648", INT_MIN, -2147483648LL, ""},
        {"2147483648", INT_MAX, 2147483648LL, "entry: '2147483648' is out of range (read as 2147483647)"},
        {"4294967296", INT_MAX, 4294967296LL, "entry: '4294967296' is out of range (read as 2147483647)"},
        {" 99999999999 ", INT_MAX, 99999999999LL, "entry: '99999999999' is out of range (read as 2147483647)"},
        {"-2147483649", INT_MIN, -2147483649LL, "entry: '-2147483649' is out of range (read as -2147483648)"},
        {"+4294967297x", INT_MAX, 4294967297LL, "entry: '+4294967297x' is out of range (read as 2147483647)"},
        {"9223372036854775807", INT_MAX, LLONG_MAX, "is out of range (read as 2147483647)"},
        {"-9223372036854775808", INT_MIN, LLONG_MIN, "is out of range (read as -2147483648)"},
        {"123456789012345678901234567890", INT_MAX, LLONG_MAX, "is out of range (read as 2147483647)"},
        {"-123456789012345678901234567890", INT_MIN, LLONG_MIN, "is out of range (read as -2147483648)"},
    };
    test_support::ScopedTempDir dir;
    ASSERT_TRUE(LogOpen());
    const FIELD_SOURCE source = {"TABLE::Load", "table.txt"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text = std::string("n:") + c.value + ",";
        const std::string before = test_support::ReadFile("profile.txt");
        int pos = 0;
        EXPECT_EQ(ParseFieldCount(text.c_str(), &pos, &source, "entry"), c.count);
        // A count never logs, even when it will not fit an int.
        EXPECT_EQ(test_support::ReadFile("profile.txt"), before) << "a count's size is the loader's to say";
        FIELD_READER reader(text.c_str());
        // FIELD_READER over the same text yields the same 64-bit count.
        EXPECT_EQ(reader.Count(), c.count);
        pos = 0;
        // Any of these values, however large, reads as true.
        EXPECT_TRUE(ParseFieldBool(text.c_str(), &pos));
        // The text is written twice so that the bool read after ReadFieldInt finds a second copy.
        test_support::WriteFile("values.txt", text + text);
        FILE* file = std::fopen("values.txt", "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadFieldInt(file, &source, "entry"), c.number);
        EXPECT_TRUE(ReadFieldBool(file));
        std::fclose(file);
        for (int twice = 0; twice < 2; ++twice) {
            pos = 0;
            // These reads follow ReadFieldInt with the same source and entry, and the check below
            // still allows one line in all, so the file and string readers share what has been
            // said.
            EXPECT_EQ(ParseFieldInt(text.c_str(), &pos, &source, "entry"), c.number);
        }
        float rect[4] = {};
        pos = 0;
        ParseFieldRect(rect, ("{0,0,0," + std::string(c.value) + "}").c_str(), &pos);
        // The rectangle's fourth number is clamped to the same int, and with no source it adds no
        // line.
        EXPECT_FLOAT_EQ(rect[3], static_cast<float>(c.number));
        const std::string added = test_support::ReadFile("profile.txt").substr(before.size());
        if (c.said.empty()) {
            EXPECT_EQ(added, "");
        } else {
            EXPECT_EQ(added.find("TABLE::Load -> table.txt: "), 0u) << added;
            EXPECT_NE(added.find(c.said), std::string::npos) << added;
            EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << "once: " << added;
        }
    }
    LogClose();
}
