/*
 * Checks how STAGE_SCRIPT reads its text one statement at a time. ReadStatement takes the next
 * statement ending in ';' and matches its word against g_scriptCommands. When it sets
 * m_bCommandReady, the command index is in m_nCommand, integer values are in m_nArgs and string
 * values are in m_szArgs. Directives starting with '#' (#if, #elseif, #else, #endif) choose which
 * statements are read, testing flags set through SetScriptFlag. Refused statements are skipped and
 * logged with their line number; unknown commands also raise a message box captioned with the
 * command word. A table of texts covers the reader's edge cases, and further tests cover
 * conditions, IsScriptDataPath and CompactScriptText.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/stage_script.h"
#include "platform/testing/testing.h"
#include "tests/game/stage/stage_test_support.h"

namespace stage_test {
namespace {

// The commands a text parses to, written back as "Name(v,v,...)", in the order they would run.
std::vector<std::string> Parse(STAGE_SCRIPT* script, const std::string& text) {
    // Each ready command is written back with its values in argument order; directives and refused
    // statements add nothing.
    LoadText(script, text);
    std::vector<std::string> out;
    int guard = 0;
    // ReadStatement returns false at the end of the text. The guard stops the loop after 999
    // statements in any case.
    while (script->ReadStatement() && ++guard < 1000) {
        if (!script->m_bCommandReady) continue;
        const SCRIPT_COMMAND& command = g_scriptCommands[script->m_nCommand];
        std::string s = std::string(command.m_szName) + "(";
        int strings = 0;
        for (int i = 0; i < command.m_nArgs; ++i) {
            if (i) s += ",";
            // String values fill m_szArgs in their own order, while integers sit at their
            // argument's position in m_nArgs. In AddCell(3,1,0,2,room) the name is m_szArgs[0]
            // although it is the fifth argument.
            if (command.m_nKinds[i] == SCRIPT_ARG_STRING)
                s += script->m_szArgs[strings++];
            else
                s += std::to_string(script->m_nArgs[i]);
        }
        out.push_back(s + ")");
    }
    return out;
}

// One reader case: a label for the trace, the text, the commands it must yield, the boxes it must
// show and the log line it must leave.
struct ParseCase {
    const char* what;
    const char* text;
    std::vector<std::string> commands;
    std::vector<std::string> boxes;  // captions of the unknown-command boxes
    const char* logged;              // a log line the case leaves, or null for none
};

// The text of every unknown-command box; the cases compare each box's text with it and then check
// only the captions.
const char kUnknown[] = "該当する関数がありません。\nテキストファイルを見直してください";

// Control bytes in captions and log lines appear as \x followed by two hex digits, so a tab shows
// as \x09 and the line feed inside a comment line as \x0A. After each ';' one character is passed
// over before the next word, so a second statement on the same line loses its first letter. Value
// counts must match exactly, except that the last value runs to ')', which swallows any extra
// values. A number is read up to the end of its leading whole number. A flag number of up to
// fifteen digits is read.
const ParseCase kCases[] = {
    {"every command",
     "Init();\nAddCell(3,1,0,2,room);\nAddCellDecCreate(1,-2,3,4,x\\stage\\a);\n"
     "AddBumpWave(0,9600,-110,9600,8640,x\\water.x);\nSetPos(0,500,0);\nAddObject(5,1,2,3,4,5);\n",
     {"Init()", "AddCell(3,1,0,2,room)", "AddCellDecCreate(1,-2,3,4,x\\stage\\a)",
      "AddBumpWave(0,9600,-110,9600,8640,x\\water.x)", "SetPos(0,500,0)", "AddObject(5,1,2,3,4,5)"},
     {},
     nullptr},
    {"quotes are dropped", "AddCell(0,0,0,0,\"x\\stage\\a\");\n", {"AddCell(0,0,0,0,x\\stage\\a)"}, {}, nullptr},
    {"blank lines between statements", "\n\nSetPos(1,2,3);\n\n\nSetPos(4,5,6);\n", {"SetPos(1,2,3)", "SetPos(4,5,6)"},
     {}, nullptr},
    {"a leading blank in a value", "SetPos( 1, 2, 3);\n", {"SetPos(1,2,3)"}, {}, nullptr},
    {"no line feed after the last statement", "SetPos(1,2,3);", {"SetPos(1,2,3)"}, {}, nullptr},
    {"a blank before the statement", " SetPos(1,2,3);\nInit();\n", {"Init()"}, {" SetPos"}, "unknown command"},
    {"a tab before the statement", "\tSetPos(1,2,3);\n", {}, {"\\x09SetPos"}, "unknown command"},
    {"two statements on one line", "SetPos(1,2,3);SetPos(4,5,6);\n", {"SetPos(1,2,3)"}, {"etPos"}, "unknown command"},
    {"a drive letter makes the line unreadable", "AddCell(0,0,0,0,C:\\stage\\a);\nInit();\n", {"Init()"}, {""},
     "unknown command \"\""},
    {"an unknown command", "Spawn(1);\nInit();\n", {"Init()"}, {"Spawn"}, "unknown command \"Spawn\""},
    {"names are case-sensitive", "setpos(1,2,3);\n", {}, {"setpos"}, "unknown command"},
    // There are no comments: a comment line runs into the statement after it.
    {"a comment line", "// the start\nSetPos(1,2,3);\nInit();\n", {"Init()"}, {"/ the start\\x0ASetPos"},
     "unknown command"},
    // The script's bytes are quoted escaped, in the log and in the box: no terminal acts on them.
    {"a control sequence before the statement", "\x1B[2J\x1B[31mSpawn(1);\nInit();\n", {"Init()"},
     {"\\x1B[2J\\x1B[31mSpawn"}, "line 1: unknown command \"\\x1B[2J\\x1B[31mSpawn\"\n"},
    {"too few values", "SetPos(0,500);\nInit();\n", {"Init()"}, {}, "SetPos takes exactly 3 values"},
    // The last value runs to ')': an extra value is the rest of it, and ignored.
    {"too many values", "SetPos(0,500,0,1);\nInit();\n", {"SetPos(0,500,0)", "Init()"}, {}, nullptr},
    {"a string value with a comma", "AddCell(0,0,0,0,a,b);\n", {}, {}, "AddCell takes exactly 5 values"},
    {"no closing bracket", "SetPos(0,500,0;\nInit();\n", {"Init()"}, {}, "SetPos takes exactly 3 values"},
    {"text after the values", "SetPos(0,500,0)x;\nInit();\n", {"Init()"}, {}, "text after the values of SetPos"},
    {"a value that is not a number", "AddObject(1,x,0,0,0,1);\n", {}, {}, "value 2 of AddObject is not a whole number"},
    {"trailing letters in a number", "SetPos(12abc,0,0);\n", {"SetPos(12,0,0)"}, {}, nullptr},
    {"a fraction keeps its whole part", "AddObject(1,0,0,0,0,1.5);\n", {"AddObject(1,0,0,0,0,1)"}, {}, nullptr},
    {"a blank after a number", "SetPos(1 ,2 ,-3 );\n", {"SetPos(1,2,-3)"}, {}, nullptr},
    {"a sign without digits", "SetPos(-,0,0);\n", {}, {}, "value 1 of SetPos is not a whole number"},
    {"a number outside int with letters after it", "SetPos(99999999999x,0,0);\n", {}, {},
     "value 1 of SetPos is out of range"},
    {"a number outside int", "SetPos(0,99999999999,0);\nInit();\n", {"Init()"}, {}, "value 2 of SetPos is out of range"},
    {"values given to Init", "Init(1);\nInit();\n", {"Init()"}, {}, "Init takes no values"},
    {"no bracket at all", "Init;\nInit();\n", {"Init()"}, {}, "no '(' after the command word"},
    {"the line number of a damaged statement", "Init();\nInit();\nSetPos(1);\n", {"Init()", "Init()"}, {},
     "line 3: SetPos takes exactly 3 values"},
    {"a statement of more than 255 characters",
     "AddCell(0,0,0,0,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa);\nInit();\n",
     {"Init()"},
     {},
     "longer than 255 characters"},
    {"a statement of exactly 255 characters",
     "AddCell(0,0,0,0,aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
     "aaaaaaaaaaaaaa);\n",
     {"AddCell(0,0,0,0,"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
      "aaaaaaaaaaaaaa)"},
     {},
     nullptr},
    {"a text without a closing ';' ends the script", "SetPos(1,2,3);\nInit()\n", {"SetPos(1,2,3)"}, {},
     "line 2: the script ends inside a statement, with no ';' after \"Init()\""},
    {"a directive runs no command", "SetPos(1,2,3);\n#endif;\n", {"SetPos(1,2,3)"}, {}, nullptr},
    {"a failing #if runs its #else part",
     "#if(F1==t);\nSetPos(1,1,1);\n#else;\nSetPos(2,2,2);\n#endif;\nInit();\n", {"SetPos(2,2,2)", "Init()"}, {},
     nullptr},
    {"a failing #if skips to #elseif", "#if(F1==t);\nSetPos(1,1,1);\n#elseif(F2==t);\nSetPos(2,2,2);\n#endif;\nInit();\n",
     {"Init()"}, {}, nullptr},
    {"an #if without a term holds", "#if();\nSetPos(1,1,1);\n#else;\nSetPos(2,2,2);\n#endif;\n", {"SetPos(1,1,1)"},
     {}, nullptr},
    {"a skip with no '#' after it ends the script", "#if(F1==t);\nSetPos(1,1,1);\n", {}, {}, nullptr},
    {"an unknown directive", "#define;\nSetPos(1,1,1);\n#endif;\nInit();\n", {"Init()"}, {},
     "unknown directive \"#define\""},
    {"a flag number out of range", "#if(F1000==t);\nSetPos(1,1,1);\n#else;\nInit();\n#endif;\n", {"Init()"}, {},
     "a condition flag number lies outside 0 to 999"},
    {"a term without a value", "#if(F1==);\nSetPos(1,1,1);\n#endif;\n", {}, {}, "a condition term has no value t or f"},
    {"a term without a flag number", "#if(F==t);\nSetPos(1,1,1);\n#endif;\nInit();\n", {"Init()"}, {},
     "a condition term has no flag number"},
    {"a flag number of fifteen digits is read", "#if(F000000000000001==t);\n#endif;\nInit();\n", {"Init()"}, {},
     nullptr},
    {"a flag number of sixteen digits is out of range", "#if(F0000000000000001==t);\n#endif;\nInit();\n", {"Init()"},
     {}, "a condition flag number lies outside 0 to 999"},
    {"a condition without ')'", "#if(F1==t;\nSetPos(1,1,1);\n#endif;\nInit();\n", {"Init()"}, {},
     "the condition has no ')'"},
};

class ScriptParseTest : public StageTest {
protected:
    // One script object serves every case of a test, so whatever one Parse leaves behind reaches
    // the next, and the argument test below relies on that.
    std::unique_ptr<STAGE_SCRIPT> script_ = std::make_unique<STAGE_SCRIPT>();
};

TEST_F(ScriptParseTest, EachTextParsesToItsCommandsAndReportsWhatItRefuses) {
    for (const ParseCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Reset before each case, so MessageBoxes holds only this case's boxes, with script boxes
        // switched on again after the reset.
        testctl::Reset();
        testctl::ScriptMessageBoxes(true);
        // Only the log written during this case is examined, from this offset on.
        size_t logBefore = Log().size();
        EXPECT_EQ(Parse(script_.get(), c.text), c.commands);
        std::vector<std::string> captions;
        for (const auto& box : testctl::MessageBoxes()) {
            EXPECT_EQ(box.text, kUnknown);
            captions.push_back(box.caption);
        }
        EXPECT_EQ(captions, c.boxes);
        std::string added = Log().substr(logBefore);
        // A case that expects no log line must add nothing mentioning STAGE_SCRIPT, the prefix the
        // script's log lines carry.
        if (c.logged)
            EXPECT_NE(added.find(c.logged), std::string::npos) << added;
        else
            EXPECT_EQ(added.find("STAGE_SCRIPT"), std::string::npos) << added;
    }
}

TEST_F(ScriptParseTest, ConditionsReadTheFlagsWithTheirOperatorsAndConnectives) {
    SetScriptFlag(3, true);
    SetScriptFlag(5, false);
    // Flag 7 is never set, and a term on an unset flag fails whatever its operator or value, so
    // F7==f and F7!=t are both false.
    struct Case {
        const char* condition;
        bool holds;
    } cases[] = {
        {"F3==t", true},          {"F3==f", false},         {"F3!=f", true},          {"F3!=t", false},
        {"F5==f", true},          {"F7==f", false},         {"F7!=t", false},  // flag 7 was never set
        {"F3==t&F5==f", true},    {"F3==t&F5==t", false},   {"F3==f|F5==f", true},    {"F7==t|F3==t", true},
        {"F3==f|F5==f&F7==t", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        std::string text = std::string("#if(") + c.condition + ");\nSetPos(1,1,1);\n#else;\nSetPos(2,2,2);\n#endif;\n";
        EXPECT_EQ(Parse(script_.get(), text), std::vector<std::string>{c.holds ? "SetPos(1,1,1)" : "SetPos(2,2,2)"});
    }
}

// Once #elseif(F2==t) holds, the second #elseif with the same true condition and the #else are
// both skipped up to #endif.
TEST_F(ScriptParseTest, AHoldingBranchSkipsTheOthers) {
    SetScriptFlag(2, true);
    EXPECT_EQ(Parse(script_.get(),
                    "#if(F1==t);\nSetPos(1,1,1);\n#elseif(F2==t);\nSetPos(2,2,2);\n#elseif(F2==t);\nSetPos(3,3,3);\n"
                    "#else;\nSetPos(4,4,4);\n#endif;\nInit();\n"),
              (std::vector<std::string>{"SetPos(2,2,2)", "Init()"}));
}

TEST_F(ScriptParseTest, WithNoFlagSetNoConditionWithATermHolds) {
    for (const char* condition : {"F0==t", "F0==f", "F999!=t", "F1==t|F2==f"}) {
        SCOPED_TRACE(condition);
        std::string text = std::string("#if(") + condition + ");\nSetPos(1,1,1);\n#endif;\nInit();\n";
        EXPECT_EQ(Parse(script_.get(), text), std::vector<std::string>{"Init()"});
    }
}

TEST_F(ScriptParseTest, AConditionWithoutAnOperatorShowsItsBox) {
    // A term with no "==" or "!=" refuses the whole condition and the #if block is skipped. Its
    // box has an empty caption and a fixed text of its own.
    EXPECT_EQ(Parse(script_.get(), "#if(F1t);\nSetPos(1,1,1);\n#endif;\nInit();\n"), std::vector<std::string>{"Init()"});
    auto boxes = testctl::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].text, "条件式(!=,==)のコンパイルに失敗しました");
    EXPECT_TRUE(Logged("a condition term has no operator"));
}

TEST_F(ScriptParseTest, AConditionOfMoreThanAHundredTermsIsRefused) {
    auto condition = [](int terms) {
        std::string c;
        for (int i = 0; i < terms; ++i) c += std::string(i ? "&" : "") + "F1==f";
        return c;
    };
    SetScriptFlag(1, false);
    // 100 terms of five characters do not fit in a statement; the limit is read on 'F' alone.
    std::string many(101, 'F');
    EXPECT_EQ(Parse(script_.get(), "#if(" + many + ");\nSetPos(1,1,1);\n#endif;\nInit();\n"),
              std::vector<std::string>{"Init()"});
    EXPECT_TRUE(Logged("more than 100 terms"));
    // Forty five-character terms with '&' between them take 239 characters, so the statement still
    // fits. With flag 1 false, every F1==f holds.
    EXPECT_EQ(Parse(script_.get(), "#if(" + condition(40) + ");\nSetPos(1,1,1);\n#endif;\n"),
              std::vector<std::string>{"SetPos(1,1,1)"});
}

TEST_F(ScriptParseTest, BlocksDoNotNest) {
    SetScriptFlag(1, true);
    // The inner #if inside a taken branch sends reading on to the next directive.
    EXPECT_EQ(Parse(script_.get(), "#if(F1==t);\n#if(F1==t);\nSetPos(1,1,1);\n#endif;\nInit();\n"),
              std::vector<std::string>{"Init()"});
}

TEST_F(ScriptParseTest, ArgumentsKeepTheirValuesFromTheStatementBefore) {
    Parse(script_.get(), "AddCell(1,2,3,4,name);\n");
    Parse(script_.get(), "SetPos(7,8,9);\n");
    // The first four ints are reset for each command, strings 0 to 2 cleared.
    EXPECT_EQ(script_->m_nArgs[3], -1);
    EXPECT_STREQ(script_->m_szArgs[0], "");
    // 4 is the index of SetPos, the last command read.
    EXPECT_EQ(script_->m_nCommand, 4);
}

TEST(ScriptDataPathTest, OnlyRelativeNamesInsideTheDataFolderPass) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"x\\stage\\st00a", true}, {"x/water.x", true},      {"a..b", true},          {".\\x\\a", true},
        {"..\\x", false},          {"x\\..\\..\\a", false},  {"x/../a", false},       {"x\\..", false},
        {"\\x\\a", false},         {"/etc/passwd", false},   {"C:\\x", false},        {"", false},
        {"x\\a\rb", false},
    };
    // Both '\' and '/' separate folders. ".." is refused only as a whole part of the path, so a..b
    // passes. A leading separator, a drive letter, the empty name and a name holding a CR are all
    // refused.
    for (const Case& c : cases) EXPECT_EQ(IsScriptDataPath(c.name), c.ok) << c.name;
    EXPECT_FALSE(IsScriptDataPath(nullptr));
    EXPECT_TRUE(IsScriptDataPath(std::string(253, 'a').c_str()));
    EXPECT_FALSE(IsScriptDataPath(std::string(254, 'a').c_str()));  // no room for "_w.dec"
}

TEST(ScriptCompactTest, TheSwitchedOffPassDropsCommentsBlanksAndEmptyLines) {
    char text[] = "Init(); // start\r\n\n  SetPos(1, 2, 3);\n// all comment\nInit();\n";
    // Works in place and returns the new length. The example shows a '//' comment cut to the end
    // of its line, CR bytes, blanks inside a statement and empty lines all dropped.
    int length = CompactScriptText(text, static_cast<int>(sizeof text - 1));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Init();\nSetPos(1,2,3);\nInit();\n");
}

}  // namespace
}  // namespace stage_test
