// Sends: what a send refuses, the record of every block with its checksums, need-data pacing
// and the busy answer of a full queue.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/frame_checksum.h"
#include "common/mediahelpers.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/tests/simcard_fixture.h"
#include "service/videostandard.h"
#include "tests/support/wait_until.h"

namespace {

// Sends numbered blocks to simulated ports and checks the result codes, the pace of the need-data
// requests and the text record the library writes. A send is begun with the parameters made here,
// fed with blocks through ZRApi_SetData and stopped; after that its record lines are parsed and
// compared with checksums worked out from the same blocks. Callbacks and helper threads share one
// context object with the test, partly through atomics. Its plain members are read only once the
// threads that write them have ended or the send has stopped.
ZRAPI_SEND_PARAM SendParam(uint32_t standard, uint32_t bits, ZRAPI_SEND_CB cb = nullptr, void* ctx = nullptr) {
    ZRAPI_SEND_PARAM p = {};
    p.need_data_cb = cb;
    p.ctx = ctx;
    p.video_standard = standard;
    p.video_sample_bits = bits;
    return p;
}

// One output block whose bytes depend on its number.
struct BLOCK {
    std::vector<uint8_t> video;
    std::vector<uint8_t> audio[2];
    // Holds pointers into the vectors above, so a copied block would still point at the first
    // one's bytes. PRODUCER keeps its blocks behind unique_ptr and they stay where they were made.
    ZRAPI_SEND_DATA data = {};

    BLOCK(uint32_t frame_bytes, uint32_t audio_bytes, uint32_t k) : video(frame_bytes) {
        // One byte in every 4096 is enough to tell blocks apart and much cheaper than filling a
        // frame. Block 3 has 3, 4, 5 and so on at these places, wrapping after 255, and 21 as its
        // last byte, which shows that a checksum reaches the end.
        for (size_t i = 0; i < video.size(); i += 4096) video[i] = uint8_t(k + i / 4096);
        video.back() = uint8_t(k * 7);
        for (int c = 0; c < 2; ++c) {
            // The two planes get different bytes, 6 and 7 for block 2, so planes that are swapped
            // show up.
            audio[c].assign(audio_bytes, uint8_t(k * 3 + c));
            data.audio_buf_size[c] = audio_bytes;
            // Plane 1 is two bytes shorter than its buffer: with 1920 bytes the lengths are 1920
            // and 1918. The record has to give the length, not the buffer size.
            data.audio_len[c] = audio_bytes - uint32_t(c) * 2;  // the planes differ in length too
            data.audio[c] = audio[c].data();
        }
        data.video_buf_size = frame_bytes;
        data.video_len = frame_bytes;
        data.video = video.data();
    }
    // A negative plane means the video, 0 and 1 the audio planes. Audio is summed over its stated
    // length, leaving out the unused end of the buffer.
    unsigned long long Sum(int plane) const {
        return plane < 0 ? FrameChecksum(video.data(), video.size())
                         : FrameChecksum(audio[plane].data(), data.audio_len[plane]);
    }
};

// The member types match the conversions of the sscanf below and have to be changed together with
// them.
struct FIELDS {
    unsigned send = 0, index = 0, video = 0, audio0 = 0, audio1 = 0;
    long long time_us = 0;
    unsigned long long video_sum = 0, audio0_sum = 0, audio1_sum = 0;
};

// True only if all nine values were read, in the order written. Reading stops at the first name
// that differs; whatever follows the ninth value is ignored.
bool ParseFrame(const std::string& line, FIELDS* f) {
    return std::sscanf(line.c_str(),
                       "frame send=%u index=%u time_us=%lld video=%u video_sum=%llx audio0=%u audio0_sum=%llx "
                       "audio1=%u audio1_sum=%llx",
                       &f->send, &f->index, &f->time_us, &f->video, &f->video_sum, &f->audio0, &f->audio0_sum,
                       &f->audio1, &f->audio1_sum) == 9;
}

}  // namespace

using SendTest = SimCardTest;

