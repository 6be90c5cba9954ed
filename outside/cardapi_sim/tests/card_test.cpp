// Cards and handles: open and close, media information, controls, failures on demand, the
// logger and the debug information.
#include <cstring>

#include "outside/cardapi_sim/tests/simcard_fixture.h"

using CardTest = SimCardTest;

// Stale, foreign and wrong-kind handles are refused with 5 and never followed.
TEST_F(CardTest, HandlesAreCheckedBeforeUse) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    ZRAPI_HANDLE again = nullptr;
    // The first handle still holds the card, so this open is refused; the open further down
    // succeeds because the card was closed in between.
    EXPECT_EQ(ZRApi_OpenCard(&again, &m_devices.cards[0]), ZR_ERR_CARD_OPEN);
    ZRAPI_CARD_INFO unknown = m_devices.cards[0];
    // One changed character in an otherwise valid entry leaves the device path as the only reason
    // for the refusal.
    unknown.device_path[5] = L'X';
    EXPECT_EQ(ZRApi_OpenCard(&again, &unknown), ZR_ERR_UNKNOWN_DEVICE);

    ZRAPI_CAPTURE_PARAM cp = {};
    cp.video_sample_bits = 8;
    ZRAPI_HANDLE capture = nullptr;
    ASSERT_EQ(ZRApi_BeginCapture(&capture, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    int local = 0;
    ZRAPI_VIDEO_INFO video;
    ZRAPI_AUDIO_INFO audio;
    // Four ways to be wrong: null, readable memory that is no handle, an address user code cannot
    // read, and a live handle of another kind. The third would crash the test if a call followed
    // the handle before checking it.
    const ZRAPI_HANDLE foreign[] = {nullptr, reinterpret_cast<ZRAPI_HANDLE>(&local),
                                    reinterpret_cast<ZRAPI_HANDLE>(uintptr_t(0xFFFFFFFFFFFF0001ull)), capture};
    for (ZRAPI_HANDLE h : foreign) {
        EXPECT_EQ(ZRApi_GetMediaInfo_2(&video, &audio, h, 0), ZR_ERR_PARAM);
        EXPECT_EQ(ZRApi_CloseCard(h), ZR_ERR_PARAM);
    }
    EXPECT_EQ(ZRApi_StopCapture(card), ZR_ERR_PARAM);
    EXPECT_EQ(ZRApi_StopSend(capture), ZR_ERR_PARAM);
    // This succeeds only if the refused calls above, CloseCard on this very handle among them,
    // left the capture running.
    EXPECT_EQ(ZRApi_StopCapture(capture), ZR_OK);
    EXPECT_EQ(ZRApi_StopCapture(capture), ZR_ERR_PARAM);
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&video, &audio, card, 3), ZR_ERR_PARAM) << "port beyond the card's ports";

    EXPECT_EQ(ZRApi_CloseCard(card), ZR_OK);
    EXPECT_EQ(ZRApi_CloseCard(card), ZR_ERR_PARAM);
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&video, &audio, card, 0), ZR_ERR_PARAM);
    ZRAPI_HANDLE reopened = Open(0);
    EXPECT_NE(reopened, card) << "a reused entry gets a new generation";
    // The card is open again, but the old handle must stay stale and not reach the new opening.
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&video, &audio, card, 0), ZR_ERR_PARAM);
    EXPECT_EQ(ZRApi_GetMediaInfo_2(&video, &audio, reopened, 0), ZR_OK);
}

TEST_F(CardTest, MediaInfoReportsEachPortsSignal) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    EXPECT_EQ(MediaInfoText(card, 0), "12 1280x720 p1 50/1 50.00");
    EXPECT_EQ(MediaInfoText(card, 1), "25 1920x1080 p1 25/1 25.00");
    // The rate is kept as a fraction, 30000/1001, and the text rounds it to 29.97.
    EXPECT_EQ(MediaInfoText(Open(1), 0), "26 1920x1080 p1 30000/1001 29.97");
    EXPECT_EQ(MediaInfoText(card, 2), "result 9") << "a send-only port has no input";
    uint32_t v1 = 0, v2 = 0;
    EXPECT_EQ(ZRApi_GetPortParam(&m_devices.cards[0], 2, &v1, &v2), ZR_OK);
    EXPECT_EQ(v1, 0x20000u);
    EXPECT_EQ(v2, 3u << 8);
}

