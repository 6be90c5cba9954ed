/*
 * Runs capture and signal notification through a live service over simulated cards, seen from the
 * client side. Requests go through m_client, frames and signal changes arrive as named events
 * opened by process id, and media info is read from the port's shared block. CardControl changes
 * the signal, makes the card refuse a call or reports the card's own state; further client
 * processes join through RunClient and StartClient.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"
#include "service/tests/service_fixture.h"
#include "service/wire/object_names.h"
#include "tests/support/wait_until.h"

namespace svctest {
namespace {

// Opens and never creates, so a null result is how the tests see that the service holds no such
// event. SYNCHRONIZE is enough to wait on it; the caller closes the handle.
HANDLE OpenClientEvent(SHARED_OBJECT kind, const GUID& card, int port, DWORD pid) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, card, uint16_t(port), pid);
    return OpenEventW(SYNCHRONIZE, FALSE, name);
}

// Waits until the named event of that process exists (the service made it), at most 10 s.
bool WaitEventExists(SHARED_OBJECT kind, const GUID& card, int port, DWORD pid) {
    return qctest::WaitUntil(
        [&] {
            HANDLE h = OpenClientEvent(kind, card, port, pid);
            // A handle left open would itself keep the event alive and upset later checks that it
            // is gone.
            if (h) CloseHandle(h);
            return h != nullptr;
        },
        10000, 20);
}

// Each wait must use up the set it sees, so this counts only on events that reset themselves; sets
// that come before the next wait merge into one. timeout_ms applies to each wait, so 5 sets at
// 2,000 ms may take up to 10 s, and the first time-out ends the count.
int CountSets(HANDLE event, int wanted, DWORD timeout_ms) {
    int got = 0;
    while (got < wanted && WaitForSingleObject(event, timeout_ms) == WAIT_OBJECT_0) ++got;
    return got;
}

class ServiceCaptureTest : public ServiceTest {
protected:
    // The base class starts the service and connects m_client, so it has to run before the card is
    // opened.
    void SetUp() override {
        ServiceTest::SetUp();
        ASSERT_EQ(m_client.Request(NET_COMMAND_OPEN_CARD, kCardA, -1), ZR_OK);
    }
    int BeginCapture(int bits) {
        return m_client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, kCardA, PORT_CAPTURE, uint32_t(bits), 0, 0);
    }
    // Whether the card holds a signal callback for the capture port.
    bool CardCallsBack() {
        // The search for notify= starts at port 0's own part of the text, so that nothing before
        // it can match.
        std::string status;
        CardControl(kCardA, "status", &status);
        const size_t port = status.find(" p0:");
        return port != std::string::npos && status.compare(status.find("notify=", port), 8, "notify=1") == 0;
    }
    // Knows only the two signals these tests use, 25 from the fixture's card description and 28
    // set later; under any other the answer is false even during a capture.
    bool Capturing() {
        std::string status;
        CardControl(kCardA, "status", &status);
        return status.find("p0:signal=25,capturing=1") != std::string::npos ||
               status.find("p0:signal=28,capturing=1") != std::string::npos;
    }
};

TEST_F(ServiceCaptureTest, OneCaptureIsSharedByEveryProcessThatAsksTheSameBits) {
    ASSERT_EQ(BeginCapture(8), ZR_OK);
    HANDLE video = OpenClientEvent(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    HANDLE audio = OpenClientEvent(SHARED_AUDIO_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    ASSERT_TRUE(video && audio);
    EXPECT_EQ(CountSets(video, 5, 2000), 5);
    EXPECT_EQ(CountSets(audio, 5, 2000), 5);
    EXPECT_EQ(BeginCapture(8), ZR_OK) << "asking twice";

    // A second process joins without a new card-API capture: one that would fail.
    ASSERT_EQ(CardControl(kCardA, "fail capture 19 1"), 0);
    EXPECT_EQ(RunClient(kCardA, L"open capture 0 8 frames 0 10 stopcap 0"), "open 0\ncapture 0\nframes 10\nstopcap 0\n");
    EXPECT_EQ(RunClient(kCardA, L"open capture 0 10"), "open 0\ncapture 5\n") << "other sample bits";
    ASSERT_EQ(CardControl(kCardA, "fail capture 0"), 0);

    EXPECT_EQ(CountSets(video, 5, 2000), 5) << "this process's frames go on";
    // One stop is enough although this process began twice: a process is a client once, not once
    // per request.
    EXPECT_EQ(m_client.Request(NET_COMMAND_STOP_CAPTURE, kCardA, PORT_CAPTURE), ZR_OK);
    EXPECT_FALSE(Capturing()) << "the last client stopped it";
    EXPECT_EQ(m_client.Request(NET_COMMAND_STOP_CAPTURE, kCardA, PORT_CAPTURE), ZR_OK) << "not a client";
    CloseHandle(video);
    CloseHandle(audio);
}

TEST_F(ServiceCaptureTest, AKilledClientIsDroppedWhileTheOtherKeepsReceiving) {
    ASSERT_EQ(BeginCapture(8), ZR_OK);
    HANDLE video = OpenClientEvent(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    qctest::CChildProcess_t child;
    ASSERT_TRUE(StartClient(child, kCardA, L"open capture 0 8 sleep 60000"));
    // The child's event shows that it has joined the capture; killed earlier, it might leave
    // nothing to clean up.
    ASSERT_TRUE(WaitEventExists(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, child.Id()));
    DWORD dead = child.Id();
    child.Kill();

    EXPECT_EQ(CountSets(video, 10, 2000), 10);
    // The next begin capture on the port drops the ended process and closes its events.
    EXPECT_EQ(RunClient(kCardA, L"open capture 0 8 stopcap 0"), "open 0\ncapture 0\nstopcap 0\n");
    // Windows closed the child's own handles when it ended, so the name can still be opened only
    // if the service kept its handle.
    HANDLE gone = OpenClientEvent(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, dead);
    EXPECT_EQ(gone, nullptr) << "the service still holds the ended client's event";
    if (gone) CloseHandle(gone);
    EXPECT_EQ(CountSets(video, 10, 2000), 10);
    CloseHandle(video);
}

TEST_F(ServiceCaptureTest, ASignalChangeStopsTheCaptureAndWakesEverySubscriber) {
    ASSERT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_ON, kCardA, PORT_CAPTURE), ZR_OK);
    ASSERT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_ON, kCardA, PORT_CAPTURE), ZR_OK) << "once per process";
    HANDLE signal = OpenClientEvent(SHARED_SIGNAL_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    ASSERT_TRUE(signal);
    ASSERT_EQ(BeginCapture(8), ZR_OK);
    HANDLE video = OpenClientEvent(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    EXPECT_EQ(CountSets(video, 3, 2000), 3);

    ASSERT_EQ(CardControl(kCardA, "signal 0 28"), 0);
    EXPECT_EQ(WaitForSingleObject(signal, 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(Capturing());
    CountSets(video, 100, 200);  // what was set before the change
    EXPECT_EQ(CountSets(video, 1, 500), 0) << "no frames after the change";

    // The clients read the new signal and begin again.
    EXPECT_EQ(m_client.Request(NET_COMMAND_GET_MEDIA_INFO, kCardA, PORT_CAPTURE), ZR_OK);
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    // The port block is named with process id 0, being shared by the port's clients, while the
    // event names carry the client's id.
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_PORT_BLOCK, kCardA, PORT_CAPTURE, 0);
    CShareMem block;
    ASSERT_TRUE(block.Open(name, 0, false));
    ZRAPI_VIDEO_INFO info;
    std::memcpy(&info, &static_cast<PORT_SHARE_INFO*>(block.m_pView)->media_info, sizeof info);
    EXPECT_EQ(info.video_standard, 28u);
    EXPECT_EQ(info.width, 1920u);

    // With the 8-bit capture still running, 10 bits would be refused, as the sharing test shows.
    ASSERT_EQ(BeginCapture(10), ZR_OK) << "a fresh capture takes the new bits";
    CloseHandle(video);
    video = OpenClientEvent(SHARED_VIDEO_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    EXPECT_EQ(CountSets(video, 3, 2000), 3);
    EXPECT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_OFF, kCardA, PORT_CAPTURE), ZR_OK);
    CloseHandle(video);
    CloseHandle(signal);
}

// A switch of the card's signal callback that the card refuses is answered as refused: no
// subscriber is kept that the card would never call back for, and a callback that the card
// still holds is switched off at the next request.
TEST_F(ServiceCaptureTest, ARefusedSignalCallbackSwitchIsAnsweredAndTriedAgain) {
    // Arms a single refusal: the next switch of the callback fails, and the one after it goes
    // through with nothing to clear.
    ASSERT_EQ(CardControl(kCardA, "fail signalcb 21 1"), 0);
    EXPECT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_ON, kCardA, PORT_CAPTURE), ZR_ERR_DEVICE_READ_OPEN);
    HANDLE signal = OpenClientEvent(SHARED_SIGNAL_EVENT, kCardA, PORT_CAPTURE, GetCurrentProcessId());
    EXPECT_EQ(signal, nullptr) << "the refused subscriber was kept";
    if (signal) CloseHandle(signal);
    EXPECT_FALSE(CardCallsBack());

    ASSERT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_ON, kCardA, PORT_CAPTURE), ZR_OK);
    EXPECT_TRUE(CardCallsBack());
    ASSERT_EQ(CardControl(kCardA, "fail signalcb 21 1"), 0);
    EXPECT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_OFF, kCardA, PORT_CAPTURE), ZR_ERR_DEVICE_READ_OPEN);
    EXPECT_TRUE(CardCallsBack());
    EXPECT_EQ(m_client.Request(NET_COMMAND_SIGNAL_NOTIFY_OFF, kCardA, PORT_CAPTURE), ZR_OK);
    EXPECT_FALSE(CardCallsBack()) << "the callback the card still held was not switched off";
}

}  // namespace
}  // namespace svctest
