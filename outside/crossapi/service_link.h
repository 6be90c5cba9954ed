// CServiceLink: this process's end of the service's loopback protocol. UDP sockets on
// 127.0.0.1 (CRequestSockets_t): the first beats every kHeartbeatMs, and requests go out from
// it until one of them gets no reply; a receive thread that takes replies and device-change
// notices from the service's own endpoint only (127.0.0.1 and the service's port); a heartbeat
// thread that hands each notice to the notice callback. Requests go out through a
// CChannelHold_t, one at a time per card and port, and wait for their reply (CReplyBook):
// kReplyTimeoutMs, and while the service that answered before still runs (a busy machine, a
// slow card), up to kBusyReplyMs in all. The sockets close with the link's last reference.
#pragma once

#include <winsock2.h>

#include <cstdint>

#include "common/module_thread.h"
#include "outside/crossapi/device_notices.h"
#include "outside/crossapi/ref_counted.h"
#include "outside/crossapi/reply_book.h"
#include "outside/crossapi/request_sockets.h"
#include "service/lock.h"
#include "service/wire/command_codec.h"
#include "service/wire/datagram_joiner.h"

class CServiceLink : public CRefCounted_t {
public:
    enum : DWORD {
        kHeartbeatMs = 5000,    // the service drops endpoints silent for 30,000 ms
        kReplyTimeoutMs = 5000,
        kBusyReplyMs = 20000,
        kStopMs = 3000,         // for each thread at Close
    };

    CServiceLink();

    // Opens the socket towards the service's port and starts both threads; the heartbeat thread
    // hands every device-change notice to notices, on which the link keeps a reference. Replies
    // and notices count only from that port and with the service's process id: once the
    // service has ended, another program may bind its port. ZR_OK, ZR_ERR_SOCKET or
    // ZR_ERR_MEMORY.
    int Open(uint16_t service_port, uint32_t service_pid, CDeviceNotices* notices);
    // From now on every request waits at most timeout_ms for its reply, and asks nobody
    // whether the service still runs (a module's teardown under the loader lock must not).
    void LimitReplyWait(DWORD timeout_ms) {
        m_nReplyTimeoutMs = timeout_ms;
        m_bPatient = false;
    }
    // Stops both threads (bounded) and makes every waiting and later request fail at once;
    // the socket closes with the last reference.
    void Close();
    // The receive thread is gone although nobody stopped it (the process is exiting).
    bool Vanished() const { return m_receiveThread.Vanished(); }

private:
    friend class CChannelHold_t;
    struct CHANNEL_SLOT {
        TLock_t hold;   // one request at a time
        HANDLE hReply;  // auto-reset: the channel's reply, or its late one, came
    };

    ~CServiceLink() override;
    static void ReceiveThread(CRefCounted_t* owner, HANDLE quit);
    static void HeartbeatThread(CRefCounted_t* owner, HANDLE quit);
    void Receive(HANDLE quit);
    void Beat(HANDLE quit);
    // Takes every datagram waiting at one socket.
    void ReceiveAt(uint32_t endpoint, SOCKET socket);
    void OnDatagram(uint32_t endpoint, const sockaddr_in& from, const uint8_t* data, int length);
    bool SendRequest(SOCKET socket, const COMMAND_REQUEST& request);
    // The channel of a card and port for one more hold, with its slot; -1 when none is free.
    int TakeChannel(const GUID& card, int32_t port);
    void GiveChannel(int channel);
    int Call(int channel, const COMMAND_REQUEST& request);
    // Waits for the channel's reply; false on a time-out.
    bool AwaitReply(HANDLE reply);

    CRequestSockets_t m_sockets;
    sockaddr_in m_service;
    WSAEVENT m_hReadable;
    HANDLE m_hClosing;    // manual-reset: Close has begun
    HANDLE m_hNotice;     // auto-reset: m_nNotices grew
    volatile LONG m_nNotices;
    CDeviceNotices* m_pNotices;
    volatile DWORD m_nReplyTimeoutMs;
    volatile bool m_bPatient;          // a late reply is waited for while the service runs
    DWORD m_nServicePid;
    TLock_t m_bookLock;   // m_book and m_pSlots
    CReplyBook m_book;
    CHANNEL_SLOT* m_pSlots[CReplyBook::MAX_CHANNELS];  // made at a channel's first use, kept for the next
    CDatagramJoiner m_joiner;  // the receive thread's
    uint8_t* m_pReceiveBuffer;
    CModuleThread_t m_receiveThread;
    CModuleThread_t m_heartbeatThread;
};

// Holds the channel of one card and port of a link for a scope: this process's requests on
// it run one at a time, and whatever a request needs in shared memory is written and read
// inside the hold.
class CChannelHold_t {
public:
    // port -1: the card's own channel (open and close).
    CChannelHold_t(CServiceLink* link, const GUID& card, int32_t port);
    ~CChannelHold_t();
    CChannelHold_t(const CChannelHold_t&) = delete;
    CChannelHold_t& operator=(const CChannelHold_t&) = delete;

    // Sends cmd for this process and waits for the reply: its result; ZR_ERR_TIME_OUT when none
    // came in time or the link closes; ZR_ERR_SOCKET when it could not be sent; ZR_ERR_MEMORY
    // when the link has no room for another channel.
    int Call(uint32_t cmd);
    // Begin capture and begin send with their parameters.
    int Call(const BEGIN_CAPTURE_PARAM& param);
    int Call(const BEGIN_SEND_PARAM& param);

private:
    int Send(COMMAND_REQUEST* request);

    CServiceLink* m_pLink;
    GUID m_card;
    int32_t m_nPort;
    int m_nChannel;
};
