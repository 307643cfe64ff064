/*
 * Runs whole script files through STAGE_SCRIPT::Run and checks what each command builds in the
 * game's globals. AddObject puts field objects on the list, SetPos moves the player in g_field,
 * AddCell and AddCellDecCreate load a slot's wall and height cells from "_w" and "_h" meshes, and
 * AddBumpWave places water meshes. Scripts are written into the fixture's scratch folder and run
 * by their relative names. The tests read the log lines and message boxes a run leaves for
 * missing, oversized, damaged or out-of-range input and for names that leave the data folder.
 * Further tests cover the per-run limits and stepping through ReadStatement, Step and Execute.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "effects/lake.h"
#include "game/cell_set.h"
#include "game/field.h"
#include "game/field_object.h"
#include "game/stage_script.h"
#include "platform/testing/testing.h"
#include "tests/game/stage/stage_test_support.h"

namespace stage_test {
namespace {

class ScriptRunTest : public StageTest {
protected:
    void SetUp() override {
        StageTest::SetUp();
        StartDevice();
    }

    // Returns Run's result. It is false for a missing or oversized file but true when only
    // statements inside the file are refused.
    bool RunText(const std::string& text) {
        Write("script.txt", text);
        return script_->Run("script.txt");
    }

    // The two meshes of a cell base name.
    void WriteCellMeshes(const std::string& base) {
        // Both are the one-triangle test mesh, so a loaded cell reports one triangle.
        Write(base + "_h.x", kTriangleMesh);
        Write(base + "_w.x", kTriangleMesh);
    }

    std::unique_ptr<STAGE_SCRIPT> script_ = std::make_unique<STAGE_SCRIPT>();
};

TEST_F(ScriptRunTest, ACrLfScriptRunsAsItsLineFeedTwin) {
    // AddObject's values are type, x, y, z, heading and scale, going by the checks below.
    ASSERT_TRUE(RunText("AddObject(2,100,200,300,0,5);\r\n\r\nAddObject(4,-1,-2,-3,1,7);\r\n"));
    ASSERT_EQ(CountFieldObjects(), 2);
    FIELD_OBJECT* first = g_fieldObjectHead.m_pNext;
    EXPECT_EQ(first->m_nType, 2);
    EXPECT_FLOAT_EQ(first->m_body.m_vPos.z, 300.0f);
    EXPECT_FLOAT_EQ(first->m_body.m_fScale, 5.0f);
    FIELD_OBJECT* second = first->m_pNext;
    EXPECT_EQ(second->m_nType, 4);
    EXPECT_FLOAT_EQ(second->m_body.m_fAngleY, 1.0f);
    EXPECT_FLOAT_EQ(second->m_body.m_vPos.x, -1.0f);
    EXPECT_TRUE(testctl::MessageBoxes().empty());
}

TEST_F(ScriptRunTest, AMissingScriptIsLoggedAndBuildsNothing) {
    EXPECT_FALSE(script_->Run("stage\\none.txt"));
    EXPECT_TRUE(Logged("OpenError -> stage\\none.txt"));
    EXPECT_EQ(CountFieldObjects(), 0);
}

TEST_F(ScriptRunTest, AnEmptyCutOrDamagedScriptIsLoggedUnderItsName) {
    const struct {
        const char* what;
        const char* text;
        const char* logged;
    } cases[] = {
        {"empty", "", "STAGE_SCRIPT -> script.txt: the script is empty"},
        {"only line feeds", "\n\n\n", "STAGE_SCRIPT -> script.txt: the script is empty"},
        {"cut inside its last statement", "SetPos(1,2,3);\nAddObject(4,0,0",
         "STAGE_SCRIPT -> script.txt line 2: the script ends inside a statement, with no ';' after \"AddObject(4,0,0\""},
        {"a damaged statement", "Init();\nSetPos(1);\n", "STAGE_SCRIPT -> script.txt line 2: SetPos takes exactly 3 values"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t before = Log().size();
        EXPECT_TRUE(RunText(c.text));
        std::string added = Log().substr(before);
        EXPECT_NE(added.find(c.logged), std::string::npos) << added;
    }
}

TEST_F(ScriptRunTest, AScriptLargerThanTheTextHoldsIsNotRun) {
    const std::string last = "AddObject(4,0,0,0,0,1);\n";
    // The file is exactly SCRIPT_FILE_LIMIT bytes, all line feeds but the last statement. One byte
    // more and Run refuses the whole file, leaving the earlier object the only one.
    std::string fits = std::string(SCRIPT_FILE_LIMIT - last.size(), '\n') + last;
    ASSERT_TRUE(RunText(fits));
    EXPECT_EQ(CountFieldObjects(), 1);
    EXPECT_FALSE(RunText("\n" + fits));
    EXPECT_EQ(CountFieldObjects(), 1);
    EXPECT_TRUE(Logged("larger than 65344 bytes"));
}

// One that could not fit even were every other byte a CR is said so unread: sparse files, which
// hold nothing but say their size, up to one of 100 GB.
TEST_F(ScriptRunTest, AScriptFileFarLargerThanTheTextHoldsIsNotRead) {
    for (const std::uint64_t size : {std::uint64_t{SCRIPT_FILE_LIMIT} * 2 + 1, std::uint64_t{64} << 20,
                                     std::uint64_t{100} << 30}) {
        const std::string name = "script" + std::to_string(size) + ".txt";
        // ftruncate sets the size without writing any data, so even the 100 GB file takes no disk
        // space where the file system keeps sparse files.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
        EXPECT_FALSE(script_->Run(name.c_str()));
        EXPECT_TRUE(Logged("STAGE_SCRIPT -> " + name + ": the script is larger than 65344 bytes and is not run"));
    }
    EXPECT_EQ(CountFieldObjects(), 0);
}

TEST_F(ScriptRunTest, SetPosPlacesThePlayer) {
    ASSERT_TRUE(RunText("SetPos(0,500,0);\n"));
    const VECTOR& p = g_field.m_player.m_part.m_body.m_vPos;
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, 500.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
}

TEST_F(ScriptRunTest, ValuesAreReadUpToTheirLeadingNumber) {
    // "12abc" reads as 12, the fourth value of SetPos is ignored, and the scale 1.5 becomes 1, all
    // without a log line.
    ASSERT_TRUE(RunText("SetPos(12abc,500,0,1);\nAddObject(4,0,0,0,0,1.5);\n"));
    const VECTOR& p = g_field.m_player.m_part.m_body.m_vPos;
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 500.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);
    ASSERT_EQ(CountFieldObjects(), 1);
    EXPECT_FLOAT_EQ(g_fieldObjectHead.m_pNext->m_body.m_fScale, 1.0f);
    EXPECT_FALSE(Logged("STAGE_SCRIPT"));
}

// A script that ends inside a taken "#if" block leaves the next run free to take its own.
TEST_F(ScriptRunTest, EachRunStartsWithNoBranchTaken) {
    // #if() with no term holds, so each script's SetPos runs even though the first has no #endif.
    ASSERT_TRUE(RunText("#if();\nSetPos(1,1,1);\n"));
    EXPECT_FLOAT_EQ(g_field.m_player.m_part.m_body.m_vPos.x, 1.0f);
    ASSERT_TRUE(RunText("#if();\nSetPos(2,2,2);\n#endif;\n"));
    EXPECT_FLOAT_EQ(g_field.m_player.m_part.m_body.m_vPos.x, 2.0f);
}

TEST_F(ScriptRunTest, AnUnknownCommandShowsItsBoxAndTheRestRuns) {
    ASSERT_TRUE(RunText("Spawn(1);\nAddObject(5,0,0,0,0,1);\n"));
    auto boxes = testctl::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Spawn");
    EXPECT_EQ(CountFieldObjects(), 1);
}

TEST_F(ScriptRunTest, ARunShowsAtMostEightBoxesAndLogsEveryUnknownCommand) {
    std::string text;
    for (int i = 0; i < 20; ++i) text += "Spawn(" + std::to_string(i) + ");\n";
    ASSERT_TRUE(RunText(text + "AddObject(5,0,0,0,0,1);\n"));
    EXPECT_EQ(testctl::MessageBoxes().size(), size_t(SCRIPT_BOX_LIMIT));
    EXPECT_TRUE(Logged("line 20: unknown command \"Spawn\""));
    EXPECT_EQ(CountFieldObjects(), 1);
    // The next run starts its own count.
    ASSERT_TRUE(RunText("Spawn(1);\n"));
    // MessageBoxes keeps the earlier eight boxes, so one more box from a fresh run shows that the
    // count restarted.
    EXPECT_EQ(testctl::MessageBoxes().size(), size_t(SCRIPT_BOX_LIMIT) + 1);
}

TEST_F(ScriptRunTest, AddCellLoadsBothCellsOfTheSlotAtTheCommandsOffset) {
    WriteCellMeshes("room");
    // Build the ".dec" files at another offset: the command's offset replaces the file's.
    ASSERT_TRUE(RunText("AddCellDecCreate(0,9,9,9,room);\n"));
    ASSERT_TRUE(RunText("AddCell(3,1,0,2,room);\n"));
    for (CELL* cell : {&g_wallCells[3], &g_heightCells[3]}) {
        EXPECT_TRUE(cell->m_mesh.m_bLoaded);
        ASSERT_NE(cell->m_collision.m_pFlags, nullptr);
        EXPECT_EQ(cell->m_collision.m_nTriangles, 1u);
        // Each offset value is scaled by 24. AddCell(3,1,0,2,room) puts both cells at (24, 0, 48),
        // not at the (9, 9, 9) the .dec files were built with.
        EXPECT_FLOAT_EQ(cell->m_collision.m_vOffset.x, 24.0f);
        EXPECT_FLOAT_EQ(cell->m_collision.m_vOffset.y, 0.0f);
        EXPECT_FLOAT_EQ(cell->m_collision.m_vOffset.z, 48.0f);
    }
    EXPECT_STREQ(g_wallCells[3].m_mesh.m_szName, "room_w.x");
    EXPECT_STREQ(g_heightCells[3].m_mesh.m_szName, "room_h.x");
    // The same slot named again takes the new cells.
    ASSERT_TRUE(RunText("AddCell(3,2,0,0,room);\n"));
    EXPECT_FLOAT_EQ(g_wallCells[3].m_collision.m_vOffset.x, 48.0f);
    EXPECT_EQ(g_wallCells[3].m_collision.m_nTriangles, 1u);
    EXPECT_TRUE(testctl::MessageBoxes().empty());
}

TEST_F(ScriptRunTest, AddCellDecCreateWritesBothFilesWithItsOffsetThenLoadsThem) {
    WriteCellMeshes("room");
    ASSERT_TRUE(RunText("AddCellDecCreate(2,1,2,3,room);\n"));
    for (const char* name : {"room_h.dec", "room_w.dec"}) {
        std::string bytes = test_support::ReadFile(dir_->path() / name);
        // The expected size is 24 + 32 × 3 + 10 = 130 bytes for the one-triangle mesh. The three
        // offset floats start at byte 8 and hold 1, 2 and 3 times 24.
        ASSERT_EQ(bytes.size(), 24u + 32u * 3u + 10u);
        float offset[3];
        std::memcpy(offset, bytes.data() + 8, sizeof offset);
        EXPECT_FLOAT_EQ(offset[0], 24.0f);
        EXPECT_FLOAT_EQ(offset[1], 48.0f);
        EXPECT_FLOAT_EQ(offset[2], 72.0f);
    }
    EXPECT_TRUE(g_heightCells[2].m_mesh.m_bLoaded);
    EXPECT_NE(g_heightCells[2].m_collision.m_pFlags, nullptr);
    EXPECT_NE(g_wallCells[2].m_collision.m_pFlags, nullptr);
    EXPECT_FLOAT_EQ(g_heightCells[2].m_collision.m_vOffset.z, 72.0f);
}

TEST_F(ScriptRunTest, AddCellDecCreateWithoutAMeshLeavesThatCellsOlderFile) {
    Write("room_w.x", kTriangleMesh);
    Write("room_h.dec", "older");
    // Only room_w.x exists. The height cell's older .dec keeps its bytes and that cell gets no
    // collision, while the wall file is written and loaded.
    ASSERT_TRUE(RunText("AddCellDecCreate(0,0,0,0,room);\n"));
    EXPECT_EQ(test_support::ReadFile(dir_->path() / "room_h.dec"), "older");
    EXPECT_TRUE(std::filesystem::exists(dir_->path() / "room_w.dec"));
    EXPECT_NE(g_wallCells[0].m_collision.m_pFlags, nullptr);
    EXPECT_EQ(g_heightCells[0].m_collision.m_pFlags, nullptr);
}

TEST_F(ScriptRunTest, OutOfRangeValuesAreRefusedWithALogLine) {
    WriteCellMeshes("room");
    struct Case {
        const char* statement;
        const char* logged;
    } cases[] = {
        {"AddCell(64,0,0,0,room);", "AddCell: slot 64 is not one of 0 to 63"},
        {"AddCell(-1,0,0,0,room);", "AddCell: slot -1 is not one of 0 to 63"},
        {"AddCellDecCreate(99,0,0,0,room);", "AddCellDecCreate: slot 99 is not one of 0 to 63"},
        {"AddCell(0,100000000,0,0,room);", "AddCell: the offset (100000000, 0, 0) is out of range"},
        {"AddObject(6,0,0,0,0,1);", "AddObject: type 6 is not one of 0 to 5"},
        {"AddObject(256,0,0,0,0,1);", "AddObject: type 256 is not one of 0 to 5"},
        {"AddObject(-1,0,0,0,0,1);", "AddObject: type -1 is not one of 0 to 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Each refused statement is logged and skipped, yet the run still returns true.
        ASSERT_TRUE(RunText(std::string(c.statement) + "\n"));
        EXPECT_TRUE(Logged(c.logged));
    }
    EXPECT_EQ(CountFieldObjects(), 0);
    for (int i = 0; i < CELL_SLOTS; ++i) EXPECT_FALSE(g_wallCells[i].m_mesh.m_bLoaded) << i;
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "room_h.dec"));
}

TEST_F(ScriptRunTest, NamesThatLeaveTheDataFolderAreRefused) {
    // The data folder is a folder inside the scratch one; the files beside it must stay unread
    // and unwritten.
    WriteCellMeshes("room");
    Write("water.x", kTriangleMesh);
    std::filesystem::create_directory(dir_->path() / "data");
    // The current folder becomes data, so relative names resolve inside it and ".." would reach
    // the room and water files beside it.
    std::filesystem::current_path(dir_->path() / "data");
    test_support::WriteFile("script.txt",
                            "AddCellDecCreate(0,0,0,0,..\\room);\nAddCellDecCreate(1,0,0,0,x/../../room);\n"
                            "AddCell(2,0,0,0,../room);\nAddBumpWave(0,0,0,0,1,..\\water.x);\n"
                            "AddBumpWave(0,0,0,0,1," +
                                (dir_->path() / "water.x").string() + ");\n");
    ASSERT_TRUE(script_->Run("script.txt"));
    // The scratch folder is made current again before its files are checked.
    std::filesystem::current_path(dir_->path());
    std::string log = Log();
    EXPECT_NE(log.find("AddCellDecCreate: \"..\\room\" is not a file name inside the data folder"), std::string::npos);
    EXPECT_NE(log.find("AddCellDecCreate: \"x/../../room\" is not a file name"), std::string::npos);
    EXPECT_NE(log.find("AddCell: \"../room\" is not a file name"), std::string::npos);
    EXPECT_NE(log.find("AddBumpWave: \"..\\water.x\" is not a file name"), std::string::npos);
    // The absolute name is matched only by its leading '/', since the rest depends on where the
    // scratch folder is.
    EXPECT_NE(log.find("AddBumpWave: \"/"), std::string::npos);
    // No "Load      ->" line means no mesh load was started for any of the refused names.
    EXPECT_EQ(log.find("Load      ->"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "room_h.dec"));
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "room_w.dec"));
    EXPECT_EQ(BUMP_WAVE::s_head.m_pNext, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(g_wallCells[i].m_mesh.m_bLoaded) << i;
}

TEST_F(ScriptRunTest, AddBumpWavePlacesAWaterMeshAndOneRunPlacesAtMostSixtyFour) {
    Write("water.x", kTriangleMesh);
    // AddBumpWave's values are number, x, y, z and scale, followed by the mesh file, going by the
    // checks below.
    ASSERT_TRUE(RunText("AddBumpWave(7,100,-50,200,300,water.x);\n"));
    BUMP_WAVE* wave = BUMP_WAVE::s_head.m_pNext;
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->m_bLoaded);
    EXPECT_EQ(wave->m_nNumber, 7);
    EXPECT_FLOAT_EQ(wave->m_vPos.y, -50.0f);
    EXPECT_FLOAT_EQ(wave->m_fScale, 300.0f);
    // Freed so the next run counts only its own waves.
    g_bumpWaves.FreeAll();

    std::string text;
    // SCRIPT_BUMP_WAVE_LIMIT + 1 statements: the last is refused with a log line and the list
    // stops at 64.
    for (int i = 0; i < SCRIPT_BUMP_WAVE_LIMIT + 1; ++i) text += "AddBumpWave(0,0,0,0,1,water.x);\n";
    ASSERT_TRUE(RunText(text));
    int waves = 0;
    for (BUMP_WAVE* w = BUMP_WAVE::s_head.m_pNext; w; w = w->m_pNext) ++waves;
    EXPECT_EQ(waves, SCRIPT_BUMP_WAVE_LIMIT);
    EXPECT_TRUE(Logged("AddBumpWave: more than 64 water meshes"));
}

TEST_F(ScriptRunTest, StepRunsTheCurrentCommandThenReadsTheNext) {
    LoadText(script_.get(), "AddObject(4,0,0,0,0,1);\nAddObject(5,0,0,0,0,1);\n");
    // ReadStatement readies the first command. Each Step runs the ready command and then reads the
    // next one, returning false once the read finds the end of the text.
    ASSERT_TRUE(script_->ReadStatement());
    EXPECT_TRUE(script_->Step());
    EXPECT_EQ(CountFieldObjects(), 1);
    // 5 is AddObject's command index, readied by the step.
    EXPECT_EQ(script_->m_nCommand, 5);
    EXPECT_FALSE(script_->Step());  // runs the second, then finds the end
    EXPECT_EQ(CountFieldObjects(), 2);
}

TEST_F(ScriptRunTest, ExecuteRefusesAnIndexOutsideTheSixCommands) {
    // The six commands take indexes 0 to 5, so 6 and -1 both return false.
    EXPECT_FALSE(script_->Execute(6));
    EXPECT_FALSE(script_->Execute(-1));
    EXPECT_TRUE(script_->Execute(0));
}

}  // namespace
}  // namespace stage_test
