// Measures the card management service under Wine: request round trips beside a bare loopback
// echo between two processes, the send path at 2160p60 beside memcpy, and the reliability runs
// (request bursts, handle and memory counts, killed clients, a restart).
//   service_bench [roundtrip] [send] [reliability]   those parts (none named: all), as tables
//   service_bench echo FILE             (child) echoes datagrams; writes its port to FILE
//   service_bench burst PORT N WINDOW   (child) N media-information requests, WINDOW at a time
#include <winsock2.h>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "service/sharemem/share_mem.h"
#include "service/sharemem/write_data_layout.h"
#include "service/wire/object_names.h"
#include "tests/support/bench_clock.h"
#include "tests/support/handle_count.h"
#include "tests/support/loopback.h"
#include "tests/support/service_install.h"
#include "tests/support/sim_cards.h"
#include "tests/support/svc_test_client.h"

namespace {

// The client tool takes this GUID as text on its command line, so the strings in RoundTrips and
// KilledClients must change together with it.
const GUID kCard = {0x7A5E0002, 0x51C3, 0x4E2B, {0x8D, 0x10, 0x5E, 0x71, 0x3C, 0x00, 0xC0, 0x03}};
const int kCapturePort = 0;
const int kSendPort = 1;
const uint32_t kStandard2160p60 = 46;

// The order of the ports gives them their index: the first one captures and is kCapturePort, the
// second one sends and is kSendPort. SendRate repeats the card number 0x402 and the port flags
// 0x20000 for its layout, so they must agree with the values here.
const std::string kDescription = qctest::CSimCards_t()
    .Library("send_bench", 1)
    .Card(0x402, kCard).Pci(0x0402, 2, "4&cc&0&0010")
    .Port().Capture(1).Signal(29)
    .Port().Flags(0x20000).Send(3)
    .Text();

using qctest::Median;
using qctest::Now;

// ---- children ----

int EchoMain(const char* file) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = qctest::LoopbackAddress(0);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;
    int size = sizeof addr;
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &size);
    // The temporary stream is flushed and closed at the end of this statement, while the socket is
    // already bound. A parent that can read the number can therefore send to the port at once.
    std::ofstream(file) << ntohs(addr.sin_port) << "\n";
    char buffer[2048];
    for (;;) {
        sockaddr_in from;
        int from_size = sizeof from;
        int n = recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        // A failed receive gives a negative count and an empty datagram gives 0; both are skipped
        // and the loop goes on. The loop has no exit, so the process runs until it is ended from
        // outside.
        if (n > 0) sendto(s, buffer, n, 0, reinterpret_cast<sockaddr*>(&from), from_size);
    }
}

// Keeps up to `window` requests unanswered at a time and prints one line that Bursts parses with
// the same format. Exits with 0 when every request was answered, 1 without a connection and 2 when
// a reply stayed out.
int BurstMain(uint16_t port, int count, int window) {
    qctest::CSvcTestClient_t client;
    if (!client.Connect(port)) return 1;
    COMMAND_REQUEST request = {};
    request.header.cmd = NET_COMMAND_GET_MEDIA_INFO;
    request.header.pid = GetCurrentProcessId();
    request.header.card_guid = kCard;
    request.header.port = kCapturePort;
    uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
    // All requests are the same bytes, so one encoding serves for the whole run. Replies are only
    // counted, not matched to a particular request.
    uint32_t length = EncodeRequestDatagram(request, 1, datagram, sizeof datagram);
    int sent = 0, answered = 0, ok = 0;
    while (answered < count) {
        // With a count of 1000 and a window of 16, the first pass sends 16; after that each
        // decoded reply makes room for one more. The last request leaves once 984 are answered.
        while (sent < count && sent - answered < window) {
            client.SendRaw(datagram, int(length));
            ++sent;
        }
        uint8_t reply[256];
        int got = client.Receive(reply, sizeof reply, 5000);
        if (got < 0) break;  // a lost request would end here
        COMMAND_REPLY r;
        if (DecodeReply(reply + NET_PACKET_HEADER_SIZE, size_t(got) - NET_PACKET_HEADER_SIZE, &r)) {
            ++answered;
            // A reply with an error code still counts as answered, so `ok` can be lower than
            // `answered`.
            ok += r.result == 0;
        }
    }
    printf("sent=%d answered=%d ok=%d\n", sent, answered, ok);
    return answered == count ? 0 : 2;
}

