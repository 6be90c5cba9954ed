/*
 * Puts the pool CFifoList through its paces with counted items: a test fills a pool, moves items
 * between its free list and its data list, and checks which pointer comes out next. Items are made
 * and destroyed through ITEM's two static functions, which keep the number alive in g_live. The
 * fixture zeroes that number before a test and expects zero after it, when the pool, a local of
 * the test body, is already gone. So a test has to give back whatever it still holds before it
 * ends.
 */
#include "common/fifolist.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_live{0};
std::atomic<int> g_makeable{-1};  // items NewItem still makes; -1: no limit

struct ITEM {
    int value = 0;
    static ITEM* NewItem() {
        // A refused item is not counted. With g_makeable at 2, two calls succeed and bring it down
        // to 0, and the third returns null.
        if (g_makeable == 0) return nullptr;
        if (g_makeable > 0) --g_makeable;
        ++g_live;
        return new ITEM;
    }
    static void DeleteItem(ITEM* item) {
        if (item == nullptr) return;
        --g_live;
        delete item;
    }
};

class FifoListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals outlive a test, so a limit or a count left by the one before would otherwise
        // carry over.
        g_live = 0;
        g_makeable = -1;
    }
    void TearDown() override { EXPECT_EQ(g_live, 0) << "items leaked or destroyed twice"; }

    // Takes n free items, numbers them 1..n and hands them back as data, in order.
    std::vector<ITEM*> FillData(CFifoList<ITEM>& pool, int n) {
        std::vector<ITEM*> items;
        for (int i = 0; i < n; ++i) {
            // GetFree(0) does not steal from the data list and its result is used unchecked, so
            // the pool needs at least n free items.
            ITEM* item = pool.GetFree(0);
            item->value = i + 1;
            pool.PutData(item);
            items.push_back(item);
        }
        return items;
    }
};

TEST_F(FifoListTest, DataComesOutOldestFirstAndPeekLeavesIt) {
    CFifoList<ITEM> pool;
    EXPECT_EQ(pool.Init(3), 3);
    EXPECT_EQ(pool.GetData(), nullptr);
    EXPECT_EQ(pool.PeekData(), nullptr);
    std::vector<ITEM*> items = FillData(pool, 2);
    EXPECT_EQ(pool.PeekData(), items[0]);
    EXPECT_EQ(pool.PeekData(), items[0]);
    EXPECT_EQ(pool.GetDataCount(), 2);
    EXPECT_EQ(pool.GetData(), items[0]);
    EXPECT_EQ(pool.GetData(), items[1]);
    EXPECT_EQ(pool.GetData(), nullptr);
    // PutFree returns the free count after the call: one of the three was never taken, so the two
    // returns give 2 and 3.
    EXPECT_EQ(pool.PutFree(items[0]), 2);
    EXPECT_EQ(pool.PutFree(items[1]), 3);
}

// GetFree takes the item given back first, GetNewestFree the one given back last; neither takes
// a data item.
TEST_F(FifoListTest, TheNewestFreeItemIsTheOneGivenBackLast) {
    CFifoList<ITEM> pool;
    pool.Init(3);
    std::vector<ITEM*> items = FillData(pool, 3);
    for (ITEM* item : items) EXPECT_EQ(pool.GetData(), item);
    for (ITEM* item : items) pool.PutFree(item);
    EXPECT_EQ(pool.GetNewestFree(), items[2]);
    // With items[2] out, the free list holds items[0] and items[1], and GetFree takes from the
    // front.
    EXPECT_EQ(pool.GetFree(0), items[0]);
    pool.PutFree(items[2]);
    EXPECT_EQ(pool.GetNewestFree(), items[2]);
    pool.PutData(items[0]);
    EXPECT_EQ(pool.GetNewestFree(), items[1]);
    EXPECT_EQ(pool.GetNewestFree(), nullptr) << "the data item stays queued";
    // items[0] is still queued and dies with the pool; the two held here would be counted as leaks
    // if they were not given back.
    pool.PutFree(items[1]);
    pool.PutFree(items[2]);
}

TEST_F(FifoListTest, StealingTakesTheOldestDataOnlyWhenAsked) {
    CFifoList<ITEM> pool;
    pool.Init(2);
    std::vector<ITEM*> items = FillData(pool, 2);
    EXPECT_EQ(pool.GetFree(0), nullptr);
    EXPECT_EQ(pool.GetFree(1), items[0]);
    EXPECT_EQ(pool.GetDataCount(), 1);
    EXPECT_EQ(pool.GetFree(1), items[1]);
    EXPECT_EQ(pool.GetFree(1), nullptr) << "both lists empty";
    pool.PutFree(items[0]);
    pool.PutFree(items[1]);
}