TEST_F(CardTest, ControlsStoreValuesPerPortAndCheckSizes) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    int32_t temperature = 0;
    ASSERT_EQ(ZRApi_GetControl(&temperature, 4, 0, card, 0), ZR_OK);
    // The temperature is checked against a range, since the test does not rely on an exact
    // reading.
    EXPECT_GE(temperature, 20);
    EXPECT_LE(temperature, 90);

    const uint8_t value[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(ZRApi_SetControl(value, 6, 7, card, 1), ZR_OK);
    uint8_t back[2048] = {};
    ASSERT_EQ(ZRApi_GetControl(back, 6, 7, card, 1), ZR_OK);
    EXPECT_EQ(std::memcmp(back, value, 6), 0);
    // The same id with another size and other bytes: if ports shared one store, the six-byte read
    // below would fail its size check or return 9 first.
    const uint8_t other[2] = {9, 9};
    ASSERT_EQ(ZRApi_SetControl(other, 2, 7, card, 0), ZR_OK);
    ASSERT_EQ(ZRApi_GetControl(back, 6, 7, card, 1), ZR_OK);
    EXPECT_EQ(back[0], 1) << "port 0's value does not reach port 1";

    struct CASE {
        bool set;
        uint32_t size;
        uint32_t id;
        int32_t port;
        int expected;
    };
    // The order matters: id 8 on port 1 is read while still unset, then refused at 0 and 2,049
    // bytes, and only then stored at the 2,048-byte limit. Id 7 on port 1 still holds the six
    // bytes stored above, so asking for five is a size error.
    const CASE cases[] = {
        {false, 2, 0, 0, 23},     // the temperature is 4 bytes
        {true, 4, 0, 0, 24},      // and read only
        {false, 5, 7, 1, 23},     // read back with the size it was stored with
        {false, 6, 8, 1, 5},      // never set
        {true, 0, 8, 1, 23},      // empty
        {true, 2049, 8, 1, 23},   // larger than the port block's control area
        {true, 2048, 8, 1, 0},
        {true, 4, 8, 3, 5},       // no such port
    };
    for (const CASE& c : cases) {
        int r = c.set ? ZRApi_SetControl(back, c.size, c.id, card, c.port) : ZRApi_GetControl(back, c.size, c.id, card, c.port);
        EXPECT_EQ(r, c.expected) << c.set << " size " << c.size << " id " << c.id;
    }
    // Id and size are valid for the temperature here, so only the null buffer can cause the
    // refusal.
    EXPECT_EQ(ZRApi_GetControl(nullptr, 4, 0, card, 0), ZR_ERR_PARAM);
}

