/*
 * Tests the global sprite queue, a singly linked list that hangs off a static sentinel head. Add,
 * Clear, Unlink and Draw all keep its static tail pointer and count in step. The first fixture
 * exercises the list on its own. The draw fixture builds a four-texel texture and reads back the
 * 16-bit back buffer to check what each draw mode produces. Every test clears the queue on entry
 * and on exit, because the queue's state is static and outlives a single test.
 */
#include "graphics/sprite_queue.h"

#include <vector>

#include "tests/graphics/graphics_fixture.h"

namespace graphics_test {
namespace {

// Queues a sprite from a rectangle one texel wide and one high that starts at column left, scaled
// 4x4. In the draw fixture's 4x1 texture, left therefore picks the colour, and the sprite covers
// 4x4 pixels. Pivot, angle and flags are zero.
bool AddAt(float x, float y, float left, D3DCOLOR colour = 0xFFFFFFFF) {
    return g_spriteQueue.Add(VECTOR(x, y, 0), VECTOR2(4, 4), VECTOR(), VECTOR(), colour, left, 0, left + 1, 1, 0);
}

// Walks from the sentinel's successor to the null link, so the result lists x positions in queue
// order and never includes the sentinel.
std::vector<float> QueuedXs() {
    std::vector<float> xs;
    for (SPRITE_QUEUE* n = SPRITE_QUEUE::m_head.m_pNext; n; n = n->m_pNext) xs.push_back(n->m_sprite.m_vPos.x);
    return xs;
}

class SpriteQueueTest : public ::testing::Test {
protected:
    // The queue's members are static, so nodes left by one test would otherwise appear in the
    // next.
    void SetUp() override { g_spriteQueue.Clear(); }
    void TearDown() override { g_spriteQueue.Clear(); }
};

TEST_F(SpriteQueueTest, SpritesQueueInTheOrderTheyWereAddedWithEveryValueCopied) {
    // Every argument is distinct, so each checked field can only have come from its own parameter.
    // The order is pos, scale, pivot, angle, colour, then left, top, right, bottom and flags.
    ASSERT_TRUE(g_spriteQueue.Add(VECTOR(1, 2, 3), VECTOR2(4, 5), VECTOR(6, 7, 8), VECTOR(9, 10, 11), 0x12345678, 12,
                                  13, 14, 15, 0x44));
    ASSERT_TRUE(AddAt(20, 0, 0));
    ASSERT_TRUE(AddAt(30, 0, 0));
    EXPECT_EQ(SPRITE_QUEUE::m_nCount, 3);
    EXPECT_EQ(QueuedXs(), (std::vector<float>{1, 20, 30}));
    EXPECT_EQ(SPRITE_QUEUE::m_pTail->m_sprite.m_vPos.x, 30.0f);
    const SPRITE& s = SPRITE_QUEUE::m_head.m_pNext->m_sprite;
    EXPECT_FLOAT_EQ(s.m_vScale.y, 5);
    EXPECT_FLOAT_EQ(s.m_vPivot.z, 8);
    EXPECT_FLOAT_EQ(s.m_vAngle.x, 9);
    EXPECT_EQ(s.m_color, 0x12345678u);
    EXPECT_FLOAT_EQ(s.m_fLeft, 12);
    EXPECT_FLOAT_EQ(s.m_fBottom, 15);
    EXPECT_EQ(s.m_nFlags, 0x44);
}

TEST_F(SpriteQueueTest, ClearFreesEveryNodeAndTheNextAddFollowsTheHead) {
    AddAt(1, 0, 0);
    AddAt(2, 0, 0);
    g_spriteQueue.Clear();
    EXPECT_EQ(SPRITE_QUEUE::m_nCount, 0);
    EXPECT_EQ(SPRITE_QUEUE::m_head.m_pNext, nullptr);
    // The tail returns to the sentinel, so the next Add links straight after the head with no
    // special empty case.
    EXPECT_EQ(SPRITE_QUEUE::m_pTail, &SPRITE_QUEUE::m_head);
    AddAt(3, 0, 0);
    ASSERT_NE(SPRITE_QUEUE::m_head.m_pNext, nullptr);
    EXPECT_EQ(SPRITE_QUEUE::m_head.m_pNext, SPRITE_QUEUE::m_pTail);
    EXPECT_EQ(QueuedXs(), (std::vector<float>{3}));
    g_spriteQueue.Clear();
    g_spriteQueue.Clear();  // an empty queue: nothing to do
    // Release and Init both succeed on the emptied queue.
    EXPECT_TRUE(g_spriteQueue.Release());
    EXPECT_TRUE(g_spriteQueue.Init());
}

TEST_F(SpriteQueueTest, UnlinkRemovesOneNodeAndMendsTheTail) {
    AddAt(1, 0, 0);
    AddAt(2, 0, 0);
    AddAt(3, 0, 0);
    SPRITE_QUEUE* first = SPRITE_QUEUE::m_head.m_pNext;
    // Unlink takes the predecessor and the node to drop; here it removes the second of three.
    g_spriteQueue.Unlink(first, first->m_pNext);
    EXPECT_EQ(QueuedXs(), (std::vector<float>{1, 3}));
    g_spriteQueue.Unlink(first, first->m_pNext);  // the last node
    // Dropping the last node has to pull the tail back to its predecessor, otherwise the next Add
    // would link after a node that is no longer in the list.
    EXPECT_EQ(SPRITE_QUEUE::m_pTail, first);
    EXPECT_EQ(SPRITE_QUEUE::m_nCount, 1);
    AddAt(4, 0, 0);
    EXPECT_EQ(QueuedXs(), (std::vector<float>{1, 4}));
}

class SpriteQueueDrawTest : public GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        Start();
        g_spriteQueue.Clear();
        // Texel 0 is red, 1 blue, 2 white and 3 green, so AddAt's left argument chooses the
        // sprite's colour.
        ASSERT_TRUE(texture_.CreateTexture(4, 1, D3DFMT_A8R8G8B8));
        LockTexture32(texture_.m_pTexture, &texture_.m_lock);
        texture_.m_lock.m_pBits32[0] = 0xFFFF0000;
        texture_.m_lock.m_pBits32[1] = 0xFF0000FF;
        texture_.m_lock.m_pBits32[2] = 0xFFFFFFFF;
        texture_.m_lock.m_pBits32[3] = 0xFF00FF00;
        UnlockTexture(texture_.m_pTexture);
    }
    void TearDown() override {
        g_spriteQueue.Clear();
        texture_.Release();
        GraphicsTest::TearDown();
    }
    static WORD BackPixel(int x, int y) {
        D3DLOCKED_RECT lr{};
        // 0xDEAD marks a failed lock and matches none of the expected colours.
        if (FAILED(GetBackBufferSurface()->LockRect(&lr, nullptr, D3DLOCK_READONLY))) return 0xDEAD;
        // Pitch is in bytes, so halving it gives the row length in 16-bit pixels.
        WORD p = static_cast<const WORD*>(lr.pBits)[y * (lr.Pitch / 2) + x];
        GetBackBufferSurface()->UnlockRect();
        return p;
    }
    static void Clear() { GetGraphicsDevice()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }

