// dlk_bench: scheduled playout through the DeckLink server, the real service and a simulated
// card: 2160p60 and 1080p60 with two audio channels, from 8-bit YUV frames (copied) and from BGRA
// frames (converted by the image library), each for the given seconds (60 by default); then
// hosts that keep 60 frames scheduled ahead with the audio of the same span in buffers of 1,024
// sample frames, at 2160p60 and 1080p60 and on two outputs of 1080p60 at once; then a 2160p60
// host whose screen preview takes 30 ms, as a window paint that waits for its UI thread does;
// last a 1080p60 host that prerolls nothing and writes its audio only when the output asks.
// For every run it prints what the host's completions reported, the audio requests it had
// (RenderAudioSamples outside the preroll), the pictures the card took twice
// in a row (a frame that was not there in time), the CPU time per frame of this process (the
// host with the server in it) and of the service together, beside one memcpy of the frame and
// one pass of the simulated card's checksum over it, both measured in the same run, and the
// peak resident memory of this process while the case ran. The simulated card checksums every
// block it takes inside the service process, so the service's time holds that pass too.
//   dlk_bench [seconds] [runs]
#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DeckLinkAPI.h"
#include "common/frame_checksum.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/scheduled_playout_host.h"
#include "decklink/tests/server_registration.h"
#include "tests/support/bench_clock.h"
#include "tests/support/service_install.h"
#include "tests/support/sim_cards.h"
#include "tests/support/wait_until.h"

namespace {

// One large card whose two send ports send every standard.
const std::string kDescription = qctest::CSimCards_t()
    .Card(0x402, "{D1C40001-3A7B-4C2D-9E10-5F2A6B7C0B09}").Pci(0x0402, 2, "4&d9&0&0010")
    .Port().Send(3)
    .Port().Send(3)
    .Text();

// 60 frames ahead and the audio of the same second in buffers of 1,024 sample frames.
const PLAYOUT_PATTERN kDeepPlayout = {60, 48000, 1024};

// A case's frames: the display mode, its size and the host's pixel format (8-bit YUV or BGRA).
struct BENCH_SHAPE {
    BMDDisplayMode mode;
    int width;
    int height;
    BMDPixelFormat format;
};

struct BENCH_CASE {
    const char* name;
    BENCH_SHAPE shape;
    PLAYOUT_PATTERN pattern;
    int outputs;        // hosts at once, one on each send port
    DWORD preview_ms;   // how long the host's screen preview takes; 0: it has none
    bool when_asked;    // the host's audio comes only from RenderAudioSamples, with no preroll
};

const BENCH_SHAPE k2160p60Uyvy = {bmdMode4K2160p60, 3840, 2160, bmdFormat8BitYUV};
const BENCH_SHAPE k1080p60Uyvy = {bmdModeHD1080p6000, 1920, 1080, bmdFormat8BitYUV};

const BENCH_CASE kCases[] = {
    {"2160p60 UYVY", k2160p60Uyvy, kShallowPlayout, 1, 0, false},
    {"2160p60 BGRA", {bmdMode4K2160p60, 3840, 2160, bmdFormat8BitBGRA}, kShallowPlayout, 1, 0, false},
    {"1080p60 UYVY", k1080p60Uyvy, kShallowPlayout, 1, 0, false},
    {"1080p60 BGRA", {bmdModeHD1080p6000, 1920, 1080, bmdFormat8BitBGRA}, kShallowPlayout, 1, 0, false},
    {"2160p60 UYVY, 60 ahead", k2160p60Uyvy, kDeepPlayout, 1, 0, false},
    {"1080p60 UYVY, 60 ahead", k1080p60Uyvy, kDeepPlayout, 1, 0, false},
    {"2 x 1080p60 UYVY, 60 ahead", k1080p60Uyvy, kDeepPlayout, 2, 0, false},
    {"2160p60 UYVY, 30 ms preview", k2160p60Uyvy, kShallowPlayout, 1, 30, false},
    {"1080p60 UYVY, audio only when asked", k1080p60Uyvy, kShallowPlayout, 1, 0, true},
};

double Seconds(const FILETIME& t) { return double((uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7; }

// Seconds of CPU time (user and kernel) the live threads of a process have used. Wine answers
// GetProcessTimes of another process with the caller's own times; its thread times are each
// thread's own.
double CpuSeconds(DWORD pid) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    double total = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != pid) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME created, exited, kernel, user;
        if (thread && GetThreadTimes(thread, &created, &exited, &kernel, &user)) total += Seconds(kernel) + Seconds(user);
        if (thread) CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return total;
}

// The blocks of the newest send in the card's record, and how many of them carried the same
// picture as the block before.
struct CARD_BLOCKS {
    uint64_t blocks;
    uint64_t repeats;
};

// The blocks and repeats of the newest `count` sends in the record, together.
CARD_BLOCKS NewestSends(const std::string& record, int count) {
    struct SEND {
        std::string id, last_sum;
        CARD_BLOCKS blocks;
    };
    std::vector<SEND> sends;
    std::istringstream lines(record);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, 11, "begin send=") == 0) {
            sends.push_back({line.substr(11, line.find(' ', 11) - 11) + " ", "", {0, 0}});
            continue;
        }
        if (line.compare(0, 11, "frame send=") != 0) continue;
        for (size_t i = sends.size() > size_t(count) ? sends.size() - size_t(count) : 0; i < sends.size(); ++i) {
            SEND& send = sends[i];
            if (line.compare(11, send.id.size(), send.id) != 0) continue;
            size_t at = line.find("video_sum=");
            std::string sum = at == std::string::npos ? std::string() : line.substr(at + 10, 16);
            ++send.blocks.blocks;
            if (sum == send.last_sum) ++send.blocks.repeats;
            send.last_sum = sum;
        }
    }
    CARD_BLOCKS out = {0, 0};
    for (size_t i = sends.size() > size_t(count) ? sends.size() - size_t(count) : 0; i < sends.size(); ++i) {
        out.blocks += sends[i].blocks.blocks;
        out.repeats += sends[i].blocks.repeats;
    }
    return out;
}

