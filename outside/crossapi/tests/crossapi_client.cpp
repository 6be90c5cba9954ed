// A client process of the library for its tests: it starts the library, runs the commands of
// its command line in order and prints one line "command result ..." for each, then stops the
// library ("init R" first, "uninit R" last).
//   open CARD | close | capture PORT BITS | frames N | stopcap | signal PORT | waitsignal
//   | media PORT | control PORT ID SIZE N | beginsend PORT STANDARD BITS | sendframes N
//   | stopsend | mark NAME | wait NAME | sleep MS | pid
// frames waits for a run of N video frames whose counters follow each other, each with its own
// counter stamp and followed by its own audio block, and prints N once it has one. A frame that
// comes out of order, a block of the wrong frame or a frame without its stamp ends the wait
// (the result is then the run so far); a jump ahead (frames that the card or this process,
// starved of time, did not take) only starts the run again, and is told on the error output.
// control asks for control ID (SIZE bytes) N times and prints "answer RESULT VALUE COUNT" for
// each different answer (VALUE: the first 4 bytes, 0 when the call failed) before its own line,
// whose result is the number of different answers.
// sendframes sends N generated frames with audio, one each time the card asks, and prints
// "sum VIDEO AUDIO0 AUDIO1" (common/frame_checksum.h) for each frame taken. mark sets and wait
// waits for a named event that the test made. pid prints this process's id.
#include <windows.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cardapi/zrcrossapi.h"
#include "common/mediahelpers.h"
#include "common/frame_checksum.h"
#include "outside/cardapi_sim/simcard_share.h"
#include "service/videostandard.h"

namespace {

const DWORD kWaitMs = 60000;

// What the capture callbacks saw, checked as they come (on the library's capture thread).
struct CAPTURE_LOG {
    volatile LONG run;       // frames in order, each with its audio, up to the last one
    volatile LONG bad;       // set at the first frame or block out of place
    volatile LONG jumps;     // runs started again after frames that never came
    char why[96];            // what was out of place
    bool any;                // a frame came since the capture began
    uint64_t last_counter;   // of the last video frame
    bool audio_due;          // the last frame's audio block has not come yet
    HANDLE changed;          // set on every frame
};

CAPTURE_LOG g_capture;
HANDLE g_hSignal;
HANDLE g_hNeedData;

void Bad(const char* kind, const ZRAPI_CAPTURE_DATA* d) {
    if (g_capture.bad) return;
    snprintf(g_capture.why, sizeof g_capture.why, "%s %llu after video %llu (audio due %d)", kind,
             (unsigned long long)d->frame_counter, (unsigned long long)g_capture.last_counter, int(g_capture.audio_due));
    InterlockedExchange(&g_capture.bad, 1);
}

void ZRAPI_CALL VideoCB(ZRAPI_CAPTURE_DATA* d, void*) {
    uint64_t stamp = 0;
    if (d->kind != ZRAPI_CAPTURE_VIDEO || d->length < int32_t(SIMCARD_STAMP_BYTES) || !d->data ||
        !SimCardReadStamp(d->data, &stamp) || stamp != d->frame_counter ||
        (g_capture.any && d->frame_counter <= g_capture.last_counter)) {
        Bad("video", d);
    } else if (!g_capture.any || (d->frame_counter == g_capture.last_counter + 1 && !g_capture.audio_due)) {
        InterlockedIncrement(&g_capture.run);
    } else if (d->frame_counter > g_capture.last_counter + 1) {
        InterlockedIncrement(&g_capture.jumps);  // frames lost, and perhaps the last one's audio with them
        InterlockedExchange(&g_capture.run, 1);
    } else {
        Bad("video", d);  // the next frame, but the last one's audio never came
    }
    g_capture.any = true;
    g_capture.last_counter = d->frame_counter;
    g_capture.audio_due = true;
    SetEvent(g_capture.changed);
}

void ZRAPI_CALL AudioCB(ZRAPI_CAPTURE_DATA* d, void*) {
    if (!g_capture.any) return;  // the block of a frame before the first one seen
    if (d->kind != ZRAPI_CAPTURE_AUDIO || !d->data || d->length <= 0 || d->length % 4 != 0 ||
        d->frame_counter != g_capture.last_counter || !g_capture.audio_due)
        Bad("audio", d);
    g_capture.audio_due = false;
}

void ZRAPI_CALL SignalCB(uint64_t, void*) { SetEvent(g_hSignal); }

void ZRAPI_CALL NeedDataCB(uint32_t* event, void*) {
    if (*event == ZRAPI_SEND_EVENT_NEED_DATA) SetEvent(g_hNeedData);
}

// The frames that sendframes sends: a fixed pattern with the frame's number spread over it.
class CFrameMaker {
public:
    bool Init(uint32_t standard, uint32_t bits) {
        if (!FillFrameLayout(&m_layout, int(standard), int(bits)) || m_layout.frame_bytes <= 0) return false;
        m_video.resize(size_t(m_layout.block_bytes));
        uint32_t x = 0x9E3779B9u;
        for (uint8_t& b : m_video) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = uint8_t(x);
        }
        m_audio[0].resize(size_t(m_layout.audio_samples) * 2);
        m_audio[1].resize(size_t(m_layout.audio_samples) * 2);
        return true;
    }
    ZRAPI_SEND_DATA Frame(uint32_t n) {
        for (size_t at = 0; at + 4 <= size_t(m_layout.frame_bytes); at += 65536) std::memcpy(&m_video[at], &n, 4);
        uint32_t samples = uint32_t(GetAudioSamplesPerFrame(n, m_layout.rate_num, m_layout.rate_den));
        for (int p = 0; p < 2; ++p) {
            for (uint32_t s = 0; s < samples; ++s) {
                int16_t v = int16_t((n * 7 + s * (p + 1)) & 0x7FFF);
                std::memcpy(&m_audio[p][s * 2], &v, 2);
            }
        }
        ZRAPI_SEND_DATA d = {};
        d.video = m_video.data();
        d.video_len = uint32_t(m_layout.frame_bytes);
        d.video_buf_size = uint32_t(m_video.size());
        for (int p = 0; p < 2; ++p) {
            d.audio[p] = m_audio[p].data();
            d.audio_len[p] = samples * 2;
            d.audio_buf_size[p] = uint32_t(m_audio[p].size());
        }
        return d;
    }

private:
    FRAME_LAYOUT m_layout = {};
    std::vector<uint8_t> m_video;
    std::vector<uint8_t> m_audio[2];
};

