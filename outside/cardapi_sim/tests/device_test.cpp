// Cards that leave and arrive at run time while the others stay.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>

#include "outside/cardapi_sim/simcard.h"
#include "outside/cardapi_sim/tests/simcard_fixture.h"
#include "tests/support/sim_cards.h"
#include "tests/support/wait_until.h"

namespace {

// Takes simulated cards away and brings them back through Control while handles, captures and
// callbacks are in use, then compares what the device callback, the device table and the old
// handles report. The callbacks only store into counters passed as their context, and the tests
// poll these with WaitUntil. The counters are atomic because the two sides may run on different
// threads. Here the call count is raised last, so a test that sees it move also sees the values of
// that call.
struct DEVICE_WATCH {
    std::atomic<int> calls{0};
    std::atomic<uint64_t> what{0};
    std::atomic<uint64_t> card{0};
    static void ZRAPI_CALL CB(uint64_t value1, uint64_t value2, void* ctx) {
        DEVICE_WATCH* w = static_cast<DEVICE_WATCH*>(ctx);
        w->what = value1;
        w->card = value2;
        ++w->calls;
    }
};

struct FRAME_COUNT {
    std::atomic<int> frames{0};
    static void ZRAPI_CALL CB(ZRAPI_CAPTURE_DATA*, void* ctx) { ++static_cast<FRAME_COUNT*>(ctx)->frames; }
};

// The text with the case of every letter turned, as Windows may spell a device path.
std::wstring TurnedCase(const std::string& text) {
    std::wstring turned;
    for (char c : text) {
        // Made unsigned first, because the character functions are undefined for negative values
        // other than EOF.
        const int u = uint8_t(c);
        turned += wchar_t(std::isupper(u) ? std::tolower(u) : std::toupper(u));
    }
    return turned;
}

// Gives -1 when the call fails, so that an error is not taken for a table without cards.
int Count() {
    ZRAPI_DEVICE_INFO t;
    return ZRApi_GetDeviceinfo(&t, ZRAPI_DEVICE_INFO_SIZE) == 0 ? t.card_count : -1;
}

}  // namespace

using DeviceTest = SimCardTest;

TEST_F(DeviceTest, CardLeavesAndArrivesWhileTheOtherCaptures) {
    Start();
    EXPECT_EQ(*ZRApi_GetDevInterfaceClassGUID(), SIMCARD_INTERFACE_CLASS);
    DEVICE_WATCH w;
    ASSERT_EQ(ZRApi_SetDeviceChangedNotify(&DEVICE_WATCH::CB, &w), ZR_OK);
    ZRAPI_HANDLE card0 = Open(0), card1 = Open(1);
    FRAME_COUNT f;
    ZRAPI_CAPTURE_PARAM p = {};
    p.video_sample_bits = 8;
    p.video_cb = &FRAME_COUNT::CB;
    p.video_ctx = &f;
    ZRAPI_HANDLE capture = nullptr;
    ASSERT_EQ(ZRApi_BeginCapture(&capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card0, 0), ZR_OK);

    ASSERT_EQ(Control(1, "remove"), 0);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 1; }, 3000));
    EXPECT_EQ(w.what, SIMCARD_DEVICE_REMOVED);
    EXPECT_EQ(w.card, 1u);
    ZRAPI_DEVICE_INFO t;
    ASSERT_EQ(ZRApi_GetDeviceinfo(&t, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
    ASSERT_EQ(t.card_count, 1);
    // The remaining card's record must be the same byte for byte as in the table taken at the
    // start; the removal may not disturb it.
    EXPECT_EQ(std::memcmp(&t.cards[0], &m_devices.cards[0], sizeof(ZRAPI_CARD_INFO)), 0);
    ZRAPI_VIDEO_INFO v;
    ZRAPI_AUDIO_INFO a;
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&v, &a, card1, 0), ZR_ERR_DEVICE_REMOVED) << "a handle of the removed card";
    ZRAPI_HANDLE gone = nullptr;
    // m_devices still holds the table from before the removal, so this opens a card by a record
    // that was good once.
    EXPECT_EQ(ZRApi_OpenCard(&gone, &m_devices.cards[1]), ZR_ERR_DEVICE_REMOVED);
    // Sampled after the removal was reported, so five more frames can only come from a capture
    // that went on.
    const int framesAtRemoval = f.frames;
    EXPECT_TRUE(qctest::WaitUntil([&] { return f.frames >= framesAtRemoval + 5; }, 3000)) << "card 0 captures on";

    ASSERT_EQ(Control(1, "add"), 0);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 2; }, 3000));
    EXPECT_EQ(w.what, SIMCARD_DEVICE_ARRIVED);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&v, &a, card1, 0), ZR_ERR_DEVICE_REMOVED) << "the old handle stays stale";
    // A stale handle answers nothing any more but can still be closed, even after its card is
    // back.
    EXPECT_EQ(ZRApi_CloseCard(card1), ZR_OK);
    ZRAPI_HANDLE back = Open(1);
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&v, &a, back, 0), ZR_OK);
    EXPECT_EQ(ZRApi_StopCapture(capture), ZR_OK);
}

