// Captures: pacing, content, the shared rings read from another process, stopping, and
// signal changes.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/mediahelpers.h"
#include "outside/cardapi_sim/simcard_share.h"
#include "outside/cardapi_sim/tests/simcard_fixture.h"
#include "service/videostandard.h"
#include "tests/support/wait_until.h"

namespace {

// What the callbacks of one capture saw; read once the capture has stopped.
struct RECORDER {
    FRAME_LAYOUT layout;
    std::vector<uint64_t> counters;
    std::vector<double> times;
    std::atomic<int> frames{0};
    int bad_video = 0;
    int bad_audio = 0;
    uint64_t next_sample = 0;
    uint64_t audio_counter = 0;

    void Video(const ZRAPI_CAPTURE_DATA* d) {
        times.push_back(Seconds());
        counters.push_back(d->frame_counter);
        uint64_t stamp = 0;
        uint32_t bars = 0;
        std::memcpy(&bars, d->data + 16, 4);
        // Past the stamp the first pixels are the white bar: Cb Y Cr Y.
        const uint32_t white = layout.video_sample_bits == 10 ? (512u | 721u << 10 | 512u << 20) : 0xB480B480u;
        if (d->kind != ZRAPI_CAPTURE_VIDEO || d->length != layout.frame_bytes || !SimCardReadStamp(d->data, &stamp) ||
            stamp != d->frame_counter || bars != white) {
            ++bad_video;
        }
        ++frames;
    }
    void Audio(const ZRAPI_CAPTURE_DATA* d) {
        int samples = GetAudioSamplesPerFrame(d->frame_counter, layout.rate_num, layout.rate_den);
        int16_t first[2];
        std::memcpy(first, d->data, 4);
        if (d->kind != ZRAPI_CAPTURE_AUDIO || d->length != samples * 4 || d->frame_counter != audio_counter ||
            first[0] != SimCardToneSample(next_sample, 0) || first[1] != SimCardToneSample(next_sample, 1)) {
            ++bad_audio;
        }
        next_sample += uint64_t(samples);
        ++audio_counter;
    }
    static void ZRAPI_CALL VideoCB(ZRAPI_CAPTURE_DATA* d, void* ctx) { static_cast<RECORDER*>(ctx)->Video(d); }
    static void ZRAPI_CALL AudioCB(ZRAPI_CAPTURE_DATA* d, void* ctx) { static_cast<RECORDER*>(ctx)->Audio(d); }
};

ZRAPI_CAPTURE_PARAM CaptureParam(uint32_t bits, ZRAPI_CAPTURE_CB video, ZRAPI_CAPTURE_CB audio, void* ctx) {
    ZRAPI_CAPTURE_PARAM p = {};
    p.video_sample_bits = bits;
    p.video_cb = video;
    p.video_ctx = ctx;
    p.audio_cb = audio;
    p.audio_ctx = ctx;
    return p;
}

}  // namespace

using CaptureTest = SimCardTest;

// Frames come at the standard's rate with consecutive counters, the right size, the counter
// stamped in, and audio at the 48 kHz cadence; the n-th frame does not drift from start + n
// frame times (the least lateness of the first and of the last quarter of the frames is
// compared, so that stalls of a loaded machine do not count).
TEST_F(CaptureTest, DeliversFramesAtTheStandardRateWithoutDrift) {
    Start();
    struct CASE {
        int card;
        int port;
        int standard;
        uint32_t bits;
    };
    const CASE cases[] = {{0, 0, 12, 8}, {1, 0, 26, 10}};  // 720P 50 UYVY, 1080P 29.97 v210
    for (const CASE& c : cases) {
        ZRAPI_HANDLE card = Open(c.card);
        RECORDER rec;
        FillFrameLayout(&rec.layout, c.standard, int(c.bits));
        ZRAPI_CAPTURE_PARAM p = CaptureParam(c.bits, &RECORDER::VideoCB, &RECORDER::AudioCB, &rec);
        ZRAPI_HANDLE capture = nullptr;
        ASSERT_EQ(ZRApi_BeginCapture(&capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, c.port), ZR_OK);
        Sleep(2500);
        const double stopAt = Seconds();
        ASSERT_EQ(ZRApi_StopCapture(capture), ZR_OK);
        const double period = double(rec.layout.rate_den) / rec.layout.rate_num;

        const size_t n = rec.counters.size();
        ASSERT_GE(n, 20u);
        // The frames due by the stop came, bar a few still late on a loaded machine.
        EXPECT_GE(double(n), (stopAt - rec.times.front()) / period - 6) << "frames until the stop";
        EXPECT_EQ(rec.bad_video, 0);
        EXPECT_EQ(rec.bad_audio, 0);
        EXPECT_EQ(rec.audio_counter, n);
        std::vector<double> late;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(rec.counters[i], i);
            late.push_back(rec.times[i] - rec.times[0] - double(rec.counters[i]) * period);
        }
        const size_t quarter = n / 4;
        const auto onTimeEarly = std::min_element(late.begin(), late.begin() + quarter);
        const auto onTimeLast = std::min_element(late.end() - quarter, late.end());
        double early = *onTimeEarly;
        double last = *onTimeLast;
        // Counted between the frames that came on time in the first and in the last quarter, so
        // that a callback starved on a loaded machine at either end does not count.
        const size_t from = size_t(onTimeEarly - late.begin()), to = size_t(onTimeLast - late.begin());
        EXPECT_NEAR(double(rec.counters[to] - rec.counters[from]), (rec.times[to] - rec.times[from]) / period, 2.0)
            << c.standard;
        EXPECT_LT(std::abs(last - early), 0.015) << "drift over " << n << " frames";
        EXPECT_EQ(ZRApi_CloseCard(card), ZR_OK);
    }
}

