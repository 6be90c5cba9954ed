// The library used by the test process itself, against the real service.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <iphlpapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "cardapi/zrcrossapi.h"
#include "outside/crossapi/service_link.h"
#include "outside/crossapi/tests/crossapi_fixture.h"
#include "service/sharemem/sharemem_blocks.h"
#include "tests/support/loopback.h"
#include "tests/support/text_file.h"
#include "service/wire/command_codec.h"

namespace crosstest {
namespace {

// Adds the library, started in the test process, to the service of the base fixture. The service
// must be ready first, because init fails without one, and the library is shut down before the
// service goes.
class CrossApiInProcessTest : public CrossApiTest {
protected:
    void SetUp() override {
        CrossApiTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so the failure is
        // looked up here; otherwise init would run against a service that never became ready.
        if (HasFatalFailure()) return;
        ASSERT_EQ(ZRCrossApi_SystemInit(nullptr), ZR_OK);
        ASSERT_EQ(ZRCrossApi_GetDeviceinfo(&m_devices, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
        ASSERT_EQ(m_devices.card_count, 1);
    }
    void TearDown() override {
        // The result is not checked, because a test that has already shut the library down, or one
        // whose init failed, comes through here too.
        ZRCrossApi_SystemUninit(nullptr);
        CrossApiTest::TearDown();
    }
    const ZRAPI_CARD_INFO& Card() const { return m_devices.cards[0]; }
    // An 8-bit capture, and an 8-bit send of 1080P 25.
    static ZRAPI_CAPTURE_PARAM CaptureParam() {
        // The callbacks stay null: the tests that use these records look at the result codes and
        // not at frames.
        ZRAPI_CAPTURE_PARAM p = {};
        p.video_sample_bits = 8;
        return p;
    }
    static ZRAPI_SEND_PARAM SendParam() {
        ZRAPI_SEND_PARAM p = {};
        p.video_standard = STANDARD_1080P25;
        p.video_sample_bits = 8;
        return p;
    }

    ZRAPI_DEVICE_INFO m_devices = {};
};

TEST_F(CrossApiInProcessTest, InitFindsTheServicesCardOnceAndUninitEndsTheLibrary) {
    EXPECT_EQ(std::memcmp(&Card().serial, &kCard, sizeof kCard), 0);
    // SetUp has made the first init, so this is the second one and has to be refused.
    EXPECT_EQ(ZRCrossApi_SystemInit(nullptr), ZR_ERR_INITIALISED);
    ZRAPI_HANDLE card = nullptr;
    EXPECT_EQ(ZRCrossApi_SystemUninit(nullptr), ZR_OK);
    // Card() can still be read after the uninit, because m_devices is the test's own record,
    // filled in SetUp.
    EXPECT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_ERR_NOT_INITIALISED);
}

TEST_F(CrossApiInProcessTest, MediaInformationAndControlsComeFromThePort) {
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ZRAPI_VIDEO_INFO video = {};
    ZRAPI_AUDIO_INFO audio = {};
    ASSERT_EQ(ZRCrossApi_GetMediaInfo_2(&video, &audio, card, PORT_CAPTURE), ZR_OK);
    EXPECT_EQ(video.video_standard, uint32_t(STANDARD_1080P25));
    EXPECT_EQ(video.width, 1920u);
    EXPECT_EQ(video.height, 1080u);
    EXPECT_EQ(video.rate_num, 25);
    uint32_t temperature = 0;
    EXPECT_EQ(ZRCrossApi_GetControl(&temperature, 4, 0, card, PORT_CAPTURE), ZR_OK);
    EXPECT_EQ(temperature, 45u) << "control 0: the device temperature";
}

// What the library refuses without asking the service.
TEST_F(CrossApiInProcessTest, TheLibraryRefusesBadArgumentsItself) {
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ZRAPI_VIDEO_INFO video = {};
    ZRAPI_AUDIO_INFO audio = {};
    ZRAPI_HANDLE capture = nullptr, send = nullptr;
    ZRAPI_CAPTURE_PARAM cp = CaptureParam();
    ZRAPI_SEND_PARAM sp = SendParam();
    uint8_t big[PORT_CONTROL_DATA_MAX + 1];
    // The calls run while this table is being filled, from the top row down, and the loop below
    // only compares the stored results. The card has ports 0 and 1, so port 2 is the first one
    // past the end; in the same way `big` is one byte longer than the largest control data.
    struct {
        const char* what;
        int result, expected;
    } refused[] = {
        {"a port the card does not have", ZRCrossApi_GetMediaInfo_2(&video, &audio, card, 2), ZR_ERR_PARAM},
        {"control data past the port block", ZRCrossApi_GetControl(big, sizeof big, 0, card, 0), ZR_ERR_PARAM_SIZE},
        {"a capture record of the card API's size", ZRCrossApi_BeginCapture(&capture, &cp, 48, card, 0),
         ZR_ERR_PARAM_SIZE},
        {"a send record of another size", ZRCrossApi_BeginSend(&send, &sp, 40, card, PORT_SEND), ZR_ERR_PARAM_SIZE},
        {"a made-up card handle", ZRCrossApi_GetMediaInfo_2(&video, &audio, reinterpret_cast<ZRAPI_HANDLE>(0x1234), 0),
         ZR_ERR_PARAM},
        {"a card handle as a send handle", ZRCrossApi_StopSend(card), ZR_ERR_PARAM},
        {"no set-data record", ZRCrossApi_SetData(nullptr, ZRAPI_SEND_DATA_SIZE, send), ZR_ERR_PARAM},
    };
    for (const auto& r : refused) EXPECT_EQ(r.result, r.expected) << r.what;
}

// The service answers what the card cannot do; a capture's handle ends with its stop.
TEST_F(CrossApiInProcessTest, TheServiceRefusesWhatThePortCannotAndAProcessCapturesAPortOnce) {
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ZRAPI_HANDLE capture = nullptr, send = nullptr;
    ZRAPI_CAPTURE_PARAM cp = CaptureParam();
    ZRAPI_SEND_PARAM sp = SendParam();
    // The fixture's card captures on port 0 only and sends on port 1 only, so both of these calls
    // have valid records and handles and just the wrong port.
    EXPECT_EQ(ZRCrossApi_BeginCapture(&capture, &cp, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, PORT_SEND), ZR_ERR_NOT_SUPPORTED);
    EXPECT_EQ(ZRCrossApi_BeginSend(&send, &sp, ZRCROSSAPI_SEND_PARAM_SIZE, card, PORT_CAPTURE), ZR_ERR_NOT_SUPPORTED);
    ASSERT_EQ(ZRCrossApi_BeginCapture(&capture, &cp, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, PORT_CAPTURE), ZR_OK);
    // A separate variable, so that the refused call cannot disturb `capture`, which is still
    // needed for the two stops below.
    ZRAPI_HANDLE second = nullptr;
    EXPECT_EQ(ZRCrossApi_BeginCapture(&second, &cp, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, PORT_CAPTURE), ZR_ERR_PORT_CAPTURING)
        << "one capture of a port per process";
    EXPECT_EQ(ZRCrossApi_StopCapture(capture), ZR_OK);
    EXPECT_EQ(ZRCrossApi_StopCapture(capture), ZR_ERR_PARAM) << "a stopped capture's handle";
}

TEST_F(CrossApiInProcessTest, EachHandleOfACardClosesOnItsOwn) {
    ZRAPI_HANDLE card = nullptr, again = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ASSERT_EQ(ZRCrossApi_OpenCard(&again, &Card()), ZR_OK) << "a second handle of the same card";
    ZRAPI_VIDEO_INFO video = {};
    ZRAPI_AUDIO_INFO audio = {};
    // Closing the first handle must end that handle alone. The same query is then made through
    // both: the closed one is refused and the other still reaches the port.
    EXPECT_EQ(ZRCrossApi_CloseCard(card), ZR_OK);
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, &audio, card, 0), ZR_ERR_PARAM) << "a closed card's handle";
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, &audio, again, 0), ZR_OK) << "the process still holds the card";
    EXPECT_EQ(ZRCrossApi_CloseCard(again), ZR_OK);
}

