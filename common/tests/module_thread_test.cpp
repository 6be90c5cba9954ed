/*
 * Tests the thread record CModuleThread_t: what its stop, ask and restart return and leave behind,
 * and that a running thread keeps its DLL loaded. The routine runs on the new thread and notes
 * what it saw in its owner, while the test thread polls those notes with a time limit before it
 * checks them. A running routine holds a reference to its owner, which is a local of the test. A
 * count back at 1 therefore shows that the thread has finished with the owner, and this has to
 * come before the owner goes out of scope.
 */
#include "common/module_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/support/wait_until.h"

namespace {

const DWORD kBoundMs = 10000;  // no wait of a routine or a test lasts longer

// Counts its references, as the owner of a thread does; never deleted through them.
struct COUNTED {
    // The 1 is the test's own reference, so 2 means that one routine holds the owner as well.
    volatile LONG refs = 1;
    void AddRef() { InterlockedIncrement(&refs); }
    void Release() { InterlockedDecrement(&refs); }
    LONG Refs() const { return refs; }
};

// A thread and its owner. The routine waits for its quit, then, when it lingers, until it is
// let go; with selfStop it first stops its own thread.
struct WORKER : COUNTED {
    CModuleThread_t thread;
    // Manual-reset and set from the start, so a routine passes it at once unless the test has
    // reset it.
    HANDLE letGo = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    bool selfStop = false;
    // Counters rather than flags, because a restart runs the routine twice on the same owner.
    std::atomic<int> entered{0}, returned{0};
    // Each starts at the opposite of the value the test expects, so that a note never written
    // makes the test fail.
    std::atomic<bool> wasCurrent{false}, sawQuit{false}, selfStopResult{true};

    ~WORKER() { CloseHandle(letGo); }

    static void Routine(COUNTED* owner, HANDLE quit) {
        WORKER* w = static_cast<WORKER*>(owner);
        // Noted before entered goes up, so a test that has seen the entry can rely on it.
        w->wasCurrent = w->thread.IsCurrentThread();
        ++w->entered;
        // Waiting for its own end would never finish, so even with INFINITE this call only sets
        // the quit and returns false. The wait below then finds the quit set.
        if (w->selfStop) w->selfStopResult = w->thread.Stop(INFINITE);
        w->sawQuit = WaitForSingleObject(quit, kBoundMs) == WAIT_OBJECT_0;
        WaitForSingleObject(w->letGo, kBoundMs);
        ++w->returned;
    }

