// The handle count sees every handle of this process and of another one, past the gaps that
// closes leave below handles that stay.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/support/handle_count.h"
#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace {

// Closed where it is, by taking it over and closing the copy.
void CloseIn(HANDLE process, HANDLE h) {
    HANDLE mine = nullptr;
    if (DuplicateHandle(process, h, GetCurrentProcess(), &mine, 0, FALSE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
        CloseHandle(mine);
    else
        ADD_FAILURE() << "error " << GetLastError();
}

// 300 events made in `process`, of which the first 100 and every other one are closed again.
std::vector<HANDLE> EventsWithGapsIn(HANDLE process) {
    std::vector<HANDLE> kept;
    for (int i = 0; i < 300; ++i) {
        HANDLE theirs = nullptr;
        if (!DuplicateHandle(GetCurrentProcess(), CreateEventW(nullptr, TRUE, FALSE, nullptr), process, &theirs, 0,
                             FALSE, DUPLICATE_SAME_ACCESS | DUPLICATE_CLOSE_SOURCE))
            ADD_FAILURE() << "error " << GetLastError();
        else if (i < 100 || i % 2)
            CloseIn(process, theirs);
        else
            kept.push_back(theirs);
    }
    return kept;
}

// The count of a process that holds its handles still, once two counts agree.
long SettledCount(DWORD pid) {
    long last = -1, now = -1;
    qctest::WaitUntil(
        [&] {
            last = now;
            now = ProcessHandleCount(pid);
            return now > 0 && now == last;
        },
        20000, 300);
    return now == last ? now : -1;
}

TEST(HandleCountTest, CountsThisProcessAndAnotherAcrossTheGapsThatClosesLeave) {
    qctest::CChildProcess_t child;
    ASSERT_TRUE(child.Start(qctest::BesideThisProgram(L"crash_child.exe"), L"--gtest_filter=Child.Sleeps"));
    HANDLE other = OpenProcess(PROCESS_DUP_HANDLE, FALSE, child.Id());
    ASSERT_NE(other, nullptr);
    const struct {
        const char* whose;
        DWORD pid;
        HANDLE process;
    } cases[] = {{"this process", GetCurrentProcessId(), GetCurrentProcess()}, {"another", child.Id(), other}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whose);
        const long before = SettledCount(c.pid);
        ASSERT_GT(before, 0);
        std::vector<HANDLE> kept = EventsWithGapsIn(c.process);
        EXPECT_EQ(ProcessHandleCount(c.pid), before + long(kept.size()));
        for (HANDLE h : kept) CloseIn(c.process, h);
        EXPECT_EQ(ProcessHandleCount(c.pid), before);
    }
    CloseHandle(other);
}

}  // namespace