// ---- measurements ----

struct SERVICE_COUNTS {
    size_t handles;
    SIZE_T commit_bytes;
};

// GetProcessHandleCount and PrivateUsage answer 0 under Wine; the handle table and the commit
// charge do not.
SERVICE_COUNTS Counts(DWORD pid) {
    // A negative count is raised to 0 before the cast, since as a size_t it would turn into a huge
    // number. If the process can't be opened below, the handle count is still returned, with 0
    // committed bytes.
    SERVICE_COUNTS c = {size_t(std::max(0L, ProcessHandleCount(pid))), 0};
    HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!h) return c;
    PROCESS_MEMORY_COUNTERS m = {};
    if (GetProcessMemoryInfo(h, &m, sizeof m)) c.commit_bytes = m.PagefileUsage;
    CloseHandle(h);
    return c;
}

void PrintCounts(const char* when, const SERVICE_COUNTS& c) {
    printf("  %-40s handles %5zu   committed %8.1f MiB\n", when, c.handles, double(c.commit_bytes) / 1048576.0);
}

// Round trips of open card, get media information and close card, each measured alone.
void MeasureRequests(qctest::CSvcTestClient_t& client, int rounds, std::vector<double>* open,
                     std::vector<double>* media, std::vector<double>* close) {
    // Each time stamp ends one request and starts the next, so nothing but the requests is inside
    // the intervals. Every round closes what it opened, which leaves the card as the round found
    // it.
    for (int i = 0; i < rounds; ++i) {
        double t0 = Now();
        client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
        double t1 = Now();
        client.Request(NET_COMMAND_GET_MEDIA_INFO, kCard, kCapturePort);
        double t2 = Now();
        client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
        double t3 = Now();
        open->push_back(t1 - t0);
        media->push_back(t2 - t1);
        close->push_back(t3 - t2);
    }
}

// Gives the base value for RoundTrips: the median time in seconds for a datagram to reach a second
// process of this program and come back.
double EchoRoundTrip(int rounds) {
    qctest::CTempFolder_t folder(L"echo");
    std::wstring file = folder.Path() + L"\\port.txt";
    qctest::CChildProcess_t echo;
    echo.Start(qctest::BesideThisProgram(L"service_bench.exe"), L"echo \"" + file + L"\"");
    uint16_t port = 0;
    // The port stays 0 until the child has written its file, so the file is polled up to 500
    // times, with 10 ms of sleep before each try, about 5 seconds in all.
    for (int i = 0; i < 500 && port == 0; ++i) {
        Sleep(10);
        std::ifstream in(file.c_str());
        int p = 0;
        if (in >> p) port = uint16_t(p);
    }
    qctest::CSvcTestClient_t client;
    client.Connect(port);
    std::vector<double> echoes;
    // The echo carries as many bytes as a service reply. The 68 in the table printed by RoundTrips
    // is fixed text and does not follow this constant.
    uint8_t datagram[COMMAND_REPLY_DATAGRAM_SIZE] = {};
    for (int i = 0; i < rounds; ++i) {
        double t0 = Now();
        client.SendRaw(datagram, int(sizeof datagram));
        uint8_t reply[256];
        // A lost echo adds no sample, so its 2000 ms wait doesn't enter the median.
        if (client.Receive(reply, sizeof reply, 2000) >= 0) echoes.push_back(Now() - t0);
    }
    return Median(echoes);
}