// Another process reads the rings: consecutive counters with their stamps, audio of the
// right cadence, and an overwritten publication refused (the probe checks and says).
TEST_F(CaptureTest, FramesReachAnotherProcessThroughTheSharedRings) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    ZRAPI_CAPTURE_PARAM p = CaptureParam(8, nullptr, nullptr, nullptr);
    ZRAPI_HANDLE capture = nullptr;
    ASSERT_EQ(ZRApi_BeginCapture(&capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    EXPECT_EQ(RunBeside(L"simcard_share_probe.exe", Serial(0) + " 0 40", 20000), 0);
    EXPECT_EQ(ZRApi_StopCapture(capture), ZR_OK);
}

namespace {

struct SELF_STOPPER {
    ZRAPI_HANDLE capture = nullptr;
    DWORD linger_ms = 0;  // how long the callback that stopped stays before it returns
    std::atomic<int> calls{0};
    std::atomic<int> after{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> returned{false};
    int result = -1;

    static void ZRAPI_CALL CB(ZRAPI_CAPTURE_DATA* d, void* ctx) {
        SELF_STOPPER* s = static_cast<SELF_STOPPER*>(ctx);
        if (s->stopped) {
            ++s->after;
            return;
        }
        if (++s->calls == 3 && d->kind == ZRAPI_CAPTURE_VIDEO) {
            s->result = ZRApi_StopCapture(s->capture);
            s->stopped = true;
            Sleep(s->linger_ms);  // a host that takes its time
            s->returned = true;
        }
    }
};

}  // namespace

TEST_F(CaptureTest, StopFromItsOwnCallbackReturnsAndEndsTheCallbacks) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    SELF_STOPPER s;
    ZRAPI_CAPTURE_PARAM p = CaptureParam(8, &SELF_STOPPER::CB, &SELF_STOPPER::CB, &s);
    ASSERT_EQ(ZRApi_BeginCapture(&s.capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    ASSERT_TRUE(qctest::WaitUntil([&] { return s.stopped.load(); }, 3000));
    Sleep(200);
    EXPECT_EQ(s.result, ZR_OK);
    EXPECT_EQ(s.after, 0) << "not even the audio block of the frame it stopped in";
    EXPECT_EQ(ZRApi_StopCapture(s.capture), ZR_ERR_PARAM);
    ZRAPI_HANDLE again = nullptr;
    EXPECT_EQ(ZRApi_BeginCapture(&again, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK) << "the port is free";
    EXPECT_EQ(ZRApi_CloseCard(card), ZR_OK) << "closing the card ends that capture too";
    EXPECT_EQ(ZRApi_StopCapture(again), ZR_OK);
}

// Such a capture's thread ends when the callback returns, however late: uninit waits for it
// before the library that the thread still uses is freed.
TEST_F(CaptureTest, UninitWaitsForACaptureThatEndsInItsOwnCallback) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    SELF_STOPPER s;
    s.linger_ms = 6000;
    ZRAPI_CAPTURE_PARAM p = CaptureParam(8, &SELF_STOPPER::CB, nullptr, &s);
    ASSERT_EQ(ZRApi_BeginCapture(&s.capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    ASSERT_TRUE(qctest::WaitUntil([&] { return s.stopped.load(); }, 3000));
    m_bStarted = false;
    EXPECT_EQ(ZRApi_SystemUninit(), ZR_OK);
    EXPECT_TRUE(s.returned) << "uninit returned while the stream's thread was still in its callback";
}

namespace {

struct SLOW_CONSUMER {
    std::atomic<bool> stopped{false};
    std::atomic<int> calls{0};
    std::atomic<int> left{0};
    std::atomic<int> late{0};
    static void ZRAPI_CALL CB(ZRAPI_CAPTURE_DATA*, void* ctx) {
        SLOW_CONSUMER* s = static_cast<SLOW_CONSUMER*>(ctx);
        ++s->calls;
        Sleep(15);
        if (s->stopped) ++s->late;
        ++s->left;
    }
};

}  // namespace

TEST_F(CaptureTest, NoCallbackRunsOnceStopHasReturned) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    for (int round = 0; round < 5; ++round) {
        SLOW_CONSUMER s;
        ZRAPI_CAPTURE_PARAM p = CaptureParam(8, &SLOW_CONSUMER::CB, &SLOW_CONSUMER::CB, &s);
        ZRAPI_HANDLE capture = nullptr;
        ASSERT_EQ(ZRApi_BeginCapture(&capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
        ASSERT_TRUE(qctest::WaitUntil([&] { return s.calls > 2 + round; }, 3000));
        Sleep(DWORD(round * 7));  // land inside a callback or between two
        EXPECT_EQ(ZRApi_StopCapture(capture), ZR_OK);
        s.stopped = true;
        qctest::WaitUntil([&] { return s.left == s.calls; }, 1000);  // a callback still running would end late
        EXPECT_EQ(s.late, 0) << "round " << round;
    }
}

namespace {

struct SIGNAL_WATCH {
    std::atomic<int> calls{0};
    std::atomic<DWORD> thread{0};
    std::atomic<int> sleep_ms{0};
    std::atomic<bool> left{false};
    static void ZRAPI_CALL CB(uint64_t, void* ctx) {
        SIGNAL_WATCH* w = static_cast<SIGNAL_WATCH*>(ctx);
        w->thread = GetCurrentThreadId();
        w->left = false;
        ++w->calls;
        Sleep(DWORD(w->sleep_ms.load()));
        w->left = true;
    }
};

}  // namespace

// A signal change calls back on a library thread, changes the media information and ends the
// delivery of the capture; switching the callback off waits for a running call and ends them.
TEST_F(CaptureTest, SignalChangeCallsBackAndChangesTheMediaInfo) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    SIGNAL_WATCH w;
    ASSERT_EQ(ZRApi_SetSignalChangeCallBack(&SIGNAL_WATCH::CB, &w, 1, card, 0), ZR_OK);
    EXPECT_EQ(ZRApi_SetSignalChangeCallBack(&SIGNAL_WATCH::CB, &w, 1, card, 2), ZR_ERR_NO_CAPTURE) << "a send-only port";
    RECORDER rec;
    FillFrameLayout(&rec.layout, 12, 8);
    ZRAPI_CAPTURE_PARAM p = CaptureParam(8, &RECORDER::VideoCB, nullptr, &rec);
    ZRAPI_HANDLE capture = nullptr;
    ASSERT_EQ(ZRApi_BeginCapture(&capture, &p, ZRAPI_CAPTURE_PARAM_SIZE, card, 0), ZR_OK);
    ASSERT_TRUE(qctest::WaitUntil([&] { return rec.frames >= 3; }, 3000));

    ASSERT_EQ(Control(0, "signal 0 4097 1280 720 1 60 1"), 0);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 1; }, 3000));
    EXPECT_NE(w.thread.load(), GetCurrentThreadId());
    const int framesAtChange = rec.frames;
    EXPECT_EQ(MediaInfoText(card, 0), "4097 1280x720 p1 60/1 60.00");
    Sleep(200);
    EXPECT_LE(rec.frames - framesAtChange, 1) << "the capture of the old input delivers no more";
    EXPECT_EQ(Control(0, "signal 0 4097 1280 720 1 60 1"), 0);
    Sleep(100);
    EXPECT_EQ(w.calls, 1) << "the same signal again is no change";

    w.sleep_ms = 300;
    ASSERT_EQ(Control(0, "signal 0 12"), 0);
    ASSERT_TRUE(qctest::WaitUntil([&] { return w.calls == 2; }, 3000));
    EXPECT_EQ(ZRApi_SetSignalChangeCallBack(nullptr, nullptr, 0, card, 0), ZR_OK);
    EXPECT_TRUE(w.left) << "switching off waited for the running callback";
    ASSERT_EQ(Control(0, "signal 0 0"), 0);
    Sleep(200);
    EXPECT_EQ(w.calls, 2);
    EXPECT_EQ(MediaInfoText(card, 0), "0 0x0 p0 0/0 0.00");
    EXPECT_EQ(ZRApi_StopCapture(capture), ZR_OK);
}
