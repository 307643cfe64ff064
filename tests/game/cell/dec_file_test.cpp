// The ".dec" file: written and read back whole, damaged files refused, meshes joined.
#include <filesystem>
#include <memory>

#include "tests/game/cell/cell_test_support.h"

namespace cell_test {
namespace {

// Each test gets two meshes of its own, and the scratch folder from ScratchTest is the current
// folder, so the bare file names below are written and read there.
class DecFileTest : public ScratchTest {
protected:
    std::unique_ptr<COLLISION_MESH> a_ = std::make_unique<COLLISION_MESH>();
    std::unique_ptr<COLLISION_MESH> b_ = std::make_unique<COLLISION_MESH>();
};

TEST_F(DecFileTest, WrittenFileReadsBackWithTheSameContentsAndSize) {
    Fill(*a_, {VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0), VECTOR(1, 0.5f, 1)}, {0, 1, 2, 2, 1, 3},
         VECTOR(-9600, 24, 4800));
    for (DWORD v = 0; v < 4; ++v) {
        a_->m_pVertices[v].ny = 1.0f;
        a_->m_pVertices[v].u = float(v);
    }
    a_->m_pFlags[1] = 7;
    a_->m_pHits[0] = 1;  // hit marks are not stored
    ASSERT_TRUE(a_->WriteDec("cell_h.dec"));
    // The size is a 24-byte header (two counts, the three offset floats and a zero word), then 32
    // bytes for each of the 4 vertices (position, normal, u and v), then 10 bytes for each of the
    // 2 triangles: three 16-bit indices and a 4-byte flag.
    EXPECT_EQ(std::filesystem::file_size(dir_->path() / "cell_h.dec"), 24u + 32u * 4u + 10u * 2u);

    // Reading into a second mesh shows that flags come back from the file while hit marks start at
    // zero.
    ASSERT_TRUE(b_->ReadDec("cell_h.dec"));
    ASSERT_EQ(b_->m_nTriangles, 2u);
    ASSERT_EQ(b_->m_nVertices, 4u);
    EXPECT_TRUE(b_->m_bOwnsArrays);
    EXPECT_EQ(b_->m_vOffset.x, -9600.0f);
    EXPECT_EQ(b_->m_vOffset.y, 24.0f);
    EXPECT_EQ(b_->m_vOffset.z, 4800.0f);
    EXPECT_EQ(std::memcmp(a_->m_pVertices, b_->m_pVertices, 4 * sizeof(MESH_VERTEX)), 0);
    EXPECT_EQ(std::memcmp(a_->m_pIndices, b_->m_pIndices, 6 * sizeof(WORD)), 0);
    EXPECT_EQ(b_->m_pFlags[0], 0);
    EXPECT_EQ(b_->m_pFlags[1], 7);
    EXPECT_EQ(b_->m_pHits[0], 0);
    EXPECT_EQ(b_->m_pHits[1], 0);
}

// OneTriangleDec gives every vertex the normal (0, 1, 0) and u, v of 0.5, so vertex 2 has ny 1 and
// v 0.5.
TEST_F(DecFileTest, HandWrittenFileLoadsWithItsLayout) {
    Write("one.dec", OneTriangleDec());
    ASSERT_TRUE(a_->ReadDec("one.dec"));
    EXPECT_EQ(a_->m_nTriangles, 1u);
    EXPECT_EQ(a_->m_nVertices, 3u);
    EXPECT_EQ(a_->m_vOffset.z, 3.0f);
    EXPECT_EQ(a_->m_pVertices[1].z, 1.0f);
    EXPECT_EQ(a_->m_pVertices[2].ny, 1.0f);
    EXPECT_EQ(a_->m_pVertices[2].v, 0.5f);
    EXPECT_EQ(a_->m_pIndices[2], 2);
}

// Zero counts still leave the mesh loaded with a non-null flag array, so it can be written again,
// and the copy is the 24-byte header alone.
TEST_F(DecFileTest, EmptyMeshIsStillLoaded) {
    Write("empty.dec", DecHeader(0, 0, VECTOR()));
    ASSERT_TRUE(a_->ReadDec("empty.dec"));
    EXPECT_NE(a_->m_pFlags, nullptr);
    EXPECT_EQ(a_->m_nTriangles, 0u);
    EXPECT_TRUE(a_->WriteDec("again.dec"));
    EXPECT_EQ(std::filesystem::file_size(dir_->path() / "again.dec"), 24u);
}

TEST_F(DecFileTest, DamagedFilesAreRefusedWithALogLineThatSaysWhyAndLeaveTheMeshUnloaded) {
    const std::string whole = OneTriangleDec();
    // 130 = 24 header + 3 x 32 vertices + 6 index bytes + a 4-byte flag.
    ASSERT_EQ(whole.size(), 130u);
    std::string badIndex = whole;
    // Indices start at byte 120, so byte 124 is the low byte of the third index.
    badIndex[24 + 96 + 4] = 3;  // the third index names a fourth vertex
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "empty"},
        {"no header", whole.substr(0, 7), "cut short at byte 7 (the counts and offset run to byte 24)"},
        {"header only", whole.substr(0, 24), "cut short at byte 24 (1 triangles and 3 vertices run to byte 130)"},
        {"cut in the vertices", whole.substr(0, 24 + 40),
         "cut short at byte 64 (1 triangles and 3 vertices run to byte 130)"},
        {"cut in the flags", whole.substr(0, whole.size() - 1),
         "cut short at byte 129 (1 triangles and 3 vertices run to byte 130)"},
        {"negative triangle count", DecHeader(-1, 3, VECTOR()) + whole.substr(24), "bad counts (-1 triangles, 3 vertices)"},
        {"negative vertex count", DecHeader(1, -3, VECTOR()) + whole.substr(24), "bad counts (1 triangles, -3 vertices)"},
        {"counts far beyond the file", DecHeader(0x7fffffff, 0x7fffffff, VECTOR()) + whole.substr(24),
         "2147483647 vertices, more than 16-bit indices reach"},
        {"more vertices than 16-bit indices reach", DecHeader(0, 65537, VECTOR()) + std::string(32 * 65537, '\0'),
         "65537 vertices, more than 16-bit indices reach"},
        {"index past the vertices", badIndex, "triangle 0 names vertex 3 of 3"},
    };
    // Each refusal also leaves the mesh unloaded, with its arrays null and its triangle count back
    // to 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("bad.dec", c.bytes);
        // Reading the log here starts it again, so only this case's lines are counted. The reason
        // is logged once a log, so without the restart a later case could log the bare line
        // without its reason.
        Log();
        EXPECT_FALSE(a_->ReadDec("bad.dec"));
        EXPECT_EQ(a_->m_pFlags, nullptr);
        EXPECT_EQ(a_->m_pVertices, nullptr);
        EXPECT_EQ(a_->m_nTriangles, 0u);
        const std::string log = Log();
        // A single refused read writes one line, and that line carries both the file name and the
        // reason.
        EXPECT_EQ(Count(log, "ReadDec -> bad.dec"), 1);
        EXPECT_EQ(Count(log, std::string("ReadDec -> bad.dec: ") + c.why + "\n"), 1) << log;
    }
}