// The loopback endpoint of this process's library socket (the test opens no other).
bool LibraryEndpoint(sockaddr_in* out) {
    // The first call passes no buffer and only learns the size. Should the table outgrow that size
    // before the second call, that call fails and the function returns false.
    ULONG size = 0;
    GetExtendedUdpTable(nullptr, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
    std::vector<uint8_t> buffer(size);
    auto* table = reinterpret_cast<MIB_UDPTABLE_OWNER_PID*>(buffer.data());
    if (GetExtendedUdpTable(table, &size, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0) != NO_ERROR) return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_UDPROW_OWNER_PID& row = table->table[i];
        // The table holds addresses in network byte order, hence htonl on the constant. The
        // process id alone would not do, as the process could own sockets on other addresses.
        if (row.dwOwningPid != GetCurrentProcessId() || row.dwLocalAddr != htonl(INADDR_LOOPBACK)) continue;
        *out = sockaddr_in();
        out->sin_family = AF_INET;
        out->sin_addr.s_addr = row.dwLocalAddr;
        // The low 16 bits of dwLocalPort are already in network byte order, which is what sin_port
        // wants, so the port is cut to size and not swapped.
        out->sin_port = uint16_t(row.dwLocalPort);
        return true;
    }
    return false;
}

struct DEVICE_CHANGES {
    // Counts every call, while the event only tells that there was one: it resets itself when a
    // wait succeeds, and two calls before a wait would look like one.
    volatile LONG count;
    HANDLE changed;
};