// Measures the same three requests twice: first with the card held open by another process, then
// with this process as its only opener. Only the first set is compared with the echo, because the
// second also contains the work of opening and closing the card.
void RoundTrips(qctest::CServiceInstall_t& service, qctest::CSvcTestClient_t& client) {
    const int kRounds = 1500;
    // Another process holds the card: open and close are the requests themselves.
    qctest::CChildProcess_t holder;
    holder.Start(qctest::BesideThisProgram(L"svc_client_tool.exe"),
                 std::to_wstring(service.Port()) + L" {7A5E0002-51C3-4E2B-8D10-5E713C00C003} open sleep 600000");
    // An answer of 0 is taken as the sign that the holder's open has gone through. Measuring
    // earlier would mix real opens of the card into the first set. The wait ends after 500 tries,
    // 20 ms apart.
    for (int i = 0; i < 500 && client.Request(NET_COMMAND_GET_MEDIA_INFO, kCard, kCapturePort) != 0; ++i) Sleep(20);
    std::vector<double> open, media, close;
    MeasureRequests(client, kRounds, &open, &media, &close);
    // The three sets are pooled before the median is taken: 3 x 1500 = 4500 samples, the same
    // number as the echo rounds asked for below.
    std::vector<double> all(open);
    all.insert(all.end(), media.begin(), media.end());
    all.insert(all.end(), close.begin(), close.end());
    holder.Kill();
    client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);  // drops the ended holder
    // The open above removed the dead holder from the card's process list and added this process,
    // so this close empties the list and shuts the card. Otherwise the rounds below would find it
    // already open.
    client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
    // Alone: every open opens the card and its port servers, every close closes them.
    std::vector<double> first_open, unused, last_close;
    MeasureRequests(client, 200, &first_open, &unused, &last_close);
    double echo = EchoRoundTrip(3 * kRounds);

    double service_us = Median(all) * 1e6, echo_us = echo * 1e6;
    printf("\nRequest round trip under Wine, median (microseconds)\n");
    printf("  open card %8.1f   get media info %8.1f   close card %8.1f   (%d each; another process holds the card)\n",
           Median(open) * 1e6, Median(media) * 1e6, Median(close) * 1e6, kRounds);
    printf("  service, the three together    %8.1f\n", service_us);
    printf("  bare loopback UDP echo         %8.1f   (two processes, 68-byte datagrams, %d)\n", echo_us, 3 * kRounds);
    // An echo time of 0 prints a ratio of 0 instead of dividing by it. A service median of 90
    // beside an echo of 45 prints 2.00, which meets the goal.
    printf("  ratio                          %8.2f   (goal: 3 or less)\n", echo_us > 0 ? service_us / echo_us : 0);
    printf("  first open of the card %8.1f   last close %8.1f   (200 each: they open and close the port servers)\n",
           Median(first_open) * 1e6, Median(last_close) * 1e6);
}

struct SEND_RATE {
    // Counts whole turns: video and audio copied, the set-data request sent and its answer
    // received.
    double frames_per_second;
    double copy_ms;     // copying one frame into the block
    double memcpy_per_second;  // a bare memcpy of the frame size, private memory
};

// Frames a second through the write-data block for `seconds`: copy the frame in, set data.
SEND_RATE SendRate(qctest::CSvcTestClient_t& client, uint32_t bits, double seconds) {
    SEND_RATE r = {0, 0, 0};
    if (client.RequestWithParam(NET_COMMAND_BEGIN_SEND, kCard, kSendPort, kStandard2160p60, bits, 1) != 0) return r;
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    // The process id in the name is 0 here, unlike in OpenVideoEvent: the block is named by card
    // and port alone.
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, kCard, kSendPort, 0);
    CShareMem block;
    if (!block.Open(name, 0, false)) return r;
    auto* header = static_cast<WRITE_DATA_HEADER*>(block.m_pView);
    // The size comes from the block's header, so the copy, the source buffer and the bare memcpy
    // below all use the same number of bytes.
    uint32_t frame = header->frame_size;
    std::vector<uint8_t> source(frame, 0x80), copy(frame);
    uint8_t* base = static_cast<uint8_t*>(block.m_pView);
    // These are the card number and port flags from kDescription. Other values could give audio
    // offsets that don't fit this port.
    WRITE_DATA_LAYOUT layout = GetWriteDataLayout(0x402, 0x20000);
    std::vector<uint8_t> audio(801 * 2, 0x11);

    int frames = 0;
    double start = Now();
    double copying = 0;
    while (Now() - start < seconds) {
        double c0 = Now();
        std::memcpy(base + WriteDataVideoOffset(), source.data(), frame);
        // Only the video copy is timed. The two audio copies and the request fall into the
        // remainder that SendPath prints as request time.
        copying += Now() - c0;
        std::memcpy(base + WriteDataAudioOffset(layout, 0), audio.data(), audio.size());
        std::memcpy(base + WriteDataAudioOffset(layout, 1), audio.data(), audio.size());
        header->audio_len[0] = header->audio_len[1] = uint32_t(audio.size());
        // The request hands the frame over, so picture, sound and lengths must be in the block
        // before it. A refused request ends the run, and the frame it was for isn't counted.
        if (client.Request(NET_COMMAND_SET_DATA, kCard, kSendPort) != 0) break;
        ++frames;
    }
    // The clock is read again because the last turn can run past `seconds`: 300 frames in 1.02 s
    // give 294.1 a second, not 300.
    r.frames_per_second = frames / (Now() - start);
    r.copy_ms = frames ? copying / frames * 1e3 : 0;
    // Sending stops before the bare memcpy is timed, so that the comparison doesn't run beside an
    // active send port.
    client.Request(NET_COMMAND_STOP_SEND, kCard, kSendPort);

    int copies = 0;
    start = Now();
    while (Now() - start < seconds) {
        std::memcpy(copy.data(), source.data(), frame);
        ++copies;
    }
    r.memcpy_per_second = copies / (Now() - start);
    return r;
}

