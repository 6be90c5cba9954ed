// A test program that crashes ends at once with its exception's code and says where, however
// it crashes; one that indexes a container past its end stops there.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/support/test_process.h"

namespace {

using ::testing::StartsWith;

// What a report line that begins with `label` says after it.
std::string Named(const std::string& output, const std::string& label) {
    const size_t at = output.find(label);
    if (at == std::string::npos) return "";
    const size_t from = at + label.size();
    return output.substr(from, output.find('\n', from) - from);
}

TEST(CrashReportTest, ACrashingTestProgramEndsAtOnceAndSaysWhere) {
    const struct {
        const char* test;
        DWORD exit_code;
        const char* says[4];  // what the output holds, in order
        const char* caller;   // how the report's second frame begins; nullptr: no report
    } cases[] = {
        {"ReadsAnUnmappedAddress", EXCEPTION_ACCESS_VIOLATION,
         {"[crash] exception 0xc0000005 at 0x", ", reading 0x10, thread 0x", "[crash]   in crash_child.exe+0x",
          "[crash]   #1 "},
         "crash_child.exe+0x"},
        // The thread's function may be the crashed frame itself, called from the system's DLLs.
        {"ReadsAnUnmappedAddressOnAnotherThread", EXCEPTION_ACCESS_VIOLATION,
         {"[crash] exception 0xc0000005", ", reading 0x10", "[crash]   in crash_child.exe+0x", "[crash]   #1 "}, ""},
        {"ReadsAnUnmappedAddressWhileAnotherThreadHoldsTheHeap", EXCEPTION_ACCESS_VIOLATION,
         {"[crash] exception 0xc0000005", ", reading 0x10", "[crash]   in crash_child.exe+0x", "[crash]   #1 "},
         "crash_child.exe+0x"},
        // libstdc++'s check in the test build: its message, then abort's exit code.
        {"IndexesPastTheEnd", 3, {"Assertion '__n < this->size()' failed", "", "", ""}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.test);
        const ULONGLONG start = GetTickCount64();
        const std::string filter = std::string("--gtest_filter=Crash.") + c.test;
        const qctest::CHILD_RESULT r =
            qctest::RunBesideTest(L"crash_child.exe", std::wstring(filter.begin(), filter.end()), 60000);
        const ULONGLONG took_ms = GetTickCount64() - start;
        ASSERT_TRUE(r.ran) << r.output;
        EXPECT_LT(took_ms, 30000u) << "it waited for something after the crash";
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        size_t at = 0;
        for (const char* text : c.says) {
            at = r.output.find(text, at);
            ASSERT_NE(at, std::string::npos) << text << "\n" << r.output;
        }
        if (!c.caller) continue;
        // The frames are the crashed thread's, from the place of the fault on.
        EXPECT_EQ(Named(r.output, "[crash]   #0 "), Named(r.output, "[crash]   in ")) << r.output;
        EXPECT_THAT(Named(r.output, "[crash]   #1 "), StartsWith(c.caller)) << r.output;
    }
}

}  // namespace
