// A scripted client session against the running card management service, through the
// cross-process client library: the card list, a card's media information, one capture shared
// by two processes, a few seconds of frames through a send port, and what the simulated card
// received of them.
//   demo_session                   the whole session (run beside the service and its cards)
//   demo_session peer PORT SECONDS (started by the session) the second capture client
#include <windows.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "cardapi/fourcc.h"
#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "common/frame_checksum.h"
#include "common/mediahelpers.h"
#include "demo/send_record.h"
#include "service/videostandard.h"

namespace {

const int kSendSeconds = 3;
const int kCaptureSeconds = 3;
const uint32_t kSendStandard = 25;  // 1080P 25

// Counts the frames and audio blocks of one capture and checks that the counters follow on.
struct CAPTURE_COUNT {
    // The counters are LONG because the Interlocked functions need that type. frames also tells
    // OnVideo whether a frame has come yet.
    volatile LONG frames = 0;
    volatile LONG blocks = 0;
    volatile LONG gaps = 0;
    // Frame counters of the first and latest frame, written by OnVideo and printed after the
    // capture is stopped.
    uint64_t first = 0;
    uint64_t last = 0;
};

// Counts breaks in the counter sequence, not missing frames: counters 10, 11, 14 give three frames
// and one gap.
void ZRAPI_CALL OnVideo(ZRAPI_CAPTURE_DATA* data, void* ctx) {
    auto* c = static_cast<CAPTURE_COUNT*>(ctx);
    if (c->frames == 0) c->first = data->frame_counter;
    else if (data->frame_counter != c->last + 1) InterlockedIncrement(&c->gaps);
    c->last = data->frame_counter;
    // Raised last, because a zero here makes the next callback record its counter as the first
    // one.
    InterlockedIncrement(&c->frames);
}

void ZRAPI_CALL OnAudio(ZRAPI_CAPTURE_DATA*, void* ctx) {
    InterlockedIncrement(&static_cast<CAPTURE_COUNT*>(ctx)->blocks);
}

// The first card with a capture port and a send port, and those ports.
bool PickCard(const ZRAPI_DEVICE_INFO& table, int* card, int* capture, int* send) {
    // Both ports must be on the same card, so the picks start again at -1 for each card.
    for (int i = 0; i < table.card_count && i < ZRAPI_MAX_CARDS; ++i) {
        const ZRAPI_CARD_INFO& c = table.cards[i];
        *capture = *send = -1;
        for (uint32_t p = 0; p < c.port_count && p < ZRAPI_MAX_PORTS; ++p) {
            // Once a capture port is chosen, later ports are tried for sending, and one that can
            // also capture is passed over. With port 0 capturing and port 1 only sending, the
            // picks are 0 and 1.
            if (*capture < 0 && (c.ports[p].capture_caps & 1)) *capture = int(p);
            else if (*send < 0 && c.ports[p].send_caps && !c.ports[p].capture_caps) *send = int(p);
        }
        if (*capture >= 0 && *send >= 0) {
            *card = i;
            return true;
        }
    }
    // On failure card is untouched, while capture and send may still hold a partial pick from the
    // last card looked at.
    return false;
}

void PrintCards(const ZRAPI_DEVICE_INFO& table) {
    printf("The service's device table: %d card(s)\n", table.card_count);
    // The reported counts are also held to the array sizes, so a larger count cannot run past the
    // table.
    for (int i = 0; i < table.card_count && i < ZRAPI_MAX_CARDS; ++i) {
        const ZRAPI_CARD_INFO& c = table.cards[i];
        printf("  card %d: %ls (type 0x%x), %u ports:", i, ZRCrossApi_GetCardDescription(c.card_type), c.card_type,
               c.port_count);
        for (uint32_t p = 0; p < c.port_count && p < ZRAPI_MAX_PORTS; ++p) {
            const ZRAPI_PORT_INFO& port = c.ports[p];
            printf(" %u:%s%s%s", p, port.capture_caps ? "capture" : "", port.capture_caps && port.send_caps ? "+" : "",
                   port.send_caps ? (port.flags & ZRAPI_PORT_FLAG_SEND_10BIT ? "send(10-bit)" : "send") : "");
        }
        printf("\n");
    }
}

// Both processes start their capture here, with the same parameters. The callbacks receive count
// as their context, so it must outlive the capture.
int Capture(ZRAPI_HANDLE card, int port, CAPTURE_COUNT* count, ZRAPI_HANDLE* capture) {
    ZRAPI_CAPTURE_PARAM param = {};
    param.video_sample_bits = 8;
    param.video_cb = &OnVideo;
    param.video_ctx = count;
    param.audio_cb = &OnAudio;
    param.audio_ctx = count;
    return ZRCrossApi_BeginCapture(capture, &param, ZRCROSSAPI_CAPTURE_PARAM_SIZE, card, port);
}

void PrintCapture(const char* who, const CAPTURE_COUNT& c) {
    printf("  %s: %ld frames (counters %" PRIu64 " to %" PRIu64 ", %ld gaps), %ld audio blocks\n", who, c.frames,
           c.first, c.last, c.gaps, c.blocks);
}

// The card and the first table entry of this process's own session with the library.
bool OpenFirstCard(ZRAPI_DEVICE_INFO* table, int* index, int* capture, int* send, ZRAPI_HANDLE* card) {
    // The library must be initialised first. PickCard runs only on a table that was read
    // successfully, and card is filled only when the result is true.
    if (ZRCrossApi_GetDeviceinfo(table, ZRAPI_DEVICE_INFO_SIZE) != 0 || !PickCard(*table, index, capture, send))
        return false;
    return ZRCrossApi_OpenCard(card, &table->cards[*index]) == 0;
}

// The second process chooses its card by the same rule as the first, but captures the port named
// on its command line. It returns 0 only when the capture was started.
int PeerMain(int port, int seconds) {
    if (ZRCrossApi_SystemInit(nullptr) != 0) return 1;
    ZRAPI_DEVICE_INFO* table = new (std::nothrow) ZRAPI_DEVICE_INFO;
    if (table == nullptr) return 1;
    int index, capture_port, send_port;
    ZRAPI_HANDLE card = nullptr, capture = nullptr;
    CAPTURE_COUNT count;
    int r = 1;
    // The capture is tried only with an open card, so the cleanup below needs to look at the card
    // handle alone.
    if (OpenFirstCard(table, &index, &capture_port, &send_port, &card) && Capture(card, port, &count, &capture) == 0) {
        Sleep(DWORD(seconds) * 1000);
        ZRCrossApi_StopCapture(capture);
        char who[64];
        snprintf(who, sizeof who, "second process (pid %lu)", GetCurrentProcessId());
        PrintCapture(who, count);
        r = 0;
    }
    if (card) ZRCrossApi_CloseCard(card);
    ZRCrossApi_SystemUninit(nullptr);
    delete table;
    return r;
}

// ---- the send ----

struct SEND_STATE {
    // An auto-reset event: each successful wait consumes the signal, and several requests arriving
    // before a wait count as one.
    HANDLE need_data = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

// Only wakes the sending loop; the frame is built and handed over there, not in the callback.
// Other events are ignored.
void ZRAPI_CALL OnNeedData(uint32_t* event, void* ctx) {
    if (*event == ZRAPI_SEND_EVENT_NEED_DATA) SetEvent(static_cast<SEND_STATE*>(ctx)->need_data);
}

// A frame of moving grey bars and a 1 kHz tone on both channels.
void FillFrame(uint8_t* video, const FRAME_LAYOUT& layout, int16_t* left, int16_t* right, int samples,
               uint64_t frame, uint64_t first_sample) {
    // UYVY packs two pixels into four bytes, hence the step of 2 in x and the byte offset x * 2.
    for (int y = 0; y < layout.height; ++y) {
        uint8_t* line = video + size_t(y) * size_t(layout.line_bytes);
        for (int x = 0; x < layout.width; x += 2) {
            // Eight grey steps, each 64 pixels wide, from 16 to 205. In frame 0, x = 64 gives 16 +
            // 27 = 43 and x = 512 is back at 16. Each frame moves the bars 16 pixels to the left,
            // so x = 0 reaches 43 in frame 4.
            uint8_t luma = uint8_t(16 + ((x + int(frame) * 16) / 64 % 8) * 27);
            uint8_t* p = line + x * 2;
            // Chroma at its midpoint of 128 carries no colour, which leaves the bars grey.
            p[0] = 128;
            p[1] = luma;
            p[2] = 128;
            p[3] = luma;
        }
    }
    for (int i = 0; i < samples; ++i) {
        // Counting from the start of the send keeps the wave continuous across frame borders.
        uint64_t s = first_sample + uint64_t(i);
        // A period is 48 samples, 24 at 8000 and 24 at -8000, which at 48 kHz is 1 kHz.
        int16_t v = int16_t((s % 48 < 24 ? 1 : -1) * 8000);  // 1 kHz square wave
        left[i] = v;
        // Half the amplitude, so the two planes differ and have separate checksums to compare.
        right[i] = int16_t(v / 2);
    }
}

struct SENT_FRAME {
    std::string sums;  // video, left and right checksums as the send record prints them
};

// The order, the blanks and the sixteen digits must stay as the send record has them, since
// PrintReceived compares the strings directly. Three sums and two blanks take 50 characters, which
// fits the buffer.
std::string Sums(const uint8_t* video, size_t video_len, const void* a0, const void* a1, size_t audio_len) {
    char text[64];
    snprintf(text, sizeof text, "%016" PRIx64 " %016" PRIx64 " %016" PRIx64, FrameChecksum(video, video_len),
             FrameChecksum(a0, audio_len), FrameChecksum(a1, audio_len));
    return text;
}

// Sends one frame for each need-data signal and stores the checksums of the accepted ones under
// their frame number. The result is the library's error code, or 0.
int SendFrames(ZRAPI_HANDLE card, int port, std::map<int, std::string>* sent) {
    FRAME_LAYOUT layout;
    FillFrameLayout(&layout, kSendStandard, 8);
    // The library holds a pointer to this through param.ctx, so it must stay alive, with its event
    // open, until the send is stopped.
    SEND_STATE state;
    ZRAPI_SEND_PARAM param = {};
    param.need_data_cb = &OnNeedData;
    param.ctx = &state;
    param.video_standard = kSendStandard;
    param.fourcc = FOURCC_UYVY;
    param.video_sample_bits = 8;
    ZRAPI_HANDLE send = nullptr;
    int r = ZRCrossApi_BeginSend(&send, &param, ZRCROSSAPI_SEND_PARAM_SIZE, card, port);
    if (r != 0) {
        printf("  begin send: %ls (%d)\n", GetCardErrorText(r), r);
        CloseHandle(state.need_data);
        return r;
    }
    uint8_t* video = new uint8_t[size_t(layout.frame_bytes)];
    int16_t* left = new int16_t[size_t(layout.audio_samples)];
    int16_t* right = new int16_t[size_t(layout.audio_samples)];
    // At 25 frames per second, 3 seconds make 75 frames.
    const int frames = kSendSeconds * layout.rate_num / layout.rate_den;
    uint64_t sample = 0;
    int busy = 0;
    for (int f = 0; f < frames;) {
        // Two seconds without a request end the loop early, and sent then holds fewer frames than
        // planned.
        if (WaitForSingleObject(state.need_data, 2000) != WAIT_OBJECT_0) break;
        // At 48 kHz and 25 frames per second a frame lasts 1920 samples, or 3840 bytes in each
        // 16-bit plane.
        int samples = GetAudioSamplesPerFrame(uint64_t(f), layout.rate_num, layout.rate_den);
        FillFrame(video, layout, left, right, samples, uint64_t(f), sample);
        ZRAPI_SEND_DATA data = {};
        data.video = video;
        data.video_len = data.video_buf_size = uint32_t(layout.frame_bytes);
        data.audio[0] = reinterpret_cast<uint8_t*>(left);
        data.audio[1] = reinterpret_cast<uint8_t*>(right);
        // Lengths are in bytes, two for each sample. The length covers this frame's samples, the
        // buffer size the whole allocation.
        data.audio_len[0] = data.audio_len[1] = uint32_t(samples * 2);
        data.audio_buf_size[0] = data.audio_buf_size[1] = uint32_t(layout.audio_samples * 2);
        r = ZRCrossApi_SetData(&data, ZRAPI_SEND_DATA_SIZE, send);
        if (r == 26) {  // the card's queue is full: the next need-data
            ++busy;
            // Neither f nor sample has moved, so the next signal builds and offers the same frame
            // again.
            continue;
        }
        if (r != 0) break;
        (*sent)[f] = Sums(video, size_t(layout.frame_bytes), left, right, size_t(samples) * 2);
        // Advanced only for an accepted frame, which keeps the tone unbroken after a busy answer.
        sample += uint64_t(samples);
        ++f;
    }
    // Stopped before the event is closed, because OnNeedData signals that event.
    ZRCrossApi_StopSend(send);
    printf("  sent %zu frames of %s (%d bytes each) with 2 x 16-bit audio at 48 kHz; %d busy answers\n",
           sent->size(), "1080P 25 UYVY", layout.frame_bytes, busy);
    delete[] video;
    delete[] left;
    delete[] right;
    CloseHandle(state.need_data);
    // Ending on the queue-full answer is not an error.
    return r == 26 ? 0 : r;
}

// The send record beside the simulated card API: its last send's frames with their checksums.
void PrintReceived(const std::map<int, std::string>& sent) {
    LAST_SEND received;
    // Without a readable record, received stays empty and the lines below print zeros.
    ReadLastSend(&received);
    int matching = 0;
    // The count check comes first because at() throws for a frame number that was not sent. A
    // match needs all three checksums to be equal.
    for (const RECORD_FRAME& f : received.frames) matching += sent.count(f.index) && sent.at(f.index) == f.sums;
    // Measured from the first to the last time stamp, so 75 frames at 25 per second span 74
    // intervals, 2.96 s.
    const double seconds =
        received.frames.empty() ? 0 : double(received.frames.back().time_us - received.frames.front().time_us) / 1e6;
    printf("\nWhat the simulated card received (its send record):\n  %s\n", received.begin.c_str());
    printf("  %zu frames over %.2f s; %d of them match what was sent, byte for byte (video and both audio planes)\n",
           received.frames.size(), seconds, matching);
}

// Runs the steps in a fixed order: initialise, open the card, capture, send, close, and then read
// the record. A failed capture is printed but does not end the session; past the opening steps,
// only the send decides the exit code.
int SessionMain() {
    int r = ZRCrossApi_SystemInit(nullptr);
    printf("ZRCrossApi_SystemInit: %ls (%d)\n", GetCardErrorText(r), r);
    if (r != 0) return 1;
    ZRAPI_DEVICE_INFO* table = new (std::nothrow) ZRAPI_DEVICE_INFO;
    if (table == nullptr) return 1;
    int index = -1, capture_port = -1, send_port = -1;
    ZRAPI_HANDLE card = nullptr;
    if (!OpenFirstCard(table, &index, &capture_port, &send_port, &card)) {
        printf("no card with a capture port and a send port could be opened\n");
        ZRCrossApi_SystemUninit(nullptr);
        delete table;
        return 1;
    }
    PrintCards(*table);

    ZRAPI_VIDEO_INFO info = {};
    // A failure here is not fatal; its text is printed in brackets after the values.
    r = ZRCrossApi_GetMediaInfo_2(&info, nullptr, card, capture_port);
    wchar_t name[255] = L"";
    GetVideoFormatName(name, 255, &info);
    printf("\nCard %d port %d input: %ls (%u x %u, %s, %u/%u) [%ls]\n", index, capture_port, name, info.width,
           info.height, info.progressive ? "progressive" : "interlaced", info.rate_num, info.rate_den,
           GetCardErrorText(r));
    int32_t temperature = 0;
    if (ZRCrossApi_GetControl(&temperature, sizeof temperature, 0, card, capture_port) == 0)
        printf("Card temperature: %d degrees\n", temperature);

    printf("\nOne capture of port %d shared by two processes for %d s:\n", capture_port, kCaptureSeconds);
    CAPTURE_COUNT count;
    ZRAPI_HANDLE capture = nullptr;
    // Started before the second process, so that both captures overlap on the port.
    r = Capture(card, capture_port, &count, &capture);
    if (r == 0) {
        // The 64 extra characters hold the quotes, the word peer and the two numbers around the
        // longest program path.
        wchar_t cmd[MAX_PATH + 64], exe[MAX_PATH];
        GetModuleFileNameW(nullptr, exe, MAX_PATH);
        swprintf(cmd, MAX_PATH + 64, L"\"%ls\" peer %d %d", exe, capture_port, kCaptureSeconds);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        // CreateProcessW may write into its command line, so cmd is an array and not a literal.
        if (CreateProcessW(exe, cmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            // Waits up to 23 s: the capture time plus 20 s for the second process to start and
            // finish. This process goes on capturing meanwhile.
            WaitForSingleObject(pi.hProcess, DWORD(kCaptureSeconds + 20) * 1000);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        ZRCrossApi_StopCapture(capture);
        char who[64];
        snprintf(who, sizeof who, "this process (pid %lu)", GetCurrentProcessId());
        PrintCapture(who, count);
    } else {
        printf("  begin capture: %ls (%d)\n", GetCardErrorText(r), r);
    }

    printf("\n%d s of frames through card %d port %d:\n", kSendSeconds, index, send_port);
    std::map<int, std::string> sent;
    r = SendFrames(card, send_port, &sent);
    ZRCrossApi_CloseCard(card);
    ZRCrossApi_SystemUninit(nullptr);
    delete table;
    PrintReceived(sent);
    return r == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered output keeps this process's lines in order with those of the second process.
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 4 && !strcmp(argv[1], "peer")) return PeerMain(atoi(argv[2]), atoi(argv[3]));
    return SessionMain();
}