TEST_F(SendTest, BeginSendRefusesWhatThePortCannotSend) {
    Start();
    ZRAPI_HANDLE card0 = Open(0), card1 = Open(1);
    struct CASE {
        ZRAPI_HANDLE* card;
        int port;
        uint32_t standard;
        uint32_t bits;
        uint32_t fourcc;
        uint32_t size;
        int expected;
    };
    // FOURCC codes with the first letter in the lowest byte. In the cases, zero is accepted for
    // either depth, while a code given has to fit the sample bits.
    const uint32_t kUyvy = 0x59565955, kV210 = 0x30313276;
    const CASE cases[] = {
        {&card0, 2, 4097, 8, 0, 40, 24},   // non-standard: no frame rate
        {&card0, 2, 0, 8, 0, 40, 24},
        {&card0, 2, 71, 8, 0, 40, 24},
        {&card0, 2, 54, 8, 0, 40, 24},     // 2160 lines need a card type of 1024 or more
        {&card1, 1, 54, 8, 0, 40, 0},
        {&card1, 1, 30, 10, 0, 40, 24},    // no 10-bit flag on that port
        {&card0, 2, 30, 10, kV210, 40, 0},
        {&card0, 2, 30, 10, kUyvy, 40, 5}, // FOURCC of the other depth
        {&card0, 2, 30, 12, 0, 40, 5},
        {&card0, 2, 30, 8, 0, 32, 23},     // the client library's record size
        {&card0, 0, 30, 8, 0, 40, 10},     // capture-only port
        {&card0, 3, 30, 8, 0, 40, 5},      // no such port
    };
    for (const CASE& c : cases) {
        ZRAPI_SEND_PARAM p = SendParam(c.standard, c.bits);
        p.fourcc = c.fourcc;
        ZRAPI_HANDLE send = nullptr;
        EXPECT_EQ(ZRApi_BeginSend(&send, &p, c.size, *c.card, c.port), c.expected) << c.standard << "/" << c.bits;
        // Stopped at once, since later rows use the same port and would otherwise be refused for a
        // send still running.
        if (c.expected == 0) {
            EXPECT_EQ(ZRApi_StopSend(send), ZR_OK);
        }
    }
    ZRAPI_SEND_PARAM p = SendParam(25, 8);
    ZRAPI_HANDLE send = nullptr, other = nullptr;
    ASSERT_EQ(ZRApi_BeginSend(&send, &p, ZRAPI_SEND_PARAM_SIZE, card0, 1), ZR_OK);
    // A port carries one send at a time. The capture refusals below differ by port: port 1 could
    // capture but is sending, port 2 cannot capture at all.
    EXPECT_EQ(ZRApi_BeginSend(&other, &p, ZRAPI_SEND_PARAM_SIZE, card0, 1), ZR_ERR_PORT_SENDING);
    ZRAPI_CAPTURE_PARAM cp = {};
    cp.video_sample_bits = 8;
    EXPECT_EQ(ZRApi_BeginCapture(&other, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card0, 1), ZR_ERR_NO_SIMUL) << "both-way port sends";
    EXPECT_EQ(ZRApi_BeginCapture(&other, &cp, ZRAPI_CAPTURE_PARAM_SIZE, card0, 2), ZR_ERR_NO_CAPTURE);
    EXPECT_EQ(ZRApi_StopSend(send), ZR_OK);
}

namespace {

// Answers every need-data callback with the next block, as a sender thread does.
struct PRODUCER {
    // The blocks are used in turn, so block 8 sends the bytes of block 0 again.
    enum { kBlocks = 8 };
    std::vector<std::unique_ptr<BLOCK>> blocks;
    // Filled in by ZRApi_BeginSend. The producing thread is created after that call and so finds
    // the handle set.
    ZRAPI_HANDLE send = nullptr;
    uint32_t frame_bytes = 0;
    uint32_t audio_bytes = 0;
    // Resets itself after one wait. A request made before the thread waits is kept, but several in
    // the meantime count as one.
    HANDLE wanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> requests{0};
    // Written by the callback alone, as the results are by the producing thread alone, so neither
    // has a lock. The test reads them after the send has stopped and the threads are joined.
    std::vector<double> request_times;
    std::vector<int> results;
    std::atomic<bool> quit{false};