TEST_F(FifoListTest, ResetAppendsDataBehindTheFreeItems) {
    CFifoList<ITEM> pool;
    pool.Init(3);
    std::vector<ITEM*> data = FillData(pool, 2);
    // The one item that is still free; put back, it is the whole free list that Reset appends to.
    ITEM* c = pool.GetFree(0);
    pool.PutFree(c);
    pool.Reset();
    EXPECT_EQ(pool.GetDataCount(), 0);
    EXPECT_EQ(pool.GetFree(0), c);
    EXPECT_EQ(pool.GetFree(0), data[0]);
    EXPECT_EQ(pool.GetFree(0), data[1]);
    for (ITEM* item : {c, data[0], data[1]}) pool.PutFree(item);
}

TEST_F(FifoListTest, ResizeTrimsFromTheBackAndGrows) {
    CFifoList<ITEM> pool;
    pool.Init(5);
    std::vector<ITEM*> first;
    // This points at the pool's own list, so it is read only between LockFree and UnlockFree; the
    // copy keeps the order from before the shrink.
    CFifoList<ITEM>::List* free = pool.LockFree();
    first.assign(free->begin(), free->end());
    pool.UnlockFree();
    EXPECT_EQ(pool.Resize(2), 2);
    EXPECT_EQ(g_live, 2);
    free = pool.LockFree();
    EXPECT_EQ(std::vector<ITEM*>(free->begin(), free->end()), std::vector<ITEM*>(first.begin(), first.begin() + 2));
    pool.UnlockFree();
    EXPECT_EQ(pool.Resize(5), 5);
    EXPECT_EQ(g_live, 5);
}

// An item that cannot be made is not listed: the pool says how many it has, and every free item
// it hands out is a real one.
TEST_F(FifoListTest, InitAndResizeListOnlyTheItemsThatWereMade) {
    CFifoList<ITEM> pool;
    g_makeable = 2;
    EXPECT_EQ(pool.Init(4), 2);
    g_makeable = 1;
    // Growing from 2 to 4 asks for two more items but only one can be made, hence 3.
    EXPECT_EQ(pool.Resize(4), 3);
    EXPECT_EQ(g_live, 3);
    std::vector<ITEM*> taken;
    // The loop ends at the first null, so a null entry in the list would leave taken short of 3.
    for (ITEM* item = pool.GetFree(0); item; item = pool.GetFree(0)) taken.push_back(item);
    EXPECT_EQ(taken.size(), 3u);
    for (ITEM* item : taken) pool.PutFree(item);
}

TEST_F(FifoListTest, ClearLeavesHeldItemsToTheirHolder) {
    CFifoList<ITEM> pool;
    pool.Init(3);
    ITEM* held = pool.GetFree(0);
    FillData(pool, 1);
    pool.Clear();
    // Of the three items one was free, one queued and one held; Clear destroys the first two.
    EXPECT_EQ(g_live, 1) << "only the held item survives";
    pool.PutFree(held);  // lives in the pool again and dies with it
}

TEST_F(FifoListTest, PutFreeWhileHoldingDataDoesNotDeadlockAStealer) {
    CFifoList<ITEM> pool;
    pool.Init(64);
    std::atomic<bool> done{false};
    std::thread stealer([&] {
        // Free list empty most of the time: every call steals.
        for (int i = 0; i < 20000; ++i) {
            ITEM* item = pool.GetFree(1);
            if (item) pool.PutData(item);
        }
        done = true;
    });
    for (int i = 0; i < 20000 && !done; ++i) {
        // This thread asks for the free list while it holds the data lock, and the stealer needs
        // both lists in one call. If the stealer kept the free list while waiting for the data,
        // neither thread could go on.
        pool.LockData();
        ITEM* item = pool.GetData();  // re-entrant for the holder
        if (item) pool.PutFree(item);
        pool.UnlockData();
    }
    stealer.join();
    // Brings the items still queued as data over to the free list, so that one size covers all 64.
    pool.Reset();
    int count = 0;
    CFifoList<ITEM>::List* free = pool.LockFree();
    count = int(free->size());
    pool.UnlockFree();
    EXPECT_EQ(count, 64) << "no item lost or duplicated under contention";
}

}  // namespace
