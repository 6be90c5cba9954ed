#include "service/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// True when another thread takes the lock within wait_ms (it returns as soon as it has).
bool FreeForOthers(TLock_t& lock, DWORD wait_ms) {
    std::atomic<bool> taken{false};
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        lock.Lock();
        taken = true;
        lock.Unlock();
        SetEvent(done);
    });
    bool got = WaitForSingleObject(done, wait_ms) == WAIT_OBJECT_0;
    other.detach();  // still blocked when the lock is held; it ends once the holder releases
    if (!got) {
        lock.Unlock();  // let the waiter through, then take the lock back
        WaitForSingleObject(done, INFINITE);
        lock.Lock();
    }
    CloseHandle(done);
    return got && taken;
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