// The largest resident memory of this process while it runs, read every 20 ms.
class CPeakMemory_t {
public:
    CPeakMemory_t() : m_hQuit(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_nPeak(0) {
        m_hThread = CreateThread(nullptr, 0, &SampleThread, this, 0, nullptr);
    }
    ~CPeakMemory_t() {
        SetEvent(m_hQuit);
        if (m_hThread) WaitForSingleObject(m_hThread, INFINITE);
        if (m_hThread) CloseHandle(m_hThread);
        CloseHandle(m_hQuit);
    }
    double PeakMegabytes() const { return double(m_nPeak) / (1 << 20); }

private:
    static DWORD WINAPI SampleThread(void* context) {
        CPeakMemory_t* self = static_cast<CPeakMemory_t*>(context);
        do {
            PROCESS_MEMORY_COUNTERS counters = {};
            counters.cb = sizeof counters;
            if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) &&
                counters.WorkingSetSize > self->m_nPeak)
                self->m_nPeak = counters.WorkingSetSize;
        } while (WaitForSingleObject(self->m_hQuit, 20) == WAIT_TIMEOUT);
        return 0;
    }

    HANDLE m_hQuit;
    HANDLE m_hThread;
    volatile SIZE_T m_nPeak;
};

// Medians over passes of one frame of the output's own format, each pass on frames of its own,
// more of them than the caches hold, as the engine's pool items are.
struct FRAME_COSTS {
    double memcpy_ms;
    double checksum_ms;
};

FRAME_COSTS MeasureFrameCosts(const BENCH_SHAPE& shape) {
    const size_t frame = size_t(shape.width) * shape.height * 2;
    const int kFrames = 12;
    std::vector<std::vector<uint8_t>> from(kFrames, std::vector<uint8_t>(frame, 0x5A)),
        to(kFrames, std::vector<uint8_t>(frame, 0));
    std::vector<double> copies, sums;
    volatile uint64_t sink = 0;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < kFrames; ++i) {
            double start = qctest::Now();
            std::memcpy(to[i].data(), from[i].data(), frame);
            copies.push_back((qctest::Now() - start) * 1e3);
            sink = sink + to[i][frame / 2];  // the copy is used, so it is not left out
            start = qctest::Now();
            sink = sink + FrameChecksum(from[(i + kFrames / 2) % kFrames].data(), frame);
            sums.push_back((qctest::Now() - start) * 1e3);
        }
    return {qctest::Median(copies), qctest::Median(sums)};
}

struct RUN_RESULT {
    bool prepared;  // every output opened and every host ready to play
    bool ok;
    PLAYOUT_COUNTS counts;  // of every host together
    uint64_t audio_requests;
    CARD_BLOCKS card;
    double host_cpu_ms;     // per block the card took
    double service_cpu_ms;  // per block
    double peak_mb;         // resident memory of this process
    FRAME_COSTS costs;
};