void ZRAPI_CALL CountDeviceChange(uint64_t, uint64_t, void* ctx) {
    auto* changes = static_cast<DEVICE_CHANGES*>(ctx);
    InterlockedIncrement(&changes->count);
    SetEvent(changes->changed);
}

TEST_F(CrossApiInProcessTest, DeviceChangesAreTakenFromTheServiceAlone) {
    DEVICE_CHANGES changes = {0, CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    ASSERT_EQ(ZRCrossApi_SetDeviceChangedNotify(&CountDeviceChange, &changes), ZR_OK);

    // A notice from another endpoint is not the service's.
    sockaddr_in library;
    ASSERT_TRUE(LibraryEndpoint(&library));
    // The socket is not bound, so the first sendto gives it a port of its own. The notice is built
    // by the same function as a real one would be, but arrives from an endpoint that is not the
    // service's.
    SOCKET other = socket(AF_INET, SOCK_DGRAM, 0);
    uint8_t notice[DEVICE_CHANGED_DATAGRAM_SIZE];
    BuildDeviceChangedDatagram(notice, 1234, 1);
    sendto(other, reinterpret_cast<const char*>(notice), sizeof notice, 0, reinterpret_cast<sockaddr*>(&library),
           sizeof library);
    closesocket(other);
    // Here the time-out is the expected result, so the test spends the full 1.5 seconds on this
    // line.
    EXPECT_EQ(WaitForSingleObject(changes.changed, 1500), DWORD(WAIT_TIMEOUT)) << "a forged notice was taken";

    ASSERT_EQ(CardControl("remove"), 0);
    ASSERT_EQ(WaitForSingleObject(changes.changed, 15000), WAIT_OBJECT_0);
    // One wait and then one query, without a retry: the library must have refreshed its card table
    // before it calls the callback, or the old count of 1 could be seen here.
    ZRAPI_DEVICE_INFO now = {};
    ASSERT_EQ(ZRCrossApi_GetDeviceinfo(&now, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
    EXPECT_EQ(now.card_count, 0) << "the table was read again before the notice";
    ZRAPI_HANDLE card = nullptr;
    // Card() is the record from SetUp, so this opens a card that was there at init and has been
    // removed since.
    EXPECT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_ERR_DEVICE_REMOVED) << "Device has been removed";

    ASSERT_EQ(CardControl("add"), 0);
    ASSERT_EQ(WaitForSingleObject(changes.changed, 15000), WAIT_OBJECT_0);
    // One call for the removal and one for the return; a forged notice taken late would make it 3.
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    // The callback is switched off before its event is closed and before `changes`, a local of
    // this test, goes out of scope.
    ASSERT_EQ(ZRCrossApi_SetDeviceChangedNotify(nullptr, nullptr), ZR_OK);
    CloseHandle(changes.changed);
}

// A signal callback that switches itself off a while after it has begun.
struct SELF_OFF {
    ZRAPI_HANDLE card;
    HANDLE entered, done;
    int result;
};

void ZRAPI_CALL SwitchSelfOff(uint64_t, void* ctx) {
    auto* self = static_cast<SELF_OFF*>(ctx);
    // Lets the test start its other thread, which then switches the same port while this callback
    // is still running.
    SetEvent(self->entered);
    Sleep(300);  // the test's other switch is under way meanwhile
    self->result = ZRCrossApi_SetSignalChangeCallBack(&SwitchSelfOff, ctx, 0, self->card, PORT_CAPTURE);
    SetEvent(self->done);
}

void ZRAPI_CALL IgnoreSignal(uint64_t, void*) {}

TEST_F(CrossApiInProcessTest, ACallbackSwitchesItselfOffWhileAnotherThreadSwitchesThePort) {
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    // Puts a callback on the port first, so that in each round SwitchSelfOff takes the place of
    // one already set or is set anew after a switch-off.
    ASSERT_EQ(ZRCrossApi_SetSignalChangeCallBack(&IgnoreSignal, nullptr, 1, card, PORT_CAPTURE), ZR_OK);
    // The other thread switches the second callback off, then on again.
    const struct {
        int32_t enable;
        // The signal has to differ from the present one for the callback to run. The card starts
        // at 25, so the first round changes it to 17 and the second back to 25.
        const char* change;
    } rounds[] = {{0, "signal 0 17"}, {1, "signal 0 25"}};
    for (const auto& round : rounds) {
        // The events are manual reset and made anew for each round. The result starts at -1, so a
        // switch-off that never stored its result cannot pass for ZR_OK.
        SELF_OFF self = {card, CreateEventW(nullptr, TRUE, FALSE, nullptr), CreateEventW(nullptr, TRUE, FALSE, nullptr),
                         -1};
        ASSERT_EQ(ZRCrossApi_SetSignalChangeCallBack(&SwitchSelfOff, &self, 1, card, PORT_CAPTURE), ZR_OK);
        ASSERT_EQ(CardControl(round.change), 0);
        ASSERT_EQ(WaitForSingleObject(self.entered, 15000), WAIT_OBJECT_0) << round.change;
        int other = -1;
        // The thread refers to `other` and `round` on this stack, so it has to be joined before
        // the round ends.
        std::thread switcher(
            [&] { other = ZRCrossApi_SetSignalChangeCallBack(&IgnoreSignal, nullptr, round.enable, card, PORT_CAPTURE); });
        // The callback is waited for before the join, because this wait has a time limit and join
        // has none.
        if (WaitForSingleObject(self.done, 15000) != WAIT_OBJECT_0) {
            // Both threads hang for good: nothing after this could end.
            fprintf(stderr, "deadlock: the callback's switch-off never returned (%s)\n", round.change);
            TerminateProcess(GetCurrentProcess(), 3);
        }
        switcher.join();
        EXPECT_EQ(self.result, ZR_OK) << round.change;
        EXPECT_EQ(other, 0) << round.change;
        CloseHandle(self.entered);
        CloseHandle(self.done);
    }
    // The second round's other thread switched a callback on, so the port may still have one; it
    // is switched off before the card is closed.
    EXPECT_EQ(ZRCrossApi_SetSignalChangeCallBack(&IgnoreSignal, nullptr, 0, card, PORT_CAPTURE), ZR_OK);
    EXPECT_EQ(ZRCrossApi_CloseCard(card), ZR_OK);
}

// Another program on the port of a service that has ended. It answers the requests that
// reach it as `answer` says (a reply is sent to the endpoint that the request came from,
// as the service sends it), in replies that name `pid`.
class CPortStandIn_t {
public:
    // The stand-in's replies to one request: each to the sender of the request it names.
    struct REPLY {
        // A reply carries its own request and address, so an answer can be kept back and sent when
        // a later request arrives.
        COMMAND_REQUEST request;
        sockaddr_in to;
        int result;
    };
    typedef std::function<std::vector<REPLY>(const COMMAND_REQUEST& request, const sockaddr_in& from)> ANSWER;

    CPortStandIn_t(uint16_t port, uint32_t pid, ANSWER answer)
        : m_socket(socket(AF_INET, SOCK_DGRAM, 0)), m_nPid(pid), m_answer(answer) {
        sockaddr_in at = qctest::LoopbackAddress(port);
        // Binding comes before the thread starts, so a request sent as soon as the constructor
        // returns is queued for it. A port still in use is not an error here: no thread is started
        // and Bound() tells the caller.
        m_bBound = bind(m_socket, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
        // Makes recvfrom return at least every half second, so that Serve can notice m_bQuit even
        // when no request comes.
        DWORD timeout = 500;
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        if (m_bBound) m_thread = std::thread([this] { Serve(); });
    }
    ~CPortStandIn_t() {
        // The order matters: the thread uses the socket until it ends, so the socket is closed
        // after the join.
        m_bQuit = true;
        if (m_thread.joinable()) m_thread.join();
        closesocket(m_socket);
    }
    bool Bound() const { return m_bBound; }
    int Replies() const { return m_nReplies; }

private:
    void Serve() {
        while (!m_bQuit) {
            uint8_t datagram[NET_DATAGRAM_MAX];
            sockaddr_in from = {};
            int from_size = sizeof from;
            int n = recvfrom(m_socket, reinterpret_cast<char*>(datagram), sizeof datagram, 0,
                             reinterpret_cast<sockaddr*>(&from), &from_size);
            COMMAND_REQUEST request;
            // A receive time-out gives n = -1. The cast keeps the comparison signed, so -1 counts
            // as too short and the loop goes back to check m_bQuit; a datagram with nothing after
            // its header is dropped the same way.
            if (n <= int(NET_PACKET_HEADER_SIZE) ||
                DecodeRequest(datagram + NET_PACKET_HEADER_SIZE, size_t(n) - NET_PACKET_HEADER_SIZE, &request) != ZR_OK)
                continue;
            for (const REPLY& r : m_answer(request, from)) {
                uint8_t reply[COMMAND_REPLY_DATAGRAM_SIZE];
                // The header comes from the request that is being answered, not from the one just
                // received, so a late reply stays tied to its old request.
                BuildReplyDatagram(reply, r.request.header, r.result, m_nPid, 1);
                sendto(m_socket, reinterpret_cast<const char*>(reply), sizeof reply, 0,
                       reinterpret_cast<const sockaddr*>(&r.to), sizeof r.to);
                ++m_nReplies;
            }
        }
    }

    SOCKET m_socket;
    uint32_t m_nPid;
    ANSWER m_answer;
    bool m_bBound = false;
    std::atomic<bool> m_bQuit{false};
    std::atomic<int> m_nReplies{0};
    std::thread m_thread;
};

TEST_F(CrossApiInProcessTest, AStoppedServiceTimesOutAndARestartedOneServesANewInit) {
    ZRAPI_HANDLE card = nullptr;
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    const uint16_t port = m_service->Port();
    ASSERT_TRUE(m_service->Stop());

    ZRAPI_VIDEO_INFO video = {};
    ZRAPI_HANDLE other = nullptr;
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_ERR_TIME_OUT);
    {
        // It answers the first open-card request with success, in a reply that names itself.
        bool answered = false;
        // The reply comes from the right port and reports success, but names the test process
        // instead of the service. That process id is the only thing wrong with it.
        CPortStandIn_t stranger(port, GetCurrentProcessId(), [&](const COMMAND_REQUEST& request, const sockaddr_in& from) {
            std::vector<CPortStandIn_t::REPLY> replies;
            if (request.header.cmd == NET_COMMAND_OPEN_CARD && !answered) replies.push_back({request, from, ZR_OK});
            answered = answered || !replies.empty();
            return replies;
        });
        ASSERT_TRUE(stranger.Bound());
        EXPECT_EQ(ZRCrossApi_OpenCard(&other, &Card()), ZR_ERR_TIME_OUT) << "a stranger's reply was taken";
        // Shows that a reply was really sent, so the time-out above means it was turned down and
        // not that none came. The block then ends, which frees the port for the service's restart.
        EXPECT_EQ(stranger.Replies(), 1);
    }
    EXPECT_EQ(ZRCrossApi_SystemUninit(nullptr), ZR_OK);
    EXPECT_EQ(ZRCrossApi_SystemInit(nullptr), ZR_ERR_NO_SERVICE) << "the service is stopped";

    ASSERT_TRUE(m_service->Start());
    ASSERT_EQ(ZRCrossApi_SystemInit(nullptr), ZR_OK);
    // A new handle is opened, as the earlier one belongs to the init that was ended above.
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_OK);
}

TEST_F(CrossApiInProcessTest, ALateReplyNeverAnswersTheNextRequest) {
    ZRAPI_HANDLE card = nullptr;
    ZRAPI_VIDEO_INFO video = {};
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ASSERT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_OK);
    const uint16_t port = m_service->Port();
    const DWORD pid = m_service->ServicePid();
    ASSERT_TRUE(m_service->Stop());

    // A stalled port: the first request gets no answer in time. Its answer comes late, once
    // the next request of the same command is out, and just before that one's own answer.
    std::vector<CPortStandIn_t::REPLY> first;
    CPortStandIn_t stalled(port, pid, [&](const COMMAND_REQUEST& request, const sockaddr_in& from) {
        std::vector<CPortStandIn_t::REPLY> replies;
        if (request.header.cmd != NET_COMMAND_GET_MEDIA_INFO) return replies;
        // The first request is stored with ZR_ERR_NOT_SUPPORTED and gets no answer, so its call
        // times out. The second finds `first` filled: the swap puts the late answer at the front,
        // and the request's own ZR_ERR_UNKNOWN_COMMAND follows. The two codes differ so that the
        // caller's result shows which reply was taken.
        if (first.empty()) {
            first.push_back({request, from, ZR_ERR_NOT_SUPPORTED});
        } else {
            replies.swap(first);
            replies.push_back({request, from, ZR_ERR_UNKNOWN_COMMAND});
        }
        return replies;
    });
    ASSERT_TRUE(stalled.Bound());
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_ERR_TIME_OUT);
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_ERR_UNKNOWN_COMMAND)
        << "the answer of the request itself, not the late one (" << ZR_ERR_NOT_SUPPORTED << ")";
    EXPECT_EQ(stalled.Replies(), 2);
}