// The control channel makes each operation fail COUNT times with the code it is given.
TEST_F(CardTest, OperationsFailOnDemand) {
    Start();
    // A count of 1 is used up by the next open, so the one after it works.
    ASSERT_EQ(Control(0, "fail open 19 1"), 0);
    ZRAPI_HANDLE card = nullptr;
    EXPECT_EQ(ZRApi_OpenCard(&card, &m_devices.cards[0]), ZR_ERR_DEVICE_OPEN);
    card = Open(0);

    ZRAPI_CAPTURE_PARAM cp = {};
    cp.video_sample_bits = 8;
    ZRAPI_SEND_PARAM sp = {};
    sp.video_standard = 25;
    sp.video_sample_bits = 8;
    ZRAPI_HANDLE capture = nullptr, send = nullptr;
    // Without a count the failure repeats until a code of 0 clears it.
    ASSERT_EQ(Control(0, "fail capture 21"), 0);
    EXPECT_EQ(ZRApi_BeginCapture(&capture, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_ERR_DEVICE_READ_OPEN);
    EXPECT_EQ(ZRApi_BeginCapture(&capture, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_ERR_DEVICE_READ_OPEN) << "until cleared";
    ASSERT_EQ(Control(0, "fail capture 0"), 0);
    EXPECT_EQ(ZRApi_BeginCapture(&capture, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    ASSERT_EQ(Control(0, "fail send 22 2"), 0);
    EXPECT_EQ(ZRApi_BeginSend(&send, &sp, ZRAPI_SEND_PARAM_SIZE, card, 2), ZR_ERR_DEVICE_WRITE_OPEN);
    EXPECT_EQ(ZRApi_BeginSend(&send, &sp, ZRAPI_SEND_PARAM_SIZE, card, 2), ZR_ERR_DEVICE_WRITE_OPEN);
    ASSERT_EQ(ZRApi_BeginSend(&send, &sp, ZRAPI_SEND_PARAM_SIZE, card, 2), ZR_OK);
    ASSERT_EQ(Control(0, "fail setdata 18 1"), 0);
    // The zeroed block is invalid on its own. The first SetData still returns 18 and the second 5,
    // which shows that a demanded failure is taken before the block is checked.
    ZRAPI_SEND_DATA d = {};
    EXPECT_EQ(ZRApi_SetData(&d, ZRAPI_SEND_DATA_SIZE, send), ZR_ERR_WRITE_DMA);
    EXPECT_EQ(ZRApi_SetData(&d, ZRAPI_SEND_DATA_SIZE, send), ZR_ERR_PARAM) << "then the block itself is checked";
    EXPECT_NE(ReadLog().find("card 0: setdata fails with 18 as told"), std::string::npos);
    // Once the card has left and come back, the old send is stale: 5, using up no failure.
    ASSERT_EQ(Control(0, "remove"), 0);
    ASSERT_EQ(Control(0, "add"), 0);
    ZRAPI_HANDLE again = Open(0), live = nullptr;
    ASSERT_EQ(ZRApi_BeginSend(&live, &sp, ZRAPI_SEND_PARAM_SIZE, again, 2), ZR_OK);
    ASSERT_EQ(Control(0, "fail setdata 18 1"), 0);
    // The handle is checked before the demanded failure is taken. If this stale call used up the
    // single failure, the live send below would get 5 for its zeroed block instead of 18.
    EXPECT_EQ(ZRApi_SetData(&d, ZRAPI_SEND_DATA_SIZE, send), ZR_ERR_PARAM);
    EXPECT_EQ(ZRApi_SetData(&d, ZRAPI_SEND_DATA_SIZE, live), ZR_ERR_WRITE_DMA) << "the failure is the live send's";

    // In order: an operation that cannot be made to fail, a missing code, an unknown command, a
    // port out of range, a send-only port, and a signal with a width and height but no scan flag
    // or rate.
    const struct {
        const char* args;
        int code;
    } commands[] = {
        {"fail close 3", 5}, {"fail open", 5}, {"explode", 38}, {"signal 10 25", 5}, {"signal 2 25", 9},
        {"signal 0 4097 1280 720", 5}, {"status", 0},
    };
    for (const auto& c : commands) EXPECT_EQ(Control(0, c.args), c.code) << c.args;
    // These two codes come from the tool itself: 100 for missing arguments, 101 for a well-formed
    // serial that no process serves.
    EXPECT_EQ(RunBeside(L"simcardctl.exe", "", 10000), 100);
    EXPECT_EQ(RunBeside(L"simcardctl.exe", "{00000000-0000-0000-0000-00000000DEAD} status", 10000), 101);
}

TEST_F(CardTest, LoggerWritesLinesAndDebugInfoComesFromTheDescription) {
    Start();
    IZRApiLogger* logger = ZRApi_GetLogger();
    ASSERT_NE(logger, nullptr);
    logger->LogA("@TAG@ ", "narrow %d %s \n", 42, "text");
    // The text has no newline, yet the log is expected to end the line; the Log calls bring their
    // own.
    logger->WriteA("@TAG@ ", "plain line");
    logger->LogW(L"@WIDE@ ", L"wide %s %d \n", L"path\\x", 7);
    // Narrow and wide lines are looked for in the same log, read back as narrow text.
    const std::string log = ReadLog();
    EXPECT_NE(log.find("@TAG@ narrow 42 text \n"), std::string::npos) << log;
    EXPECT_NE(log.find("@TAG@ plain line\n"), std::string::npos);
    EXPECT_NE(log.find("@WIDE@ wide path\\x 7 \n"), std::string::npos);
    EXPECT_NE(log.find("@ZRAPI@ init: 2 cards"), std::string::npos) << "the library's own lines carry init's tag";
    const ZRAPI_DEBUG_INFO* debug = ZRApi_GetDebugInfo();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->log_level, 4);
    // The capture and send flags differ, so a mix-up of the two fields would show.
    EXPECT_EQ(debug->capture_log, 1u);
    EXPECT_EQ(debug->send_log, 0u);
}
