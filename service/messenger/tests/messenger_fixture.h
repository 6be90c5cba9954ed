// What the messenger tests share: a messenger on the first free port from 10033 whose callback
// records every message, and client sockets that send raw datagrams to it.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "service/messenger/socket_env.h"
#include "service/messenger/udp_msger.h"
#include "tests/support/loopback.h"
#include "tests/support/wait_until.h"

struct RECEIVED {
    std::string payload;
    uint16_t port;  // the sender's, host order
};

// A UDP socket on 127.0.0.1 with a port of the system's choice (or none bound: it binds on the
// first send to every address).
class ClientSocket_t {
public:
    explicit ClientSocket_t(bool bind_loopback = true) : m_socket(socket(AF_INET, SOCK_DGRAM, 0)) {
        if (!bind_loopback) return;
        sockaddr_in addr = qctest::LoopbackAddress(0);
        bind(m_socket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }
    ~ClientSocket_t() { closesocket(m_socket); }

    uint16_t Port() const {
        sockaddr_in addr;
        int size = sizeof(addr);
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&addr), &size);
        return ntohs(addr.sin_port);
    }
    void Send(const std::vector<uint8_t>& datagram, const sockaddr_in& to) const {
        sendto(m_socket, reinterpret_cast<const char*>(datagram.data()), int(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // The next datagram received within timeout_ms, or an empty one.
    std::vector<uint8_t> Receive(DWORD timeout_ms) const {
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout_ms), sizeof(timeout_ms));
        std::vector<uint8_t> bytes(65536);
        int n = recv(m_socket, reinterpret_cast<char*>(bytes.data()), int(bytes.size()), 0);
        bytes.resize(n > 0 ? size_t(n) : 0);
        return bytes;
    }

private:
    SOCKET m_socket;
};

class MessengerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitSocketEnv());
        m_pMsger = CreateUdpMsger();
        ASSERT_NE(m_pMsger, nullptr);
        m_pMsger->SetCallback([this](COMMAND_HEADER* payload, int length, sockaddr_in* from) {
            OnMessage(reinterpret_cast<const char*>(payload), length, from);
        });
        ASSERT_TRUE(m_pMsger->Open(nullptr, 10033, true));
        m_server = *m_pMsger->GetLocalAddr();
    }
    void TearDown() override {
        if (m_pMsger) m_pMsger->Release();
    }

    // Called on the dispatch thread for every message; records it.
    virtual void OnMessage(const char* payload, int length, const sockaddr_in* from) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_received.push_back({std::string(payload, size_t(length)), ntohs(from->sin_port)});
        m_changed.notify_all();
    }

    // The messages so far, once there are at least n or after timeout_ms.
    std::vector<RECEIVED> WaitForMessages(size_t n, int timeout_ms = 5000) {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return m_received.size() >= n; });
        return m_received;
    }

    // Polls the statistics until `done` holds for them or timeout_ms passes.
    template <class F>
    UDP_MSGER_STATS WaitForStats(F done, int timeout_ms = 5000) {
        UDP_MSGER_STATS stats;
        qctest::WaitUntil([&] { return done(stats = m_pMsger->GetStats()); }, DWORD(timeout_ms));
        return stats;
    }

    CUdpMsger* m_pMsger = nullptr;
    sockaddr_in m_server;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<RECEIVED> m_received;
};