// Opens the card once for all ten runs, five at each depth, so that opening the card is in none of
// the rates.
void SendPath(qctest::CSvcTestClient_t& client) {
    client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
    printf("\nSend path at 2160P 60 (one owner, frame copied into the block and handed over), median of 5 runs\n");
    printf("  %-7s %10s %10s %8s %12s %9s %11s\n", "depth", "frames/s", "memcpy/s", "ratio", "x real time",
           "copy ms", "request ms");
    for (uint32_t bits : {8u, 10u}) {
        std::vector<double> rates, copies, copy_ms;
        for (int run = 0; run < 5; ++run) {
            SEND_RATE r = SendRate(client, bits, 1.0);
            rates.push_back(r.frames_per_second);
            copies.push_back(r.memcpy_per_second);
            copy_ms.push_back(r.copy_ms);
        }
        // Each median is taken on its own, so the values on one printed line may come from
        // different runs.
        double rate = Median(rates), copy = Median(copies), copying = Median(copy_ms);
        // The request time is what is left of a frame's time after the video copy. At 250 frames/s
        // a frame takes 4.0 ms; with 1.5 ms of copying, 2.5 ms remain, and 250 / 60 prints as 4.2
        // x real time.
        printf("  %2u-bit  %10.1f %10.1f %8.2f %12.1f %9.3f %11.3f\n", bits, rate, copy, copy > 0 ? rate / copy : 0,
               rate / 60.0, copying, rate > 0 ? 1e3 / rate - copying : 0);
    }
    printf("  goals: 4 x real time (240 frames/s) or more, ratio 0.5 or more\n");
    client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
}

void Bursts(qctest::CServiceInstall_t& service, qctest::CSvcTestClient_t& client) {
    const int kClients = 4, kRequests = 1000, kWindow = 16;
    // The burst children never open the card themselves, so it is held open here for all rounds.
    // The counts before the first round therefore already include the open port servers.
    client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
    printf("\nBursts: %d client processes, %d media-information requests each, %d in flight per client\n", kClients,
           kRequests, kWindow);
    PrintCounts("before", Counts(service.ServicePid()));
    for (int round = 1; round <= 3; ++round) {
        std::wstring args = L"burst " + std::to_wstring(service.Port()) + L" " + std::to_wstring(kRequests) + L" " +
                            std::to_wstring(kWindow);
        std::vector<qctest::CHILD_RESULT> results;
        double start = Now();
        // The children run at once: each RunBesideTest waits, so start them from threads.
        std::vector<HANDLE> threads;
        struct JOB {
            std::wstring args;
            qctest::CHILD_RESULT result;
        };
        // The vector gets its full size before the first thread starts. Each thread keeps a
        // pointer to its element, and a vector that grew later could move the elements away from
        // under them.
        std::vector<JOB> jobs(kClients, JOB{args, {}});
        for (JOB& job : jobs) {
            threads.push_back(CreateThread(
                nullptr, 0,
                [](void* p) -> DWORD {
                    JOB* j = static_cast<JOB*>(p);
                    j->result = qctest::RunBesideTest(L"service_bench.exe", j->args, 120000);
                    return 0;
                },
                &job, 0, nullptr));
        }
        // The results may be read only after this wait, and `jobs` must outlive the threads that
        // write to it. One call can wait for at most 64 handles, which limits kClients.
        WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, INFINITE);
        for (HANDLE t : threads) CloseHandle(t);
        double elapsed = Now() - start;
        int answered = 0;
        for (JOB& job : jobs) {
            int s = 0, a = 0, ok = 0;
            // A child whose output doesn't have this form adds nothing to the sum. The sum takes
            // `ok`, so the printed "answered" means requests that succeeded, out of 4 x 1000.
            if (sscanf(job.result.output.c_str(), "sent=%d answered=%d ok=%d", &s, &a, &ok) == 3) answered += ok;
        }
        char when[64];
        snprintf(when, sizeof when, "round %d: %d/%d answered, %.2f s", round, answered, kClients * kRequests, elapsed);
        PrintCounts(when, Counts(service.ServicePid()));
    }
    client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
}