// The playout host with a screen preview that takes its time; it counts its audio requests.
class CBenchHost : public CScheduledPlayoutHost_t<IDeckLinkOutput> {
public:
    explicit CBenchHost(DWORD preview_ms) : m_nPreviewMs(preview_ms) {}
    HRESULT STDMETHODCALLTYPE RenderAudioSamples(BOOL preroll) override {
        if (!preroll) InterlockedIncrement(&m_nAudioRequests);
        return CScheduledPlayoutHost_t::RenderAudioSamples(preroll);
    }
    HRESULT STDMETHODCALLTYPE DrawFrame(IDeckLinkVideoFrame* frame) override {
        Sleep(m_nPreviewMs);
        return CScheduledPlayoutHost_t::DrawFrame(frame);
    }
    uint64_t AudioRequests() const { return uint64_t(m_nAudioRequests); }

private:
    const DWORD m_nPreviewMs;
    volatile LONG m_nAudioRequests = 0;
};

// The host's frames made, video and two-channel 16-bit audio enabled, the first frames queued
// and, unless the host writes its audio only when asked, the preroll audio written. False (with
// a line on stderr) when any step fails.
bool PrepareHost(CBenchHost& host, IDeckLinkOutput* output, const BENCH_CASE& c) {
    const PLAYOUT_MEDIA media = {c.shape.mode, c.shape.format, PLAYOUT_IN_TURN, kPlayUntilStopped, 2, 16};
    if (!host.Setup(output, media, c.pattern) || !host.Enable(c.preview_ms > 0)) return false;
    host.Prefill();
    if (host.Counts().refused) return false;
    if (c.when_asked) return true;
    if (!CheckedCall(output->BeginAudioPreroll(), "BeginAudioPreroll")) return false;
    // The preroll callbacks fill the audio; a host that is not called fills it itself.
    for (int i = 0; i < 100; ++i) {
        unsigned int buffered = 0;
        output->GetBufferedAudioSampleFrameCount(&buffered);
        if (buffered >= c.pattern.audio_ahead) break;
        Sleep(10);
    }
    host.TopUpAudio();
    return CheckedCall(output->EndAudioPreroll(), "EndAudioPreroll");
}

// Stops playback and waits for ScheduledPlaybackHasStopped; disables the outputs.
bool StopHost(CBenchHost& host) {
    BMDTimeValue actual = 0;
    bool ok = CheckedCall(host.StopPlayback(&actual), "StopScheduledPlayback");
    if (ok && WaitForSingleObject(host.m_hStopped, 10000) != WAIT_OBJECT_0) {
        fprintf(stderr, "ScheduledPlaybackHasStopped did not come\n");
        ok = false;
    }
    host.ClearCallbacks();
    // A preview under way still holds the host, which is deleted next.
    if (!qctest::WaitUntil([&] { return host.m_nRef == 1; }, 5000)) {
        fprintf(stderr, "the output kept a callback\n");
        ok = false;
    }
    host.m_pOutput->DisableAudioOutput();
    host.m_pOutput->DisableVideoOutput();
    return ok;
}

PLAYOUT_COUNTS Sum(const PLAYOUT_COUNTS& a, const PLAYOUT_COUNTS& b) {
    return {a.scheduled + b.scheduled, a.completed + b.completed, a.late + b.late,
            a.dropped + b.dropped,     a.flushed + b.flushed,     a.refused + b.refused};
}

