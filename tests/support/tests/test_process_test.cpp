// A process that a test starts ends with the test process, however that ends.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "tests/support/test_process.h"

namespace {

TEST(TestProcessTest, WhatATestStartedEndsWithTheTestProcess) {
    for (const char* test : {"StartsOneAndCrashes", "StartsOneAndIsKilled", "StartsOneAndExitsWithoutCleanUp"}) {
        SCOPED_TRACE(test);
        const std::string filter = std::string("--gtest_filter=Child.") + test;
        const qctest::CHILD_RESULT r =
            qctest::RunBesideTest(L"crash_child.exe", std::wstring(filter.begin(), filter.end()), 60000);
        ASSERT_TRUE(r.ran) << r.output;
        const size_t at = r.output.find("started ");
        ASSERT_NE(at, std::string::npos) << r.output;
        const DWORD pid = DWORD(std::strtoul(r.output.c_str() + at + 8, nullptr, 10));
        // Gone already, or going.
        HANDLE child = OpenProcess(SYNCHRONIZE, FALSE, pid);
        if (!child) continue;
        EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0) << "process " << pid << " outlived its starter";
        CloseHandle(child);
    }
}

// A program that never got to its end has no exit code that a caller could take for success.
TEST(TestProcessTest, AProgramThatDidNotEndInTimeOrDidNotStartHasNoExitCode) {
    const struct {
        std::wstring program, arguments;
        const char* said;
    } cases[] = {
        {qctest::BesideThisProgram(L"crash_child.exe"), L"--gtest_filter=Child.Sleeps", "[ended after 1500 ms]\n"},
        {qctest::BesideThisProgram(L"no_such_program.exe"), L"", "[could not start: error 2]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        const qctest::CHILD_RESULT r = qctest::RunProgram(c.program, c.arguments, 1500);
        EXPECT_FALSE(r.ran);
        EXPECT_NE(r.exit_code, 0u);
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
    }
}

}  // namespace