    ~PRODUCER() { CloseHandle(wanted); }
    // Notes the time and wakes the producer, nothing more: the block is handed over on the other
    // thread, so the callback does not hold up the pacing it measures.
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx) {
        PRODUCER* p = static_cast<PRODUCER*>(ctx);
        if (*event != ZRAPI_SEND_EVENT_NEED_DATA) return;
        p->request_times.push_back(Seconds());
        ++p->requests;
        SetEvent(p->wanted);
    }
    // Block k is blocks[k % kBlocks], made before the send begins.
    static DWORD WINAPI ProduceThread(void* param) {
        PRODUCER* p = static_cast<PRODUCER*>(param);
        for (uint32_t k = 0; !p->quit;) {
            // The 50 ms limit is there so that quit is noticed when no request comes any more.
            if (WaitForSingleObject(p->wanted, 50) != WAIT_OBJECT_0) continue;
            int r = ZRApi_SetData(&p->blocks[k % kBlocks]->data, ZRAPI_SEND_DATA_SIZE, p->send);
            p->results.push_back(r);
            // Moves on only when the block was taken; a refused one is offered again at the next
            // request. So the accepted block n is always blocks[n % 8], which the comparison with
            // the record relies on.
            k += r == 0;
        }
        return 0;
    }
};

// Counts how often the named event wakes a waiter, as a check on the callback count. Sets that
// fall together before the wait are counted once.
struct EVENT_COUNTER {
    HANDLE event = nullptr;
    std::atomic<int> sets{0};
    std::atomic<bool> quit{false};
    static DWORD WINAPI CountThread(void* param) {
        EVENT_COUNTER* c = static_cast<EVENT_COUNTER*>(param);
        while (!c->quit) {
            if (WaitForSingleObject(c->event, 50) == WAIT_OBJECT_0) ++c->sets;
        }
        return 0;
    }
};

}  // namespace