TEST_F(CrossApiInProcessTest, RefusedOpensOfUnknownCardsLeaveRoomForTheRealOne) {
    ZRAPI_CARD_INFO unknown = Card();
    ZRAPI_HANDLE card = nullptr;
    // As many refused opens as there are channels: if each one kept a channel, none would be left
    // for the real card below.
    for (int i = 0; i < CReplyBook::MAX_CHANNELS; ++i) {
        // A new serial each time, 0xBAD00000 and then 0xBAD00001 and so on, so that no open can
        // share what an earlier one left behind.
        unknown.serial.Data1 = 0xBAD00000u + uint32_t(i);
        ASSERT_EQ(ZRCrossApi_OpenCard(&card, &unknown), ZR_ERR_DEVICE_REMOVED) << "open " << i;
    }
    ASSERT_EQ(ZRCrossApi_OpenCard(&card, &Card()), ZR_OK);
    ZRAPI_VIDEO_INFO video = {};
    EXPECT_EQ(ZRCrossApi_GetMediaInfo_2(&video, nullptr, card, PORT_CAPTURE), ZR_OK);
    EXPECT_EQ(ZRCrossApi_CloseCard(card), ZR_OK);
}

}  // namespace
}  // namespace crosstest

namespace crosstest {
namespace {

// The DeckLink-compatible server's way: the library is shut down by a module's teardown.
TEST_F(CrossApiTest, AModuleTeardownShutsTheLibraryDownUnderTheLoaderLockAndAtProcessExit) {
    qctest::CTempFolder_t folder(L"crossapi_unload");
    // With an empty mode the host goes on to free the module and prints the three lines about it;
    // with "exit" its output ends after the frames, as the teardown then runs while the process
    // exits.
    struct {
        const wchar_t* mode;
        const char* output;
        const char* logged;  // the library's last line
    } cases[] = {
        {L"", "start 0\nframes 1\nfreed 1\nunloaded 1\ngiven-back 1\n", "SystemUninit done"},
        {L"exit", "start 0\nframes 1\n", "SystemUninit: the process is exiting"},
    };
    for (const auto& c : cases) {
        // Each case has its own log, library_free.log or library_exit.log, so the second cannot
        // pass on lines that the first one wrote.
        std::wstring log = folder.Path() + L"\\library_" + (c.mode[0] ? c.mode : L"free") + L".log";
        // The log path is quoted because the temporary folder's path may contain spaces, which
        // would split it into several arguments.
        qctest::CHILD_RESULT r = qctest::RunBesideTest(
            L"crossapi_unload_host.exe", GuidText(kCard) + L" 0 \"" + log + L"\" " + c.mode, 90000);
        EXPECT_TRUE(r.ran && r.exit_code == 0) << r.exit_code;
        EXPECT_EQ(r.output, c.output);
        std::string lines = qctest::ReadTextFile(log);
        EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
        // The exit code and output could be right even after a stop that ran into its time-out, so
        // the log is searched for that as well.
        EXPECT_EQ(lines.find("did not stop"), std::string::npos) << "no stop waited for its time-out:\n" << lines;
    }
}

}  // namespace
}  // namespace crosstest
