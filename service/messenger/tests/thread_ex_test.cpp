/*
 * Runs a small worker on a real thread and checks the two ways a stop can end: the worker leaves
 * its loop on the quit flag, or it ignores the flag and is ended by force after the timeout. WORK
 * carries the settings in and the observed priority out.
 */
#include "service/messenger/thread_ex.h"

#include <gtest/gtest.h>

#include "tests/support/wait_until.h"

namespace {

struct WORK {
    TThreadEx_t thread;
    volatile LONG priority = 0;
    volatile LONG ignore_quit = 0;
};

unsigned __stdcall Worker(void* ctx) {
    WORK* w = static_cast<WORK*>(ctx);
    w->priority = GetThreadPriority(GetCurrentThread());
    while (!w->thread.m_bQuit || w->ignore_quit) Sleep(5);
    if (w->thread.m_hQuitEvent) SetEvent(w->thread.m_hQuitEvent);
    return 0;
}

TEST(ThreadEx, StartsWithItsPriorityAndStopsOnItsQuitEvent) {
    WORK w;
    EXPECT_EQ(w.thread.Start(&Worker, &w, true, THREAD_PRIORITY_BELOW_NORMAL), int(TThreadEx_t::STATE_RUNNING));
    EXPECT_NE(w.thread.m_hQuitEvent, nullptr);
    EXPECT_EQ(w.thread.Start(&Worker, &w, true, 0), int(TThreadEx_t::STATE_NONE));  // one at a time
    // Below normal is -1, so any nonzero value shows that the worker has stored its priority.
    qctest::WaitUntil([&] { return w.priority != 0; }, 1000);
    EXPECT_EQ(w.priority, THREAD_PRIORITY_BELOW_NORMAL);
    w.thread.Stop(true, 5000);
    EXPECT_EQ(w.thread.m_nState, int(TThreadEx_t::STATE_NONE));
    EXPECT_EQ(w.thread.m_hThread, nullptr);
    EXPECT_EQ(w.thread.m_hQuitEvent, nullptr);
    EXPECT_EQ(w.thread.m_bQuit, 0);
}

TEST(ThreadEx, AThreadThatDoesNotEndInTimeIsTerminated) {
    WORK w;
    w.ignore_quit = 1;
    ASSERT_EQ(w.thread.Start(&Worker, &w, false, 0), int(TThreadEx_t::STATE_RUNNING));
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD start = GetTickCount();
    w.thread.StopEx(wake, false, 200);
    // The bound is far above the 200 ms given, to allow for a slow machine.
    EXPECT_LT(GetTickCount() - start, 3000u);
    // A zero wait succeeds only if StopEx has signalled the event it was handed.
    EXPECT_EQ(WaitForSingleObject(wake, 0), DWORD(WAIT_OBJECT_0));
    EXPECT_EQ(w.thread.m_hThread, nullptr);
    CloseHandle(wake);
}

}  // namespace
