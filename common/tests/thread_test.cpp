/*
 * Takes the thread record TThread_t through start, pause, resume and stop with real threads.
 * Record and worker work together through the record's fields: the worker ends its loop on
 * m_bQuit, parks while CheckPause says so, and sets m_hRunning after a pass, which Resume waits
 * for. m_nState reads 0 without a thread, 1 when paused and 2 when running. A worker that does not
 * end within the time limit of a stop is terminated, so saw_quit tells an orderly end from a
 * forced one.
 */
#include "common/thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A worker of the usual shape: parks while paused, counts its passes, waits on a wake event.
struct WORKER {
    TThread_t thread;
    // Auto-reset, so one signal ends one wait of the loop.
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> passes{0};
    std::atomic<bool> saw_quit{false};

    ~WORKER() { CloseHandle(wake); }

    static DWORD WINAPI LoopThread(void* param) {
        WORKER* w = static_cast<WORKER*>(param);
        while (!w->thread.m_bQuit) {
            // A parked worker looks again every 20 ms, and the loop condition is tested each time,
            // so it can also quit while parked.
            if (w->thread.CheckPause()) {
                Sleep(20);
                continue;
            }
            ++w->passes;  // counted before the acknowledgement that Resume waits for
            SetEvent(w->thread.m_hRunning);
            // The limit of 50 ms lets the loop notice a pause or a quit even if nobody signals
            // wake.
            WaitForSingleObject(w->wake, 50);
        }
        // Reached only by leaving the loop; a terminated thread leaves it false.
        w->saw_quit = true;
        return 0;
    }

    // Sets the event param, then never ends.
    static DWORD WINAPI BusyThread(void* param) {
        SetEvent(static_cast<HANDLE>(param));
        for (;;) Sleep(1000);
    }

    static DWORD WINAPI ReturnAtOnceThread(void*) { return 0; }
};

// Starts a worker that never ends and returns once it runs its loop: a thread terminated while
// it still starts up may leave the process's loader or heap state half changed.
bool StartBusy(TThread_t& t) {
    HANDLE running = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool started =
        t.Start(&WORKER::BusyThread, running, 0) == 2 && WaitForSingleObject(running, 10000) == WAIT_OBJECT_0;
    // After a successful wait BusyThread is past its only use of the event, so the handle can be
    // closed.
    CloseHandle(running);
    return started;
}

TEST(ThreadTest, OperationsWithoutAThreadOnlyResetTheRecord) {
    TThread_t t;
    // With no thread to park, the state has to stay 0 and not become 1.
    t.Pause(TRUE);
    t.Resume();
    EXPECT_EQ(t.m_nState, 0);
    t.Stop(nullptr, 1000);
    t.StopEx(1000, TRUE);
    EXPECT_EQ(t.m_nState, 0);
    EXPECT_EQ(t.m_hThread, nullptr);
    EXPECT_EQ(t.m_bQuit, 0);
}

TEST(ThreadTest, PauseParksTheWorkerAndResumeWaitsForItsNextPass) {
    WORKER w;
    ASSERT_EQ(w.thread.Start(&WORKER::LoopThread, &w, THREAD_PRIORITY_ABOVE_NORMAL), 2);
    EXPECT_EQ(GetThreadPriority(w.thread.m_hThread), THREAD_PRIORITY_ABOVE_NORMAL);
    w.thread.Pause(TRUE);
    EXPECT_EQ(w.thread.m_nState, 1);
    int parked = w.passes;
    // A worker that was not parked would make a pass at once on this signal, and more during the
    // sleep.
    SetEvent(w.wake);
    Sleep(100);
    EXPECT_LE(w.passes, parked + 1) << "a parked worker runs at most the pass it was in";
    w.thread.Resume();
    EXPECT_EQ(w.thread.m_nState, 2);
    // No further wait is needed: the worker counts the pass before it signals m_hRunning, and
    // Resume returns after that signal.
    EXPECT_GT(w.passes, parked);
    w.thread.Stop(w.wake, 5000);
    EXPECT_TRUE(w.saw_quit);
}

