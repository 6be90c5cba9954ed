#include "service/lock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// True when another thread takes the lock within wait_ms (it returns as soon as it has). The
// caller's hold is given up for a moment when it is not, so that the other thread can end.
bool FreeForOthers(TLock_t& lock, DWORD wait_ms) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        lock.Lock();
        lock.Unlock();
        SetEvent(done);
    });
    bool got = WaitForSingleObject(done, wait_ms) == WAIT_OBJECT_0;
    if (!got) lock.Unlock();
    other.join();
    if (!got) lock.Lock();
    CloseHandle(done);
    return got;
}

TEST(LockTest, NestedLockIsFreeForOthersOnlyAfterEveryUnlock) {
    TLock_t lock;
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    EXPECT_FALSE(FreeForOthers(lock, 300));
    lock.Unlock();
    EXPECT_TRUE(FreeForOthers(lock, 10000));
}

int ReturnFromTheMiddle(TLock_t* lock, bool early) {
    ATLock_t hold(lock);
    if (early) return 1;
    return 2;
}

TEST(LockTest, ScopedLockerReleasesOnEveryExit) {
    TLock_t lock;
    EXPECT_EQ(ReturnFromTheMiddle(&lock, true), 1);
    EXPECT_TRUE(FreeForOthers(lock, 10000));
    EXPECT_EQ(ReturnFromTheMiddle(&lock, false), 2);
    EXPECT_TRUE(FreeForOthers(lock, 10000));
}

TEST(LockTest, GuardsACounterUnderContention) {
    TLock_t lock;
    long counter = 0;
    std::thread threads[4];
    for (auto& t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < 50000; ++i) {
                ATLock_t hold(&lock);
                long v = counter;
                counter = v + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 200000);
}

}  // namespace
