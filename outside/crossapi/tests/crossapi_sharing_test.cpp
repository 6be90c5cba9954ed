// Several client processes on one card: what one gives back, and what one asks of a port,
// never reaches another.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "outside/crossapi/tests/crossapi_fixture.h"
#include "service/wire/object_names.h"
#include "tests/support/wait_until.h"

namespace crosstest {
namespace {

// Whether the service still holds one of the per-client events of pid on the capture port:
// once pid has ended, only the service can keep them.
bool ServiceHoldsEventsOf(uint32_t pid) {
    // A single event of the three kinds that can still be opened is enough to count as held.
    for (SHARED_OBJECT kind : {SHARED_SIGNAL_EVENT, SHARED_VIDEO_EVENT, SHARED_AUDIO_EVENT}) {
        wchar_t name[SHARED_OBJECT_NAME_CHARS];
        // A name that cannot be built counts as held, so the test fails instead of passing without
        // having looked.
        if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, kCard, PORT_CAPTURE, pid)) return true;
        // Opening never creates the event. The handle is closed at once because an open handle
        // would itself keep the event alive and spoil the next poll.
        HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
        if (event) {
            CloseHandle(event);
            return true;
        }
    }
    return false;
}

// The holder has the card open during each case, so a port can become free only through what the
// finished client gave back, not through the card closing.
TEST_F(CrossApiTest, ACloseGivesBackWhatTheProcessHeldWhileAnotherKeepsTheCardOpen) {
    CMark_t held;
    qctest::CChildProcess_t holder;  // ended by the test
    ASSERT_TRUE(StartClient(holder, L"open 0 mark " + held.Name() + L" sleep 600000"));
    ASSERT_TRUE(held.Wait());

    const struct {
        const char* what;
        const wchar_t* commands;  // after "pid open 0"
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"a send, begun again by its owner after its close",
         L"beginsend 1 25 8 sendframes 5 close open 0 beginsend 1 25 8 sendframes 3 close", "beginsend",
         "beginsend 0\nbeginsend 0\n"},
        {"a send, begun again by its owner after its stop",
         L"beginsend 1 25 8 sendframes 3 stopsend beginsend 1 25 8 sendframes 3 close", "beginsend",
         "beginsend 0\nbeginsend 0\n"},
        {"a capture, begun again with other bits after its close",
         L"capture 0 8 frames 3 close open 0 capture 0 10 frames 3 close", "capture", "capture 0\ncapture 0\n"},
        {"a signal subscription", L"signal 0 close", "signal", "signal 0\n"},
    };
    for (const auto& c : cases) {
        std::string out = RunClient(std::wstring(L"pid open 0 ") + c.commands, 90000);
        EXPECT_EQ(Lines(out, c.prefix), c.expected) << c.what << ":\n" << out;
        // Skips the four characters of "pid "; the number ends at the line break, so "pid 1234"
        // gives 1234.
        const uint32_t pid = uint32_t(std::strtoul(Lines(out, "pid ").c_str() + 4, nullptr, 10));
        ASSERT_NE(pid, 0u) << out;
        std::string status;
        // Asks for a new status at each poll and keeps the last one for the messages below. The
        // test passes over the whole status text, so a capture or send on any port counts as still
        // held.
        auto givenBack = [&] {
            CardControl("status", &status);
            return status.find("capturing=1") == std::string::npos && status.find("sending=1") == std::string::npos &&
                   !ServiceHoldsEventsOf(pid);
        };
        // The giving back may finish a little after the client has ended, so it is polled for up
        // to five seconds.
        EXPECT_TRUE(qctest::WaitUntil(givenBack, 5000))
            << c.what << ": the ended process still holds the port (" << status << ")";
        ASSERT_NE(status.find("open=1"), std::string::npos) << "the other process keeps the card open";
    }
}

TEST_F(CrossApiTest, TwoProcessesAskingOnePortForDifferentControlsEachGetTheirOwnAnswer) {
    // Each client sets a mark of its own once it has the card open, and both then wait for the
    // shared "go".
    CMark_t a, b, go;
    const std::wstring wait = L" wait " + go.Name();
    CClientRun_t first(L"open 0 mark " + a.Name() + wait + L" control 0 0 4 300 close");
    CClientRun_t second(L"open 0 mark " + b.Name() + wait + L" control 0 9 4 300 close");
    ASSERT_TRUE(a.Wait() && b.Wait()) << first.Output() << second.Output();
    // Set only after both clients are ready, so that their 300 requests each run at the same time
    // and a mixed-up answer has a chance to show.
    go.Set();
    EXPECT_EQ(Lines(first.Output(), "answer"), "answer 0 45 300\n") << "control 0, the temperature, every time";
    EXPECT_EQ(Lines(second.Output(), "answer"), "answer 5 0 300\n") << "control 9, never set, every time";
}

}  // namespace
}  // namespace crosstest