TEST(ThreadTest, StopOfAParkedWorkerLetsItSeeQuitAndCanStartAgain) {
    WORKER w;
    ASSERT_EQ(w.thread.Start(&WORKER::LoopThread, &w, 0), 2);
    w.thread.Pause(TRUE);
    w.thread.Stop(w.wake, 5000);
    EXPECT_TRUE(w.saw_quit) << "the worker ended by itself, not terminated";
    EXPECT_EQ(w.thread.m_nState, 0);
    EXPECT_EQ(w.thread.m_hThread, nullptr);

    // Cleared because the first round set it; otherwise the last check would prove nothing about
    // the second.
    w.saw_quit = false;
    int before = w.passes;
    // Start has to clear m_bQuit, or the loop would end before its first pass. The passes counter
    // runs on from the first round, hence the comparison with before.
    ASSERT_EQ(w.thread.Start(&WORKER::LoopThread, &w, 0), 2);
    w.thread.Pause(TRUE);
    w.thread.Resume();
    EXPECT_GT(w.passes, before);
    w.thread.Stop(w.wake, 5000);
    EXPECT_TRUE(w.saw_quit);
}

TEST(ThreadTest, StopWithZeroTimeoutTerminatesABusyWorker) {
    TThread_t t;
    ASSERT_TRUE(StartBusy(t));
    // Stop clears the handle in the record, so a duplicate is needed to see afterwards that the
    // thread has really ended.
    HANDLE copy;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), t.m_hThread, GetCurrentProcess(), &copy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    t.Stop(nullptr, 0);
    EXPECT_EQ(t.m_nState, 0);
    EXPECT_EQ(WaitForSingleObject(copy, 5000), WAIT_OBJECT_0);
    CloseHandle(copy);
}

TEST(ThreadTest, StopOfAPausedRecordWhoseWorkerReturnedDoesNotWait) {
    TThread_t t;
    ASSERT_EQ(t.Start(&WORKER::ReturnAtOnceThread, nullptr, 0), 2);
    WaitForSingleObject(t.m_hThread, 5000);
    t.m_nState = 1;  // parked by itself after its job, then returned
    DWORD start = GetTickCount();
    // A returned worker can no longer answer a resume, so with INFINITE a stop that waited for an
    // answer would hang here.
    t.Stop(nullptr, INFINITE);
    // The unsigned difference stays right even if the tick count wraps between the two calls.
    EXPECT_LT(GetTickCount() - start, 2000u);
    EXPECT_EQ(t.m_nState, 0);
}

TEST(ThreadTest, StopExWithPumpDispatchesWindowMessages) {
    WORKER w;
    ASSERT_EQ(w.thread.Start(&WORKER::LoopThread, &w, 0), 2);
    // Static, because the window procedure in the local class cannot reach the test's ordinary
    // locals.
    static std::atomic<int> dispatched{0};
    struct Proc {
        static LRESULT CALLBACK Wnd(HWND h, UINT m, WPARAM wp, LPARAM lp) {
            if (m == WM_APP) ++dispatched;
            return DefWindowProcW(h, m, wp, lp);
        }
    };
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &Proc::Wnd;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"QcThreadTestWindow";
    RegisterClassW(&wc);
    // A window's posted messages are dispatched by the thread that made it, so they wait until
    // this thread pumps.
    HWND hwnd = CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    PostMessageW(hwnd, WM_APP, 0, 0);
    // The worker never quits by itself within the time-out: it ignores m_bQuit while busy.
    TThread_t busy;
    ASSERT_TRUE(StartBusy(busy));
    PostMessageW(hwnd, WM_APP, 0, 0);
    // The pump runs while the stop waits its 300 ms and delivers both messages posted above; the
    // busy worker is then terminated.
    busy.StopEx(300, TRUE);
    EXPECT_EQ(dispatched, 2);
    EXPECT_EQ(busy.m_nState, 0);
    // No wake event is passed here, so the worker sees the quit when its own 50 ms wait runs out,
    // well within the limit.
    w.thread.StopEx(5000, TRUE);
    EXPECT_TRUE(w.saw_quit);
    DestroyWindow(hwnd);
}

}  // namespace
