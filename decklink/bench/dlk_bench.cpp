// dlk_bench: scheduled playout through the DeckLink server, the real service and a simulated
// card: 2160p60 and 1080p60 with two audio channels, from 8-bit YUV frames (copied) and from BGRA
// frames (converted by the image library), each for the given seconds (60 by default).
// For every run it prints what the host's completions reported, the pictures the card took twice
// in a row (a frame that was not there in time), and the CPU time per frame of this process (the
// host with the server in it) and of the service together, beside one memcpy of the frame and
// one pass of the simulated card's checksum over it, both measured in the same run. The
// simulated card checksums every block it takes inside the service process, so the service's
// time holds that pass too.
//   dlk_bench [seconds] [runs]
#include <windows.h>
#include <objbase.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DeckLinkAPI.h"
#include "common/frame_checksum.h"
#include "decklink/bench/playout_host.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/server_registration.h"
#include "tests/support/bench_clock.h"
#include "tests/support/service_install.h"

namespace {

// One large card whose port 0 sends every standard.
const char kDescription[] =
    "[card]\n"
    "card_type = 0x402\n"
    "serial = {D1C40001-3A7B-4C2D-9E10-5F2A6B7C0B09}\n"
    "device_path = \\\\?\\pci#ven_5143&dev_0402&subsys_04025143&rev_02#4&d9&0&0010#"
    "{8C3F2A61-4B7E-4D2A-9E15-3A6C0B7D52F1}\n"
    "[port]\nsend = 3\n";

struct BENCH_CASE {
    const char* name;
    PLAYOUT_SHAPE shape;
};

const BENCH_CASE kCases[] = {
    {"2160p60 UYVY", {bmdMode4K2160p60, 3840, 2160, 1, 60, bmdFormat8BitYUV}},
    {"2160p60 BGRA", {bmdMode4K2160p60, 3840, 2160, 1, 60, bmdFormat8BitBGRA}},
    {"1080p60 UYVY", {bmdModeHD1080p6000, 1920, 1080, 1, 60, bmdFormat8BitYUV}},
    {"1080p60 BGRA", {bmdModeHD1080p6000, 1920, 1080, 1, 60, bmdFormat8BitBGRA}},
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

CARD_BLOCKS NewestSend(const std::string& record) {
    std::istringstream lines(record);
    std::string line, newest, last_sum;
    CARD_BLOCKS out = {0, 0};
    while (std::getline(lines, line)) {
        if (line.compare(0, 11, "begin send=") == 0) {
            newest = line.substr(11, line.find(' ', 11) - 11);
            out = {0, 0};
            last_sum.clear();
            continue;
        }
        if (line.compare(0, 11, "frame send=") != 0 || line.compare(11, newest.size() + 1, newest + " ") != 0)
            continue;
        size_t at = line.find("video_sum=");
        std::string sum = at == std::string::npos ? std::string() : line.substr(at + 10, 16);
        ++out.blocks;
        if (sum == last_sum) ++out.repeats;
        last_sum = sum;
    }
    return out;
}

// Medians over passes of one frame of the output's own format, each pass on frames of its own,
// more of them than the caches hold, as the engine's pool items are.
struct FRAME_COSTS {
    double memcpy_ms;
    double checksum_ms;
};

FRAME_COSTS MeasureFrameCosts(const PLAYOUT_SHAPE& shape) {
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
    bool ok;
    PLAYOUT_COUNTS counts;
    CARD_BLOCKS card;
    double host_cpu_ms;     // per block the card took
    double service_cpu_ms;  // per block
    FRAME_COSTS costs;
};

RUN_RESULT RunCase(const BENCH_CASE& c, int seconds, qctest::CServiceInstall_t& service) {
    RUN_RESULT r = {};
    IDeckLink* device = nullptr;
    IDeckLinkOutput* output = OpenOutput(0, &device);
    if (!output) {
        fprintf(stderr, "%s: no output\n", c.name);
        return r;
    }
    {
        CPlayoutHost_t host(output, c.shape);
        if (host.Prepare()) {
            const DWORD host_pid = GetCurrentProcessId(), service_pid = service.ServicePid();
            double host0 = CpuSeconds(host_pid), service0 = CpuSeconds(service_pid);
            if (host.Start()) {
                fprintf(stderr, "%s: playing for %d s\n", c.name, seconds);
                Sleep(DWORD(seconds) * 1000);
                double host1 = CpuSeconds(host_pid), service1 = CpuSeconds(service_pid);
                r.ok = host.Stop();
                r.counts = host.Counts();
                r.card = NewestSend(service.ReadSendRecord());
                double blocks = r.card.blocks ? double(r.card.blocks) : 1.0;
                r.host_cpu_ms = (host1 - host0) * 1e3 / blocks;
                r.service_cpu_ms = (service1 - service0) * 1e3 / blocks;
            }
        }
    }
    output->Release();
    device->Release();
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
    printf("| source | blocks | completed | late | dropped | refused | repeated at the card | host ms | service ms |"
           " memcpy ms | checksum ms | CPU / memcpy | without the checksum |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    int failures = 0;
    for (const BENCH_CASE& c : kCases) {
        std::vector<double> host, svc, copy, sum;
        RUN_RESULT last = {};
        for (int i = 0; i < runs; ++i) {
            last = RunCase(c, seconds, service);
            if (!last.ok) ++failures;
            host.push_back(last.host_cpu_ms);
            svc.push_back(last.service_cpu_ms);
            copy.push_back(last.costs.memcpy_ms);
            sum.push_back(last.costs.checksum_ms);
        }
        double h = qctest::Median(host), s = qctest::Median(svc), m = qctest::Median(copy), k = qctest::Median(sum);
        printf("| %s | %llu | %llu | %llu | %llu | %llu | %llu | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", c.name,
               (unsigned long long)last.card.blocks, (unsigned long long)last.counts.completed,
               (unsigned long long)last.counts.late, (unsigned long long)last.counts.dropped,
               (unsigned long long)last.counts.refused, (unsigned long long)last.card.repeats, h, s, m,
               k, m > 0 ? (h + s) / m : 0.0, m > 0 ? (h + s - k) / m : 0.0);
        fflush(stdout);
    }
    dlktest::RunRegsvr32(true);
    CoUninitialize();
    return failures ? 1 : 0;
}