    bool Entered(int n) {
        return qctest::WaitUntil([&] { return entered == n; }, kBoundMs);
    }
};

TEST(ModuleThread, StopsFromEverySide) {
    enum ACTION { STOP, STOP_FROM_ROUTINE, ASK_THEN_STOP, START_AGAIN_THEN_STOP };
    // The 50 ms case runs into its limit because letGo stays reset, so the routine cannot return
    // even after its quit.
    const struct {
        const char* name;
        ACTION action;
        DWORD timeoutMs;  // of the test's stop
        bool lingers;     // the routine stays past its quit until let go
        bool stopped;     // what the stop returns
    } cases[] = {
        {"stop from another thread", STOP, INFINITE, false, true},
        {"stop within its time limit", STOP, kBoundMs, false, true},
        {"stop past its time limit", STOP, 50, true, false},
        {"stop from the routine itself only asks", STOP_FROM_ROUTINE, INFINITE, false, false},
        {"ask, then stop", ASK_THEN_STOP, INFINITE, false, true},
        {"a start while running stops the first", START_AGAIN_THEN_STOP, INFINITE, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WORKER w;
        w.selfStop = c.action == STOP_FROM_ROUTINE;
        if (c.lingers) ResetEvent(w.letGo);
        ASSERT_TRUE(w.thread.Start(&WORKER::Routine, &w));
        // A routine that stops itself may already have done so by now, so the running state cannot
        // be checked in that case.
        if (!w.selfStop) {
            EXPECT_TRUE(w.thread.IsRunning());
        }
        ASSERT_TRUE(w.Entered(1));
        EXPECT_TRUE(w.wasCurrent) << "the routine runs on the record's thread";
        EXPECT_FALSE(w.thread.IsCurrentThread());

        bool stopped = false;
        switch (c.action) {
        case STOP:
            EXPECT_EQ(w.Refs(), 2) << "held while the routine runs";
            stopped = w.thread.Stop(c.timeoutMs);
            break;
        case STOP_FROM_ROUTINE:
            // selfStopResult is written before returned goes up, so after this wait it is final.
            ASSERT_TRUE(qctest::WaitUntil([&] { return w.returned == 1; }, kBoundMs)) << "the routine never returned";
            stopped = w.selfStopResult;
            break;
        case ASK_THEN_STOP:
            // Ask only signals the quit: the routine returns, but the record counts as running
            // until Stop clears it.
            w.thread.Ask();
            ASSERT_TRUE(qctest::WaitUntil([&] { return w.returned == 1; }, kBoundMs));
            EXPECT_TRUE(w.thread.IsRunning()) << "running until stopped";
            stopped = w.thread.Stop(c.timeoutMs);
            break;
        case START_AGAIN_THEN_STOP:
            // Start stops the running thread first and waits for it, so returned is already 1 when
            // it comes back.
            ASSERT_TRUE(w.thread.Start(&WORKER::Routine, &w));
            EXPECT_EQ(w.returned, 1) << "the first routine returned before the second started";
            ASSERT_TRUE(w.Entered(2));
            stopped = w.thread.Stop(c.timeoutMs);
            break;
        }
        EXPECT_EQ(stopped, c.stopped);
        // Holds for a stop that timed out too: the record is free although the old routine still
        // runs and holds the owner.
        EXPECT_FALSE(w.thread.IsRunning()) << "a stop lets go of the record";
        EXPECT_TRUE(w.thread.Stop(0)) << "a second stop finds nothing to stop";
        if (stopped) {
            EXPECT_EQ(w.returned, w.entered);
            EXPECT_EQ(w.Refs(), 1) << "the owner is given back once the routine has returned";
        } else if (c.lingers) {
            EXPECT_EQ(w.Refs(), 2) << "held by the routine that still runs";
            // Releases the lingering routine, which the wait below needs in order to see its
            // reference come back.
            SetEvent(w.letGo);
        }
        // The routine uses w and its event until it ends, so w may be destroyed only after this.
        EXPECT_TRUE(qctest::WaitUntil([&] { return w.Refs() == 1; }, kBoundMs));
        EXPECT_TRUE(w.sawQuit);
    }
}

struct PRIORITY_SEEN : COUNTED {
    // The value GetThreadPriority returns on failure, so neither a failed call nor a routine that
    // never ran can pass for the expected priority.
    int priority = THREAD_PRIORITY_ERROR_RETURN;

    static void Routine(COUNTED* owner, HANDLE quit) {
        static_cast<PRIORITY_SEEN*>(owner)->priority = GetThreadPriority(GetCurrentThread());
        WaitForSingleObject(quit, kBoundMs);
    }
};

TEST(ModuleThread, RunsAtItsPriority) {
    PRIORITY_SEEN owner;
    CModuleThread_t thread;
    ASSERT_TRUE(thread.Start(&PRIORITY_SEEN::Routine, &owner, THREAD_PRIORITY_HIGHEST));
    EXPECT_FALSE(thread.Vanished());
    // Once Stop has returned true the routine is over, so the plain int can be read without a
    // lock.
    EXPECT_TRUE(thread.Stop(kBoundMs));
    EXPECT_EQ(owner.priority, THREAD_PRIORITY_HIGHEST);
}

TEST(ModuleThread, HoldsItsModuleUntilTheThreadHasLeft) {
    const wchar_t* name = L"module_thread_probe.dll";
    HMODULE probe = LoadLibraryW(name);
    ASSERT_NE(probe, nullptr);
    typedef BOOL (*StartFn)(HANDLE);
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStart")));
    ASSERT_NE(start, nullptr);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(start(go));
    // Gives up the test's own hold on the DLL; from here on only the thread keeps it loaded.
    FreeLibrary(probe);
    EXPECT_EQ(GetModuleHandleW(name), probe) << "unloaded under its running thread";
    SetEvent(go);
    // The unload happens on the leaving thread some time after go is set, so it is polled for.
    EXPECT_TRUE(qctest::WaitUntil([&] { return GetModuleHandleW(name) == nullptr; }, kBoundMs))
        << "still loaded after its thread left";
    // The thread waits on this handle, so it is closed only after the DLL has gone.
    CloseHandle(go);
}

}  // namespace