// Sends n frames, each when the card asks; the number it took.
int SendFrames(ZRAPI_HANDLE send, CFrameMaker& maker, int n) {
    int sent = 0;
    while (sent < n && WaitForSingleObject(g_hNeedData, kWaitMs) == WAIT_OBJECT_0) {
        ZRAPI_SEND_DATA d = maker.Frame(uint32_t(sent));
        int r = ZRCrossApi_SetData(&d, ZRAPI_SEND_DATA_SIZE, send);
        if (r == 26) continue;  // the card's queue is full: the same frame at the next request
        if (r != 0) {
            printf("setdata %d\n", r);
            break;
        }
        printf("sum %016" PRIx64 " %016" PRIx64 " %016" PRIx64 "\n", FrameChecksum(d.video, d.video_len),
               FrameChecksum(d.audio[0], d.audio_len[0]), FrameChecksum(d.audio[1], d.audio_len[1]));
        ++sent;
    }
    return sent;
}

// Asks for a control n times; prints each different answer with its count.
int AskControl(ZRAPI_HANDLE card, int32_t port, uint32_t id, uint32_t size, int n) {
    struct ANSWER {
        int result;
        uint32_t value;
        int count;
    };
    std::vector<ANSWER> answers;
    std::vector<uint8_t> data(size < 4 ? 4 : size);
    for (int i = 0; i < n; ++i) {
        std::fill(data.begin(), data.end(), 0);
        ANSWER a = {ZRCrossApi_GetControl(data.data(), size, id, card, port), 0, 1};
        if (a.result == 0) std::memcpy(&a.value, data.data(), 4);
        auto same = std::find_if(answers.begin(), answers.end(),
                                 [&](const ANSWER& b) { return b.result == a.result && b.value == a.value; });
        if (same != answers.end())
            ++same->count;
        else
            answers.push_back(a);
    }
    for (const ANSWER& a : answers) printf("answer %d %u %d\n", a.result, a.value, a.count);
    return int(answers.size());
}

int WaitFrames(int n) {
    DWORD start = GetTickCount();
    while (g_capture.run < n && !g_capture.bad && GetTickCount() - start < kWaitMs)
        WaitForSingleObject(g_capture.changed, 1000);
    if (g_capture.bad) fprintf(stderr, "out of place: %s\n", g_capture.why);
    if (g_capture.jumps) fprintf(stderr, "lost frames %ld times\n", long(g_capture.jumps));
    return g_capture.run < n ? int(g_capture.run) : n;
}