void Cycles(qctest::CServiceInstall_t& service, qctest::CSvcTestClient_t& client) {
    printf("\nOpen, capture, send and close cycles\n");
    for (int cycle = 0; cycle <= 200; ++cycle) {
        // The counts are taken at the top of the loop, before the cycle's requests, so the printed
        // number is the number of cycles completed: 0, 100 and 200.
        if (cycle % 100 == 0) {
            char when[64];
            snprintf(when, sizeof when, "after %d cycles", cycle);
            PrintCounts(when, Counts(service.ServicePid()));
        }
        // What a cycle starts is ended in reverse order, and the close leaves the card without
        // openers. Handles or memory that climb from one printed count to the next were therefore
        // kept across complete cycles.
        client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
        client.Request(NET_COMMAND_SIGNAL_NOTIFY_ON, kCard, kCapturePort);
        client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, kCard, kCapturePort, 8, 0, 0);
        client.RequestWithParam(NET_COMMAND_BEGIN_SEND, kCard, kSendPort, 30, 8, 1);
        client.Request(NET_COMMAND_SET_DATA, kCard, kSendPort);
        client.Request(NET_COMMAND_STOP_SEND, kCard, kSendPort);
        client.Request(NET_COMMAND_STOP_CAPTURE, kCard, kCapturePort);
        client.Request(NET_COMMAND_SIGNAL_NOTIFY_OFF, kCard, kCapturePort);
        client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
    }
}

// The name contains the process id, so each capturing client has an event of its own. Returns NULL
// when the event can't be opened; KilledClients uses that to see whether the service still keeps
// it. The caller closes the handle.
HANDLE OpenVideoEvent(DWORD pid) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_VIDEO_EVENT, kCard, kCapturePort, pid);
    return OpenEventW(SYNCHRONIZE, FALSE, name);
}

// Kills a capturing client and then a sending one, and watches what the service does with what
// they held. This process keeps the card open throughout, so neither death leaves the card without
// a living opener.
void KilledClients(qctest::CServiceInstall_t& service, qctest::CSvcTestClient_t& client) {
    printf("\nKilled clients\n");
    std::wstring prefix = std::to_wstring(service.Port()) + L" {7A5E0002-51C3-4E2B-8D10-5E713C00C003} ";
    client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
    client.RequestWithParam(NET_COMMAND_BEGIN_CAPTURE, kCard, kCapturePort, 8, 0, 0);
    HANDLE mine = OpenVideoEvent(GetCurrentProcessId());
    qctest::CChildProcess_t other;
    other.Start(qctest::BesideThisProgram(L"svc_client_tool.exe"), prefix + L"open capture 0 8 sleep 600000");
    HANDLE theirs = nullptr;
    for (int i = 0; i < 500 && !(theirs = OpenVideoEvent(other.Id())); ++i) Sleep(20);
    // An event exists as long as any handle to it is open. Keeping this one would hold the name
    // alive after the service let go, and the loop below would never see it vanish; the probe
    // there closes its handle for the same reason.
    if (theirs) CloseHandle(theirs);
    DWORD dead = other.Id();
    other.Kill();
    double killed = Now();
    int frames = 0;
    double removed = 0;
    while (Now() - killed < 90) {
        // This wait also paces the probes: one for each frame of this client, or one a second when
        // no frame comes. The removal time is therefore exact to about a second at worst.
        if (WaitForSingleObject(mine, 1000) == WAIT_OBJECT_0) ++frames;
        HANDLE h = OpenVideoEvent(dead);
        if (!h) {
            removed = Now() - killed;
            break;
        }
        CloseHandle(h);
    }
    printf("  capture client killed: removed by the service after %.1f s (expiry age 30 s); the other client got "
           "frames all along (%d in that time)\n",
           removed, frames);
    CloseHandle(mine);
    client.Request(NET_COMMAND_STOP_CAPTURE, kCard, kCapturePort);

    qctest::CChildProcess_t owner;
    owner.Start(qctest::BesideThisProgram(L"svc_client_tool.exe"), prefix + L"open send 1 30 8 sleep 600000");
    // Wait until the owner sends: until then a begin send of this process would own the port.
    for (int i = 0; i < 500; ++i) {
        int r = client.RequestWithParam(NET_COMMAND_BEGIN_SEND, kCard, kSendPort, 30, 8, 1);
        if (r == 8) break;
        // An answer of 0 means this process has just become the owner. It must give the port back,
        // or the child could not begin its send.
        if (r == 0) client.Request(NET_COMMAND_STOP_SEND, kCard, kSendPort);
        Sleep(20);
    }
    owner.Kill();
    // Sent straight after the kill, without waiting for an expiry as in the capture case, so the
    // answer shows whether a dead owner blocks the port until then.
    int taken = client.RequestWithParam(NET_COMMAND_BEGIN_SEND, kCard, kSendPort, 30, 8, 1);
    printf("  send owner killed: the next begin send from another process answers %d (0: it owns the port)\n", taken);
    client.Request(NET_COMMAND_STOP_SEND, kCard, kSendPort);
    client.Request(NET_COMMAND_CLOSE_CARD, kCard, -1);
}