    TEXTURE texture_;
};

TEST_F(SpriteQueueDrawTest, LaterSpritesCoverEarlierOnesAndTheQueueIsKept) {
    AddAt(99.5f, 99.5f, 0);  // red, 4x4 from (100, 100)
    AddAt(101.5f, 101.5f, 1);  // blue over its lower-right part
    // Drawing twice from a cleared target shows that Draw leaves the queue in place: the second
    // pass gives the same picture and count.
    for (int pass = 0; pass < 2; ++pass) {
        Clear();
        g_spriteQueue.Draw(&texture_, SPRITE_QUEUE_SCREEN);
        // (102,102) lies in both sprites, so blue (0x001F) there rather than red (0xF800) means
        // the later sprite was drawn over the earlier one.
        EXPECT_EQ(BackPixel(100, 100), 0xF800) << pass;
        EXPECT_EQ(BackPixel(102, 102), 0x001F) << pass;
        EXPECT_EQ(BackPixel(105, 105), 0x001F) << pass;
        EXPECT_EQ(SPRITE_QUEUE::m_nCount, 2);
    }
}

TEST_F(SpriteQueueDrawTest, ModeOneDrawsTheQueueInTheWorld) {
    AddAt(0, 0, 0);
    AddAt(5, 0, 1);
    g_spriteQueue.Draw(&texture_, SPRITE_QUEUE_WORLD);
    // World mode writes billboard vertices, four per queued sprite, hence 8 for the two added
    // here.
    ASSERT_NE(texture_.m_pVB, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    texture_.m_pVB->GetDesc(&desc);
    EXPECT_EQ(desc.FVF, BILLBOARD_VERTEX_FVF);
    EXPECT_EQ(desc.Size, 8 * sizeof(BILLBOARD_VERTEX));
}

TEST_F(SpriteQueueDrawTest, EmptyQueuesAndUnknownModesDrawNothing) {
    g_spriteQueue.Draw(&texture_, SPRITE_QUEUE_SCREEN);
    // With an empty queue Draw returns before any vertex buffer is created.
    EXPECT_EQ(texture_.m_pVB, nullptr);
    AddAt(99.5f, 99.5f, 0);
    Clear();
    // Mode 2 is neither screen nor world: it creates no buffer, changes no pixel and leaves the
    // queued sprite in place.
    g_spriteQueue.Draw(&texture_, 2);
    EXPECT_EQ(texture_.m_pVB, nullptr);
    EXPECT_EQ(BackPixel(100, 100), 0);
    EXPECT_EQ(SPRITE_QUEUE::m_nCount, 1);
}

}  // namespace
}  // namespace graphics_test