RUN_RESULT RunCase(const BENCH_CASE& c, int seconds, qctest::CServiceInstall_t& service) {
    RUN_RESULT r = {};
    std::vector<IDeckLink*> devices(size_t(c.outputs), nullptr);
    std::vector<IDeckLinkOutput*> outputs;
    for (int i = 0; i < c.outputs; ++i) {
        IDeckLinkOutput* output = OpenOutput(i, &devices[size_t(i)]);
        if (!output) {
            fprintf(stderr, "%s: no output %d\n", c.name, i);
            break;
        }
        outputs.push_back(output);
    }
    if (outputs.size() == size_t(c.outputs)) {
        CPeakMemory_t memory;
        std::vector<std::unique_ptr<CBenchHost>> hosts;
        bool ready = true;
        for (IDeckLinkOutput* output : outputs) {
            hosts.emplace_back(new CBenchHost(c.preview_ms));
            ready = ready && PrepareHost(*hosts.back(), output, c);
        }
        const DWORD host_pid = GetCurrentProcessId(), service_pid = service.ServicePid();
        double host0 = CpuSeconds(host_pid), service0 = CpuSeconds(service_pid);
        r.prepared = ready;
        for (auto& host : hosts)
            ready = ready && CheckedCall(host->m_pOutput->StartScheduledPlayback(0, host->m_llScale, 1.0),
                                         "StartScheduledPlayback");
        if (ready) {
            fprintf(stderr, "%s: playing for %d s\n", c.name, seconds);
            Sleep(DWORD(seconds) * 1000);
            double host1 = CpuSeconds(host_pid), service1 = CpuSeconds(service_pid);
            r.ok = true;
            for (auto& host : hosts) {
                r.ok = StopHost(*host) && r.ok;
                r.counts = Sum(r.counts, host->Counts());
                r.audio_requests += host->AudioRequests();
            }
            r.card = NewestSends(service.ReadSendRecord(), c.outputs);
            double blocks = r.card.blocks ? double(r.card.blocks) : 1.0;
            r.host_cpu_ms = (host1 - host0) * 1e3 / blocks;
            r.service_cpu_ms = (service1 - service0) * 1e3 / blocks;
        }
        // A host that did not play still has its callbacks held by its output.
        if (!r.ok)
            for (auto& host : hosts) host->ClearCallbacks();
        hosts.clear();
        r.peak_mb = memory.PeakMegabytes();
    }
    for (IDeckLinkOutput* output : outputs) output->Release();
    for (IDeckLink* device : devices)
        if (device) device->Release();
    r.costs = MeasureFrameCosts(c.shape);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? atoi(argv[1]) : 60;
    int runs = argc > 2 ? atoi(argv[2]) : 1;
    if (seconds <= 0 || runs <= 0) {
        fprintf(stderr, "usage: dlk_bench [seconds] [runs]\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    qctest::CServiceInstall_t service(kDescription);
    if (!service.Start()) {
        fprintf(stderr, "the service did not start\n");
        return 1;
    }
    if (dlktest::RunRegsvr32(false) != 0) {
        fprintf(stderr, "regsvr32 failed\n");
        return 1;
    }
    printf("Scheduled playout, %d s per run; times are medians of %d run(s), per block the card took, and the\n"
           "counts are those of the last run.\n\n",
           seconds, runs);
    printf("| source | blocks | completed | late | dropped | refused | repeated at the card | audio requests |"
           " host ms | service ms | memcpy ms | checksum ms | CPU / memcpy | without the checksum | peak MB |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    bool stopped = false;
    for (const BENCH_CASE& c : kCases) {
        std::vector<double> host, svc, copy, sum, peak;
        RUN_RESULT last = {};
        for (int i = 0; i < runs && !stopped; ++i) {
            last = RunCase(c, seconds, service);
            // An output that cannot be set up now will not be later: nothing further would measure.
            stopped = !last.prepared;
            if (!last.ok) ++failures;
            host.push_back(last.host_cpu_ms);
            svc.push_back(last.service_cpu_ms);
            copy.push_back(last.costs.memcpy_ms);
            sum.push_back(last.costs.checksum_ms);
            peak.push_back(last.peak_mb);
        }
        if (stopped) {
            fprintf(stderr, "dlk_bench: %s could not be set up to play (the failed step is named above); stopped\n",
                    c.name);
            break;
        }
        double h = qctest::Median(host), s = qctest::Median(svc), m = qctest::Median(copy), k = qctest::Median(sum);
        printf("| %s | %llu | %llu | %llu | %llu | %llu | %llu | %llu | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f"
               " | %.0f |\n",
               c.name, (unsigned long long)last.card.blocks, (unsigned long long)last.counts.completed,
               (unsigned long long)last.counts.late, (unsigned long long)last.counts.dropped,
               (unsigned long long)last.counts.refused, (unsigned long long)last.card.repeats,
               (unsigned long long)last.audio_requests, h, s, m, k,
               m > 0 ? (h + s) / m : 0.0, m > 0 ? (h + s - k) / m : 0.0, qctest::Median(peak));
        fflush(stdout);
    }
    dlktest::RunRegsvr32(true);
    CoUninitialize();
    return failures ? 1 : 0;
}