// Both cells of a slot are read again each time the stage is built; the reason is said once a log.
TEST_F(DecFileTest, AFileReadAgainKeepsItsLineAndSaysWhyOnce) {
    // 50 bytes is past the header but short of the 130 that its counts of 1 and 3 require.
    Write("cut.dec", OneTriangleDec().substr(0, 50));
    Log();
    EXPECT_FALSE(a_->ReadDec("cut.dec"));
    EXPECT_FALSE(b_->ReadDec("cut.dec"));
    const std::string log = Log();
    // The first read writes the line with its reason; the second failed read of the same file adds
    // only the bare name line.
    EXPECT_EQ(Count(log, "ReadDec -> cut.dec\n"), 1) << log;
    EXPECT_EQ(Count(log, "ReadDec -> cut.dec: cut short at byte 50 (1 triangles and 3 vertices run to byte 130)\n"), 1)
        << log;
}

// A second read replaces the first mesh's contents, and a read that fails leaves the mesh unloaded
// rather than keeping the old data.
TEST_F(DecFileTest, ReadingAgainReplacesWhatTheMeshHeld) {
    Write("one.dec", OneTriangleDec());
    ASSERT_TRUE(a_->ReadDec("one.dec"));
    Write("empty.dec", DecHeader(0, 0, VECTOR()));
    ASSERT_TRUE(a_->ReadDec("empty.dec"));
    EXPECT_EQ(a_->m_nTriangles, 0u);
    EXPECT_FALSE(a_->ReadDec("missing.dec"));
    EXPECT_EQ(a_->m_pFlags, nullptr);
}

// Only a path that cannot be opened for reading is logged, with the system's error text; an empty
// path and any failed write log nothing.
TEST_F(DecFileTest, MissingFileLogsOpenErrorAndEmptyPathsFailQuietly) {
    EXPECT_FALSE(a_->ReadDec("x\\stage\\none_h.dec"));
    EXPECT_EQ(Count(Log(), "open error -> x\\stage\\none_h.dec: cannot be opened (No such file or directory)\n"), 1);
    EXPECT_FALSE(a_->ReadDec(""));
    FillTriangle(*a_, VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0));
    EXPECT_FALSE(a_->WriteDec(""));
    EXPECT_FALSE(a_->WriteDec("no_such_folder/cell.dec"));
    const std::string log = Log();
    EXPECT_EQ(Count(log, "open error"), 0);
    EXPECT_EQ(Count(log, "ReadDec"), 0);
}

// A mesh with no flag array counts as unloaded, and WriteDec creates no file for it.
TEST_F(DecFileTest, UnloadedMeshIsNotWritten) {
    EXPECT_FALSE(a_->WriteDec("cell.dec"));
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "cell.dec"));
}

