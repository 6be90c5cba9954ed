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

}  // namespace
