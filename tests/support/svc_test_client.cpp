/*
 * Talks to the service over UDP from one loopback socket. Connect must succeed before anything is
 * sent; the request methods then fill a COMMAND_REQUEST and pass it to Send, which encodes it,
 * sends it and reads datagrams until one answers that request or the time is up. HeartbeatAs sends
 * without waiting, so an answer to it would stay queued on the socket, where a later Receive or
 * Send meets it.
 */
#include "tests/support/svc_test_client.h"

#include <ws2tcpip.h>

#include <cstring>

#include "tests/support/loopback.h"

namespace qctest {

uint16_t ReadServicePort(const std::wstring& folder) {
    std::wstring ini = folder + L"\\CardConfig.ini";
    // The default of 0 covers a missing file, section or key.
    return uint16_t(GetPrivateProfileIntW(L"COMM_PARAM", L"server_listen_port", 0, ini.c_str()));
}

CSvcTestClient_t::CSvcTestClient_t() : m_socket(INVALID_SOCKET), m_service() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

CSvcTestClient_t::~CSvcTestClient_t() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
}

// No datagram is exchanged here, so true means that the socket is ready, not that a service
// listens on the port.
bool CSvcTestClient_t::Connect(uint16_t service_port) {
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket == INVALID_SOCKET) return false;
    // Port 0 lets the system choose a free one. Binding now, not at the first send, gives
    // LocalPort a port to report straight away.
    sockaddr_in local = LoopbackAddress(0);
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return false;
    m_service = LoopbackAddress(service_port);
    return true;
}

uint16_t CSvcTestClient_t::LocalPort() const {
    sockaddr_in local = {};
    int size = sizeof local;
    getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

bool CSvcTestClient_t::SendRaw(const void* data, int length) {
    return sendto(m_socket, static_cast<const char*>(data), length, 0, reinterpret_cast<const sockaddr*>(&m_service),
                  sizeof m_service) == length;
}

int CSvcTestClient_t::Receive(uint8_t* buffer, int capacity, DWORD timeout_ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_socket, &set);
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
    timeval tv = {long(timeout_ms / 1000), long(timeout_ms % 1000) * 1000};
    // Both a timeout and a socket error end as -1.
    if (select(0, &set, nullptr, nullptr, &tv) <= 0) return -1;
    return recvfrom(m_socket, reinterpret_cast<char*>(buffer), capacity, 0, nullptr, nullptr);
}

void CSvcTestClient_t::HeartbeatAs(uint32_t pid) {
    COMMAND_REQUEST request = {};
    request.header.cmd = NET_COMMAND_BEAT_HEART;
    request.header.pid = pid;
    uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
    uint32_t n = EncodeRequestDatagram(request, GetTickCount64(), datagram, sizeof datagram);
    SendRaw(datagram, int(n));
}

int CSvcTestClient_t::Send(const COMMAND_REQUEST& request, DWORD timeout_ms) {
    uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
    uint32_t n = EncodeRequestDatagram(request, int64_t(GetTickCount64()), datagram, sizeof datagram);
    if (n == 0 || !SendRaw(datagram, int(n))) return -1;
    DWORD start = GetTickCount();
    for (;;) {
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 32 ms. The limit covers the whole wait, so skipped datagrams use up the time instead of
        // restarting it.
        DWORD spent = GetTickCount() - start;
        if (spent >= timeout_ms) return -1;
        uint8_t reply[256];
        int got = Receive(reply, sizeof reply, timeout_ms - spent);
        if (got < 0) return -1;
        COMMAND_REPLY r;
        if (got < int(NET_PACKET_HEADER_SIZE) ||
            !DecodeReply(reply + NET_PACKET_HEADER_SIZE, size_t(got) - NET_PACKET_HEADER_SIZE, &r))
            continue;  // a notice, or a stale reply of another request
        // UDP replies carry no link to their request, so command, port and card together decide. A
        // late reply to an earlier, identical request would match too.
        if (r.req_cmd == request.header.cmd && r.header.port == request.header.port &&
            std::memcmp(&r.header.card_guid, &request.header.card_guid, sizeof(GUID)) == 0)
            return int(r.result);
    }
}

// The pid is a parameter so that a test can speak for a process other than its own; Request passes
// the caller's.
int CSvcTestClient_t::RequestAs(uint32_t pid, uint32_t cmd, const GUID& card, int32_t port, DWORD timeout_ms) {
    COMMAND_REQUEST request = {};
    request.header.cmd = cmd;
    request.header.pid = pid;
    request.header.card_guid = card;
    request.header.port = port;
    return Send(request, timeout_ms);
}

int CSvcTestClient_t::Request(uint32_t cmd, const GUID& card, int32_t port, DWORD timeout_ms) {
    return RequestAs(GetCurrentProcessId(), cmd, card, port, timeout_ms);
}

int CSvcTestClient_t::RequestWithParam(uint32_t cmd, const GUID& card, int32_t port, uint32_t a, uint32_t b,
                                       uint32_t c, DWORD timeout_ms) {
    COMMAND_REQUEST request = {};
    request.header.cmd = cmd;
    request.header.pid = GetCurrentProcessId();
    request.header.card_guid = card;
    request.header.port = port;
    uint32_t words[3] = {a, b, c};
    // The words are laid over the start of param in order, whichever command it serves; what lies
    // behind them stays zero from the initializer.
    std::memcpy(&request.param, words, sizeof words);
    return Send(request, timeout_ms);
}

}  // namespace qctest
