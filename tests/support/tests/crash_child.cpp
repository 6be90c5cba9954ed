// Crashes or ends on purpose, one way per case, for the tests of the crash report and of the
// process starter: built as a test program (the test main, the test code's checks), run by them
// one case at a time.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "tests/support/test_process.h"

namespace {

// An address that is never mapped, hidden from the compiler so that it emits a plain load.
volatile uintptr_t g_bad_address = 16;

int ReadBadAddress() { return *reinterpret_cast<volatile int*>(g_bad_address); }

DWORD WINAPI ReadBadAddressThread(void*) { return DWORD(ReadBadAddress()); }

struct HEAP_HOLDER {
    HANDLE held;
};

DWORD WINAPI HoldTheHeapThread(void* p) {
    HeapLock(GetProcessHeap());
    SetEvent(static_cast<HEAP_HOLDER*>(p)->held);
    Sleep(INFINITE);
    return 0;
}

TEST(Crash, ReadsAnUnmappedAddress) { ReadBadAddress(); }

TEST(Crash, ReadsAnUnmappedAddressOnAnotherThread) {
    HANDLE thread = CreateThread(nullptr, 0, ReadBadAddressThread, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
}

// The report must not wait for a heap that another thread holds (or a crash has broken).
TEST(Crash, ReadsAnUnmappedAddressWhileAnotherThreadHoldsTheHeap) {
    HEAP_HOLDER holder = {CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    CreateThread(nullptr, 0, HoldTheHeapThread, &holder, 0, nullptr);
    WaitForSingleObject(holder.held, INFINITE);
    ReadBadAddress();
}

TEST(Crash, IndexesPastTheEnd) {
    std::vector<int> v(3);
    volatile size_t past = v.size();
    v[past] = 1;
}

TEST(Child, Sleeps) { Sleep(60000); }

// A process started as the tests start theirs, named on standard output.
void StartSleeper(qctest::CChildProcess_t* child) {
    ASSERT_TRUE(child->Start(qctest::BesideThisProgram(L"crash_child.exe"), L"--gtest_filter=Child.Sleeps"));
    std::printf("started %lu\n", child->Id());
    std::fflush(stdout);
}

TEST(Child, StartsOneAndCrashes) {
    qctest::CChildProcess_t child;
    StartSleeper(&child);
    ReadBadAddress();
}

// As ctest ends a test that ran out of time.
TEST(Child, StartsOneAndIsKilled) {
    qctest::CChildProcess_t child;
    StartSleeper(&child);
    TerminateProcess(GetCurrentProcess(), 1);
}

TEST(Child, StartsOneAndExitsWithoutCleanUp) {
    qctest::CChildProcess_t child;
    StartSleeper(&child);
    ExitProcess(0);
}

}  // namespace