// A producer that answers each request: need-data comes once a frame period (callback and
// named event alike) without drift, and the record lists every block with its checksums.
TEST_F(SendTest, RecordsEveryBlockAndPacesNeedDataAtTheFrameRate) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    FRAME_LAYOUT layout;
    FillFrameLayout(&layout, 12, 8);  // 720P 50
    PRODUCER producer;
    producer.frame_bytes = uint32_t(layout.frame_bytes);
    producer.audio_bytes = uint32_t(GetAudioSamplesPerFrame(0, 50, 1) * 2);
    for (uint32_t k = 0; k < PRODUCER::kBlocks; ++k) {
        producer.blocks.emplace_back(new BLOCK(producer.frame_bytes, producer.audio_bytes, k));
    }
    ZRAPI_SEND_PARAM p = SendParam(12, 8, &PRODUCER::NeedDataCB, &producer);
    p.client_pid = GetCurrentProcessId();
    ASSERT_EQ(ZRApi_BeginSend(&producer.send, &p, ZRAPI_SEND_PARAM_SIZE, card, 2), ZR_OK);
    wchar_t name[SIMCARD_NAME_CHARS];
    SimCardObjectName(name, SIMCARD_NAME_NEED_DATA, m_serials[0], 2);
    EVENT_COUNTER counter;
    // Opens an existing event only, so the library must have created it by the time the send has
    // begun. The right to wait is all that is asked for.
    counter.event = OpenEventW(SYNCHRONIZE, FALSE, name);
    ASSERT_NE(counter.event, nullptr);
    HANDLE threads[2] = {CreateThread(nullptr, 0, &PRODUCER::ProduceThread, &producer, 0, nullptr),
                         CreateThread(nullptr, 0, &EVENT_COUNTER::CountThread, &counter, 0, nullptr)};
    // The first half second is left out of the count, so that the start of the send does not
    // distort the rate.
    Sleep(500);
    const int requestsAt = producer.requests, setsAt = counter.sets;
    const double from = Seconds();
    Sleep(1500);
    const int requests = producer.requests - requestsAt, sets = counter.sets - setsAt;
    // Taken from the time that really passed, since Sleep may run over: 1.52 s gives 76 requests.
    const double expected = (Seconds() - from) * 50;
    ASSERT_EQ(ZRApi_StopSend(producer.send), ZR_OK);
    // Noted right after the stop and compared once the threads have ended; a callback after
    // ZRApi_StopSend has returned would raise the count.
    const int requestsAfterStop = producer.requests;
    producer.quit = counter.quit = true;
    // Both threads must be gone before the results are read and the producer with its blocks is
    // destroyed.
    WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE h : threads) CloseHandle(h);
    CloseHandle(counter.event);
    EXPECT_NEAR(requests, expected, 3) << "50 frames a second";
    EXPECT_NEAR(sets, expected, 5);
    EXPECT_EQ(producer.requests, requestsAfterStop);

    // No drift: the least lateness of the first and of the last quarter of the requests.
    const std::vector<double>& t = producer.request_times;
    ASSERT_GE(t.size(), 60u);
    // How far request i lies behind the first one plus i periods of 20 ms. If request 50 comes
    // 1.003 s after the first, it is 3 ms late.
    auto lateness = [&](size_t i) { return t[i] - t[0] - double(i) * 0.02; };
    // The least value is used because a busy machine makes single requests late but does not hide
    // a steady shift. Both start at one second, far above what is expected.
    double early = 1, last = 1;
    for (size_t i = 0; i < t.size() / 4; ++i) {
        early = std::min(early, lateness(i));
        last = std::min(last, lateness(t.size() - 1 - i));
    }
    // The limit is less than one period, so even a single period dropped along the way would be
    // noticed.
    EXPECT_LT(std::abs(last - early), 0.015);

    const std::string record = ReadRecord();
    // The space at the end of the prefix keeps the lines of a send numbered 10 or higher out.
    const std::vector<std::string> begins = LinesStartingWith(record, "begin send=1 ");
    ASSERT_EQ(begins.size(), 1u) << record.substr(0, 400);
    EXPECT_NE(begins[0].find("serial=" + Serial(0) + " port=2 standard=12 bits=8 "), std::string::npos) << begins[0];
    EXPECT_NE(begins[0].find("frame_bytes=1843200 rate=50/1"), std::string::npos) << begins[0];
    const std::vector<std::string> frames = LinesStartingWith(record, "frame send=1 ");
    size_t accepted = 0;
    // A busy answer is in the results too but leaves no line in the record, so only accepted
    // blocks are counted.
    for (int r : producer.results) accepted += r == 0 ? 1 : 0;
    ASSERT_EQ(frames.size(), accepted);
    ASSERT_GE(accepted, 50u);
    for (size_t k = 0; k < frames.size(); ++k) {
        FIELDS f;
        ASSERT_TRUE(ParseFrame(frames[k], &f)) << frames[k];
        const BLOCK& b = *producer.blocks[k % PRODUCER::kBlocks];
        EXPECT_EQ(f.index, k);
        EXPECT_EQ(f.video, producer.frame_bytes);
        EXPECT_EQ(f.video_sum, b.Sum(-1)) << k;
        EXPECT_EQ(f.audio0, b.data.audio_len[0]);
        EXPECT_EQ(f.audio0_sum, b.Sum(0)) << k;
        EXPECT_EQ(f.audio1, b.data.audio_len[1]);
        EXPECT_EQ(f.audio1_sum, b.Sum(1)) << k;
    }
    EXPECT_EQ(LinesStartingWith(record, "stop send=1 blocks=" + std::to_string(accepted) + " ").size(), 1u);
}