TEST_F(DeviceTest, ArrivalOfTheCardsClassIsPassedOn) {
    Start(TestCards().CardAt(1).Absent().Text());
    EXPECT_EQ(m_devices.card_count, 1) << "card 1 is not there at start";
    DEVICE_WATCH w;
    ASSERT_EQ(ZRApi_SetDeviceChangedNotify(&DEVICE_WATCH::CB, &w), ZR_OK);
    // A well-formed path of another device class is turned down as not supported, unlike the null
    // path below, which is a parameter error.
    EXPECT_EQ(ZRApi_OnDeviceArrival(L"\\\\?\\usb#vid_0001&pid_0002#x#{A5DCBF10-6530-11D2-901F-00C04FB951ED}"), ZR_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZRApi_OnDeviceArrival(nullptr), ZR_ERR_PARAM);
    // Names the card that was left out at the start, with every letter's case turned, so it is
    // found only if paths are compared without regard to case.
    const std::wstring path = TurnedCase(qctest::SimCardDevicePath(0x0402, 2, "test&1"));
    ASSERT_EQ(ZRApi_OnDeviceArrival(path.c_str()), ZR_OK);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 1; }, 3000));
    EXPECT_EQ(w.what, SIMCARD_DEVICE_ARRIVED);
    EXPECT_EQ(w.card, 1u);
    EXPECT_EQ(Count(), 2);
    // The table taken at the start has one card, so it is fetched again before card 1 is opened.
    ASSERT_EQ(ZRApi_GetDeviceinfo(&m_devices, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
    ZRAPI_HANDLE card1 = Open(1);
    ASSERT_EQ(ZRApi_OnDeviceArrival(path.c_str()), ZR_OK) << "the card is present already";
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 2; }, 3000)) << "that arrival is passed on too";
    EXPECT_EQ(w.what, SIMCARD_DEVICE_ARRIVED);
    EXPECT_EQ(w.card, 1u);
    ZRAPI_VIDEO_INFO v;
    ZRAPI_AUDIO_INFO a;
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&v, &a, card1, 0), ZR_OK) << "and the card's open handle stays good";
    EXPECT_EQ(ZRApi_CloseCard(card1), ZR_OK);
    const std::string other = qctest::SimCardDevicePath(0x0006, 1, "other");
    ASSERT_EQ(ZRApi_OnDeviceArrival(std::wstring(other.begin(), other.end()).c_str()), 0);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 3; }, 3000)) << "a card of the class the description lacks";
    // All bits set stands in place of an index, since the description has no card for this path.
    EXPECT_EQ(w.card, uint64_t(-1));

    ASSERT_EQ(ZRApi_SetDeviceChangedNotify(nullptr, nullptr), ZR_OK);
    ASSERT_EQ(Control(0, "remove"), 0);
    // That no call comes can only be shown by waiting; the pause gives a wrong one time to arrive.
    Sleep(200);
    EXPECT_EQ(w.calls, 3) << "unregistered";
    // Two cards were present and one was removed. The unknown card was reported but never entered
    // the table.
    EXPECT_EQ(Count(), 1);
}

namespace {

struct SIGNAL_COUNT {
    std::atomic<int> calls{0};
    static void ZRAPI_CALL CB(uint64_t, void* ctx) { ++static_cast<SIGNAL_COUNT*>(ctx)->calls; }
};

}  // namespace

// A signal callback switched on while its card leaves and comes back does not outlive the
// removal: the card that has arrived again never calls it.
TEST_F(DeviceTest, ASignalCallbackSwitchedOnWhileItsCardLeavesEndsWithTheCard) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    SIGNAL_COUNT stale;
    // The hold keeps the switching-on under way while the card leaves and returns, which would
    // otherwise be a matter of luck. The log line tells when it has got that far.
    ASSERT_EQ(Control(0, "hold signalcb 3000"), 0);
    // On a thread of its own, since the call does not return while it is held.
    std::thread on([&] { ZRApi_SetSignalChangeCallBack(&SIGNAL_COUNT::CB, &stale, 1, card, 0); });
    // Only noted here and asserted after the join: an ASSERT returns from the test, and destroying
    // a thread that is still joinable ends the program.
    const bool held = qctest::WaitUntil([&] { return ReadLog().find("signalcb held") != std::string::npos; }, 3000);
    EXPECT_TRUE(held);
    EXPECT_EQ(Control(0, "remove"), 0);
    EXPECT_EQ(Control(0, "add"), 0);
    on.join();
    ASSERT_TRUE(held);

    ZRAPI_HANDLE back = Open(0);
    SIGNAL_COUNT later;
    // A second callback on another port serves as the marker: once it has been called, a wrong
    // call for port 0 would have come already.
    ASSERT_EQ(ZRApi_SetSignalChangeCallBack(&SIGNAL_COUNT::CB, &later, 1, back, 1), ZR_OK);
    ASSERT_EQ(Control(0, "signal 0 25"), 0);
    ASSERT_EQ(Control(0, "signal 1 12"), 0);
    // Changes are called back in order: port 0's is done once port 1's has come.
    ASSERT_TRUE(qctest::WaitUntil([&] { return later.calls == 1; }, 3000));
    EXPECT_EQ(stale.calls, 0) << "the callback of the removed card's handle was called";
}