// With m_bOwnsArrays false, Release only clears the vertex and index pointers. The counts and the
// offset survive, so a later load must set them again.
TEST_F(DecFileTest, ReleaseFreesOnlyOwnedVertexArraysAndKeepsCountsAndOffset) {
    MESH_VERTEX borrowed[3] = {};
    WORD borrowedIndices[3] = {0, 1, 2};
    a_->m_pVertices = borrowed;
    a_->m_pIndices = borrowedIndices;
    a_->m_pFlags = static_cast<int*>(std::calloc(1, sizeof(int)));
    a_->m_pHits = static_cast<unsigned char*>(std::calloc(1, 1));
    a_->m_nTriangles = 1;
    a_->m_nVertices = 3;
    a_->m_vOffset = VECTOR(5, 6, 7);
    a_->m_bOwnsArrays = false;
    a_->Release();  // must not free the arrays on the stack
    EXPECT_EQ(a_->m_pVertices, nullptr);
    EXPECT_EQ(a_->m_pFlags, nullptr);
    EXPECT_EQ(a_->m_nTriangles, 1u);
    EXPECT_EQ(a_->m_vOffset.y, 6.0f);
}

// a_ has 4 vertices, so b_'s indices {2,1,0,0,1,2} shift by 4 to {6,5,4,4,5,6}. b_'s flags and
// hits follow a_'s single triangle, so b_'s triangle 1 becomes a_'s triangle 2. Only the first
// mesh's offset is kept.
TEST_F(DecFileTest, MergeAppendsTheSecondMeshWithItsIndicesShifted) {
    Fill(*a_, {VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0), VECTOR(1, 1, 1)}, {0, 1, 2}, VECTOR(10, 0, 0));
    a_->m_pVertices[0].nx = 1.0f;  // normals do not survive the join
    Fill(*b_, {VECTOR(5, 0, 0), VECTOR(5, 0, 1), VECTOR(6, 0, 0)}, {2, 1, 0, 0, 1, 2}, VECTOR(99, 0, 0));
    b_->m_pFlags[1] = 4;
    b_->m_pHits[0] = 1;
    ASSERT_TRUE(COLLISION_MESH::Merge(a_.get(), b_.get()));
    ASSERT_EQ(a_->m_nVertices, 7u);
    ASSERT_EQ(a_->m_nTriangles, 3u);
    EXPECT_EQ(a_->m_vOffset.x, 10.0f);
    EXPECT_EQ(a_->m_pVertices[0].nx, 0.0f);
    EXPECT_EQ(a_->m_pVertices[3].y, 1.0f);
    EXPECT_EQ(a_->m_pVertices[6].x, 6.0f);
    const WORD expected[9] = {0, 1, 2, 6, 5, 4, 4, 5, 6};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a_->m_pIndices[i], expected[i]) << i;
    EXPECT_EQ(a_->m_pFlags[2], 4);
    EXPECT_EQ(a_->m_pHits[1], 1);
    EXPECT_EQ(b_->m_nTriangles, 2u);  // the second mesh is left as it was
}

// 3 + 65534 = 65537 vertices would need an index past 65535, so the join is refused and a_ is left
// unchanged.
TEST_F(DecFileTest, MergeRefusesAnUnloadedMeshOrIndicesBeyondSixteenBits) {
    FillTriangle(*a_, VECTOR(0, 0, 0), VECTOR(0, 0, 1), VECTOR(1, 0, 0));
    EXPECT_FALSE(COLLISION_MESH::Merge(a_.get(), b_.get()));
    EXPECT_EQ(a_->m_nTriangles, 1u);
    Fill(*b_, std::vector<VECTOR>(65534), {0, 1, 2});
    EXPECT_FALSE(COLLISION_MESH::Merge(a_.get(), b_.get()));
    EXPECT_EQ(a_->m_nVertices, 3u);
}

// Two one-triangle files join into 6 vertices, and the second file's last index 2 becomes 5. When
// one input is missing, no output file is created.
TEST_F(DecFileTest, MergeDecFilesJoinsTwoFilesAndFailsWhenOneIsMissing) {
    Write("a.dec", OneTriangleDec());
    Write("b.dec", OneTriangleDec());
    ASSERT_TRUE(MergeDecFiles("ab.dec", "a.dec", "b.dec"));
    ASSERT_TRUE(a_->ReadDec("ab.dec"));
    EXPECT_EQ(a_->m_nTriangles, 2u);
    EXPECT_EQ(a_->m_nVertices, 6u);
    EXPECT_EQ(a_->m_pIndices[5], 5);
    EXPECT_FALSE(MergeDecFiles("ac.dec", "a.dec", "c.dec"));
    EXPECT_FALSE(std::filesystem::exists(dir_->path() / "ac.dec"));
}

}  // namespace
}  // namespace cell_test