// Stops and starts the service three times, with one client that lives through all rounds and a
// new one after each start.
void Restart(qctest::CServiceInstall_t& service) {
    printf("\nService restarted while a client runs\n");
    qctest::CSvcTestClient_t client;
    client.Connect(service.Port());
    client.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
    for (int round = 1; round <= 3; ++round) {
        double t0 = Now();
        bool stopped = service.Stop();
        // The negative result of a request without an answer is the expected case here. Its wait
        // of up to 1000 ms is part of the time printed for the round.
        int during = client.Request(NET_COMMAND_GET_MEDIA_INFO, kCard, kCapturePort, 1000);
        bool started = service.Start();
        qctest::CSvcTestClient_t again;
        again.Connect(service.Port());
        // A new service process starts with the card closed, so it has to be opened again before
        // media information is asked for.
        int open = again.Request(NET_COMMAND_OPEN_CARD, kCard, -1);
        int media = again.Request(NET_COMMAND_GET_MEDIA_INFO, kCard, kCapturePort);
        printf("  round %d: stopped %s, a request while down %s, started %s (ready event set), open %d, media %d, "
               "%.1f s\n",
               round, stopped ? "yes" : "no", during < 0 ? "timed out" : "was answered", started ? "yes" : "no",
               open, media, Now() - t0);
        // The cycles run against the last started process. Cycles asks for the service's process
        // id at each count, so it doesn't read the one that was stopped.
        if (round == 3) {
            Cycles(service, again);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Without buffering, lines printed so far are not lost when the process is killed or hangs.
    setvbuf(stdout, nullptr, _IONBF, 0);
    // The child roles return before the service is installed below; a child has to use its
    // parent's service or none at all.
    if (argc == 3 && !strcmp(argv[1], "echo")) return EchoMain(argv[2]);
    if (argc == 5 && !strcmp(argv[1], "burst")) return BurstMain(uint16_t(atoi(argv[2])), atoi(argv[3]), atoi(argv[4]));

    qctest::CServiceInstall_t service(kDescription);
    if (!service.Start()) {
        printf("the service did not start\n");
        return 1;
    }
    qctest::CSvcTestClient_t client;
    client.Connect(service.Port());
    // No argument: everything; else only the named parts (roundtrip, send, reliability).
    auto wanted = [&](const char* part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i) {
            if (!strcmp(argv[i], part)) return true;
        }
        return false;
    };
    if (wanted("roundtrip")) RoundTrips(service, client);
    if (wanted("send")) SendPath(client);
    if (wanted("reliability")) {
        Bursts(service, client);
        Cycles(service, client);
        KilledClients(service, client);
        // Restart comes last because it replaces the service process that the parts above work
        // with; it makes its own clients.
        Restart(service);
    }
    return 0;
}