// The named event of the test; NULL when it has none of that name.
HANDLE OpenMark(const char* text, DWORD access) {
    wchar_t name[64];
    MultiByteToWideChar(CP_ACP, 0, text, -1, name, 64);
    return OpenEventW(access, FALSE, name);
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    g_capture.changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_hSignal = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_hNeedData = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int r = ZRCrossApi_SystemInit(nullptr);
    printf("init %d\n", r);
    if (r != 0) return 1;
    static ZRAPI_DEVICE_INFO devices;
    ZRCrossApi_GetDeviceinfo(&devices, ZRAPI_DEVICE_INFO_SIZE);
    ZRAPI_HANDLE card = nullptr, capture = nullptr, send = nullptr;
    CFrameMaker maker;
    for (int i = 1; i < argc; ++i) {
        const char* c = argv[i];
        auto arg = [&](int k) { return i + k < argc ? atoi(argv[i + k]) : 0; };
        if (!strcmp(c, "open")) {
            int index = arg(1);
            r = index >= 0 && index < devices.card_count ? ZRCrossApi_OpenCard(&card, &devices.cards[index]) : -1;
            i += 1;
        } else if (!strcmp(c, "close")) {
            r = ZRCrossApi_CloseCard(card);
        } else if (!strcmp(c, "capture")) {
            ZRAPI_CAPTURE_PARAM p = {};
            p.video_sample_bits = uint32_t(arg(2));
            p.video_cb = &VideoCB;
            p.audio_cb = &AudioCB;
            g_capture.run = 0;
            g_capture.bad = 0;
            g_capture.jumps = 0;
            g_capture.any = false;
            g_capture.audio_due = false;
            r = ZRCrossApi_BeginCapture(&capture, &p, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, arg(1));
            i += 2;
        } else if (!strcmp(c, "frames")) {
            r = WaitFrames(arg(1));
            i += 1;
        } else if (!strcmp(c, "stopcap")) {
            r = ZRCrossApi_StopCapture(capture);
        } else if (!strcmp(c, "signal")) {
            r = ZRCrossApi_SetSignalChangeCallBack(&SignalCB, nullptr, 1, card, arg(1));
            i += 1;
        } else if (!strcmp(c, "waitsignal")) {
            r = WaitForSingleObject(g_hSignal, kWaitMs) == WAIT_OBJECT_0 ? 0 : 30;
        } else if (!strcmp(c, "media")) {
            ZRAPI_VIDEO_INFO video = {};
            ZRAPI_AUDIO_INFO audio = {};
            r = ZRCrossApi_GetMediaInfo_2(&video, &audio, card, arg(1));
            printf("media %d %u\n", r, video.video_standard);
            i += 1;
            continue;
        } else if (!strcmp(c, "control")) {
            r = AskControl(card, arg(1), uint32_t(arg(2)), uint32_t(arg(3)), arg(4));
            i += 4;
        } else if (!strcmp(c, "pid")) {
            r = int(GetCurrentProcessId());
        } else if (!strcmp(c, "beginsend")) {
            ZRAPI_SEND_PARAM p = {};
            p.need_data_cb = &NeedDataCB;
            p.video_standard = uint32_t(arg(2));
            p.video_sample_bits = uint32_t(arg(3));
            r = maker.Init(p.video_standard, p.video_sample_bits)
                    ? ZRCrossApi_BeginSend(&send, &p, ZRCROSSAPI_SEND_PARAM_SIZE, card, arg(1))
                    : -1;
            i += 3;
        } else if (!strcmp(c, "sendframes")) {
            r = SendFrames(send, maker, arg(1));
            i += 1;
        } else if (!strcmp(c, "stopsend")) {
            r = ZRCrossApi_StopSend(send);
        } else if (!strcmp(c, "mark") || !strcmp(c, "wait")) {
            bool set = !strcmp(c, "mark");
            HANDLE mark = OpenMark(i + 1 < argc ? argv[i + 1] : "", set ? EVENT_MODIFY_STATE : SYNCHRONIZE);
            r = mark && (set ? SetEvent(mark) != FALSE : WaitForSingleObject(mark, kWaitMs) == WAIT_OBJECT_0) ? 0 : -1;
            if (mark) CloseHandle(mark);
            i += 1;
        } else if (!strcmp(c, "sleep")) {
            Sleep(DWORD(arg(1)));
            r = 0;
            i += 1;
        } else {
            printf("%s unknown\n", c);
            return 2;
        }
        printf("%s %d\n", c, r);
    }
    printf("uninit %d\n", ZRCrossApi_SystemUninit(nullptr));
    return 0;
}