// Nobody takes blocks off faster than one a frame period: a burst fills the queue and then
// gets the busy code; blocks are checked before they are taken.
TEST_F(SendTest, FullQueueAnswersBusyAndBlocksAreChecked) {
    Start();
    ZRAPI_HANDLE card = Open(1);
    FRAME_LAYOUT layout;
    FillFrameLayout(&layout, 25, 8);  // 1080P 25: 40 ms a block
    ZRAPI_SEND_PARAM p = SendParam(25, 8);
    ZRAPI_HANDLE send = nullptr;
    const double begin = Seconds();
    ASSERT_EQ(ZRApi_BeginSend(&send, &p, ZRAPI_SEND_PARAM_SIZE, card, 1), ZR_OK);
    BLOCK b(uint32_t(layout.frame_bytes), 1920, 0);
    int accepted = 0, busy = 0;
    // Offers the same block without pause until the first busy answer. Twelve tries bound the loop
    // should that answer never come.
    for (int i = 0; i < 12 && !busy; ++i) {
        int r = ZRApi_SetData(&b.data, ZRAPI_SEND_DATA_SIZE, send);
        accepted += r == 0;
        busy += r == 26;
    }
    const double elapsed = Seconds() - begin;
    EXPECT_EQ(busy, 1);
    EXPECT_GE(accepted, 4);
    // Four places, one more for each full 40 ms gone by, and one for a period about to end: after
    // 0.1 s at most 4 + 2 + 1 = 7.
    EXPECT_LE(accepted, 4 + int(elapsed / 0.04) + 1) << "one block taken off a frame period";

    struct CASE {
        uint32_t size;
        uint32_t video_len;
        uint32_t audio_len;
        bool null_video;
        int expected;
    };
    const uint32_t f = uint32_t(layout.frame_bytes);
    const CASE cases[] = {
        {52, f, 100, false, 23},
        {72, f - 1, 100, false, 15},     // shorter than a frame of the send's standard
        {72, f, 16386, false, 16},       // more audio than a plane takes
        {72, f, 1921, false, 5},         // more than the plane's buffer holds
        {72, f, 100, true, 5},
    };
    for (const CASE& c : cases) {
        // The audio buffer really has 16386 bytes, so that length fails on the plane's limit
        // alone. For 1921 the stated buffer size is lowered to 1920, which leaves the buffer check
        // to refuse it. The queue can still be full here, and the codes show that a block is
        // checked before room is looked for.
        BLOCK bad(f, 16386, 1);
        bad.data.video_len = c.video_len;
        bad.data.audio_len[0] = c.audio_len;
        bad.data.audio_buf_size[0] = c.audio_len == 1921 ? 1920 : 16386;
        if (c.null_video) bad.data.video = nullptr;
        EXPECT_EQ(ZRApi_SetData(&bad.data, c.size, send), c.expected) << c.video_len << "/" << c.audio_len;
    }
    EXPECT_EQ(ZRApi_StopSend(send), ZR_OK);
    EXPECT_EQ(ZRApi_SetData(&b.data, ZRAPI_SEND_DATA_SIZE, send), ZR_ERR_PARAM) << "a stopped send's handle is stale";
    // Every accepted block has its line, including those still waiting in the queue when the send
    // was stopped.
    EXPECT_EQ(LinesStartingWith(ReadRecord(), "frame send=1 ").size(), size_t(accepted));
}

namespace {

struct STOPPING_SENDER {
    ZRAPI_HANDLE send = nullptr;
    std::atomic<int> calls{0};
    // Callbacks that come after the stop has returned; must stay zero.
    std::atomic<int> after{0};
    std::atomic<bool> stopped{false};
    // Not a result the stop is expected to give, so a stop that was never reached does not pass
    // for ZR_OK.
    int result = -1;
    static void ZRAPI_CALL CB(uint32_t*, void* ctx) {
        STOPPING_SENDER* s = static_cast<STOPPING_SENDER*>(ctx);
        if (s->stopped) {
            ++s->after;
            return;
        }
        if (++s->calls == 3) {
            // Called from inside the callback of the very send it stops. A stop that waited for
            // the running callback to finish would wait for itself and hang.
            s->result = ZRApi_StopSend(s->send);
            // Set after the result, so the test, which waits for this flag, finds the result in
            // place.
            s->stopped = true;
        }
    }
};

}  // namespace

TEST_F(SendTest, StopFromTheNeedDataCallbackReturns) {
    Start();
    ZRAPI_HANDLE card = Open(0);
    STOPPING_SENDER s;
    ZRAPI_SEND_PARAM p = SendParam(12, 8, &STOPPING_SENDER::CB, &s);
    ASSERT_EQ(ZRApi_BeginSend(&s.send, &p, ZRAPI_SEND_PARAM_SIZE, card, 2), ZR_OK);
    ASSERT_TRUE(qctest::WaitUntil([&] { return s.stopped.load(); }, 3000));
    // Several frame periods of 20 ms, enough for a stray callback to show.
    Sleep(150);
    EXPECT_EQ(s.result, ZR_OK);
    EXPECT_EQ(s.after, 0);
    // No block was ever handed over, yet the send is closed in the record with a count of zero.
    EXPECT_EQ(LinesStartingWith(ReadRecord(), "stop send=1 blocks=0 ").size(), 1u);
}
