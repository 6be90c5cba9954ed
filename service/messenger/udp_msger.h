// CUdpMsger: the loopback UDP transport. One socket on 127.0.0.1, a receive thread that queues
// every well-formed datagram, and a dispatch thread that joins each sender's datagrams into
// messages and hands every complete one to the callback. Made by CreateUdpMsger.
#pragma once

#include <winsock2.h>

#include <cstdint>
#include <functional>

#include "service/wire/command_protocol.h"
#include "service/wire/datagram_joiner.h"

struct UDP_MSGER_STATS {
    uint32_t queued;        // datagrams handed to the dispatch thread
    uint32_t dropped_full;  // dropped: no free package and more than 200 waiting
    NET_JOIN_COUNTS join;   // of the dispatch thread; `bad` includes those the receive thread dropped
};

class CUdpMsger {
public:
    // Payload, payload length and sender of one message; valid only during the call.
    typedef std::function<void(COMMAND_HEADER*, int, sockaddr_in*)> Callback;

    virtual void Release() = 0;
    // Before Open.
    virtual void SetCallback(const Callback& callback) = 0;
    // Binds address (NULL: 127.0.0.1) and port; with autoNextPort a port in use moves on to the
    // next one, up to 65535. Closes first when open.
    virtual bool Open(const wchar_t* address, int port, bool autoNextPort) = 0;
    // Timed: each thread gets 1,000 ms to end and is then terminated; untimed: waits for them.
    virtual void Close(bool timed) = 0;
    // Sends `length` bytes that start with a packet header the caller filled for one datagram.
    // A message longer than NET_SEND_DATAGRAM_MAX goes out in datagrams of that size, under the
    // caller's msg_id; one longer than NET_MESSAGE_MAX is not sent. Failures are not reported.
    virtual void SendTo(const void* data, int length, const sockaddr_in* to) = 0;
    virtual void SendTo(const void* data, int length, const wchar_t* address, uint16_t port) = 0;
    // The bound address; the port (network order) is the one actually bound.
    virtual const sockaddr_in* GetLocalAddr() = 0;
    virtual ~CUdpMsger() {}
    virtual UDP_MSGER_STATS GetStats() = 0;
};

// NULL only when allocation fails.
CUdpMsger* CreateUdpMsger();
