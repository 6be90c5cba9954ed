// A bare client of the service's loopback protocol for the service's tests: one socket on
// 127.0.0.1, requests encoded with the wire code, replies matched by command, card and port.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <string>

#include "service/wire/command_codec.h"

namespace qctest {

// The service's port as it wrote it into "CardConfig.ini" in `folder`; 0 when missing.
uint16_t ReadServicePort(const std::wstring& folder);

class CSvcTestClient_t {
public:
    CSvcTestClient_t();
    ~CSvcTestClient_t();
    CSvcTestClient_t(const CSvcTestClient_t&) = delete;
    CSvcTestClient_t& operator=(const CSvcTestClient_t&) = delete;

    bool Connect(uint16_t service_port);

    // Sends one request for this process and waits for its reply: the result, or -1 when no
    // reply came within timeout_ms.
    int Request(uint32_t cmd, const GUID& card, int32_t port, DWORD timeout_ms = 5000);
    // The same with the three parameter words of begin capture or begin send.
    int RequestWithParam(uint32_t cmd, const GUID& card, int32_t port, uint32_t a, uint32_t b, uint32_t c,
                         DWORD timeout_ms = 5000);
    // The same for a request made on behalf of `pid`.
    int RequestAs(uint32_t pid, uint32_t cmd, const GUID& card, int32_t port, DWORD timeout_ms = 5000);

    // Sends raw bytes as one datagram to the service.
    bool SendRaw(const void* data, int length);
    void Heartbeat() { HeartbeatAs(GetCurrentProcessId()); }
    // A heartbeat that names `pid` as its process.
    void HeartbeatAs(uint32_t pid);
    // Waits for one datagram; its length, or -1 on time-out.
    int Receive(uint8_t* buffer, int capacity, DWORD timeout_ms);
    uint16_t LocalPort() const;

private:
    int Send(const COMMAND_REQUEST& request, DWORD timeout_ms);

    SOCKET m_socket;
    sockaddr_in m_service;
};

}  // namespace qctest
