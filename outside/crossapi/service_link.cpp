/*
 * Sends requests to the service over loopback UDP and wakes each caller when its own reply comes
 * in. A CChannelHold_t takes a channel and locks its slot; Call then tells the book which command
 * and endpoint to expect, sends, and sleeps on the slot's event. The receive thread delivers
 * replies into the book under m_bookLock and sets that event, while device-change notices are
 * counted for the heartbeat thread, which passes them on between beats. Open must succeed before
 * the first request; Close stops the threads, and the handles and slots live until the destructor.
 */
#include "outside/crossapi/service_link.h"

#include <ws2tcpip.h>

#include <cstring>
#include <new>

#include "outside/crossapi/crossapi_log.h"
#include "outside/crossapi/service_locator.h"

namespace {

volatile LONG64 g_nMessageIds = 0;

bool SameEndpoint(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == AF_INET && a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

CServiceLink::CServiceLink()
    : m_service(),
      m_hReadable(WSA_INVALID_EVENT),
      m_hClosing(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_hNotice(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_nNotices(0),
      m_pNotices(nullptr),
      m_nReplyTimeoutMs(kReplyTimeoutMs),
      m_bPatient(true),
      m_nServicePid(0),
      m_pSlots(),
      m_pReceiveBuffer(nullptr) {}

CServiceLink::~CServiceLink() {
    if (m_hReadable != WSA_INVALID_EVENT) WSACloseEvent(m_hReadable);
    if (m_hClosing) CloseHandle(m_hClosing);
    if (m_hNotice) CloseHandle(m_hNotice);
    for (CHANNEL_SLOT* slot : m_pSlots) {
        if (!slot) continue;
        CloseHandle(slot->hReply);
        delete slot;
    }
    delete[] m_pReceiveBuffer;
    if (m_pNotices) m_pNotices->Release();
}

int CServiceLink::Open(uint16_t service_port, uint32_t service_pid, CDeviceNotices* notices) {
    m_nServicePid = service_pid;
    m_pNotices = notices;
    // Taken before anything can fail, so that the destructor's Release has its match after a
    // failed Open too.
    notices->AddRef();
    m_service.sin_family = AF_INET;
    m_service.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_service.sin_port = htons(service_port);
    m_pReceiveBuffer = new (std::nothrow) uint8_t[NET_DATAGRAM_MAX];
    if (!m_pReceiveBuffer || !m_hClosing || !m_hNotice) return ZR_ERR_MEMORY;
    m_hReadable = WSACreateEvent();
    if (m_hReadable == WSA_INVALID_EVENT || !m_sockets.Open(m_hReadable)) return ZR_ERR_SOCKET;
    if (!m_receiveThread.Start(&CServiceLink::ReceiveThread, this) ||
        !m_heartbeatThread.Start(&CServiceLink::HeartbeatThread, this)) {
        // The receive thread may be running already when the heartbeat thread fails to start.
        Close();
        return ZR_ERR_MEMORY;
    }
    return ZR_OK;
}

// The closing event is set first, so that callers in AwaitReply return at once. Each Stop may take
// kStopMs, 6000 ms together; the first result is kept in a variable so that a failure there cannot
// skip the second Stop.
void CServiceLink::Close() {
    SetEvent(m_hClosing);
    bool stopped = m_heartbeatThread.Stop(kStopMs);
    if (!m_receiveThread.Stop(kStopMs) || !stopped) CrossLog(CROSS_LOG_ERROR, "a link thread did not stop in time \n");
}

void CServiceLink::ReceiveThread(CRefCounted_t* owner, HANDLE quit) { static_cast<CServiceLink*>(owner)->Receive(quit); }

void CServiceLink::HeartbeatThread(CRefCounted_t* owner, HANDLE quit) { static_cast<CServiceLink*>(owner)->Beat(quit); }

void CServiceLink::Receive(HANDLE quit) {
    HANDLE waits[2] = {quit, m_hReadable};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // Every socket sets the one event: reset it first, then take what each socket holds.
        WSAResetEvent(m_hReadable);
        m_sockets.ForEach([this](uint32_t endpoint, SOCKET socket) { ReceiveAt(endpoint, socket); });
    }
}

void CServiceLink::ReceiveAt(uint32_t endpoint, SOCKET socket) {
    WSANETWORKEVENTS events;
    // Clears this socket's recorded events. The null event leaves m_hReadable alone, which another
    // socket may have set again since Receive reset it.
    WSAEnumNetworkEvents(socket, nullptr, &events);
    for (;;) {
        sockaddr_in from = {};
        int from_size = sizeof from;
        int n = recvfrom(socket, reinterpret_cast<char*>(m_pReceiveBuffer), NET_DATAGRAM_MAX, 0,
                         reinterpret_cast<sockaddr*>(&from), &from_size);
        // Zero is an empty datagram, not an end: UDP has no end of stream.
        if (n >= 0) {
            OnDatagram(endpoint, from, m_pReceiveBuffer, n);
            continue;
        }
        int error = WSAGetLastError();
        // Neither ends the drain: WSAECONNRESET reports that an earlier send reached a closed
        // port, and WSAEMSGSIZE has used up a datagram too long for the buffer.
        if (error == WSAECONNRESET || error == WSAEMSGSIZE) continue;
        if (error != WSAEWOULDBLOCK) {
            CrossLog(CROSS_LOG_ERROR, "receive failed (%d) \n", error);
            Sleep(10);
        }
        return;
    }
}

void CServiceLink::OnDatagram(uint32_t endpoint, const sockaddr_in& from, const uint8_t* data, int length) {
    if (!SameEndpoint(from, m_service)) return;  // only the service speaks to these sockets
    NET_MESSAGE message;
    if (!m_joiner.Push(NET_PEER{from.sin_addr.s_addr, from.sin_port}, data, size_t(length), &message)) return;
    COMMAND_REPLY reply;
    COMMAND_HEADER notice;
    if (DecodeReply(message.payload, message.length, &reply)) {
        if (reply.header.pid != m_nServicePid) return;
        int channel = -1;
        bool taken;
        {
            ATLock_t hold(&m_bookLock);
            taken = m_book.Deliver(reply, endpoint, &channel);
            // Set inside the same hold as Deliver: Call resets the event in the hold that
            // registers its request, so a signal from before is cleared and one for the new
            // request is not lost.
            if (taken) SetEvent(m_pSlots[channel]->hReply);
        }
        if (!taken)
            CrossLog(CROSS_LOG_DETAIL, "reply to command %u (port %d) dropped: no request waits for it \n",
                     reply.req_cmd, reply.header.port);
    } else if (DecodeDeviceChanged(message.payload, message.length, &notice) && notice.pid == m_nServicePid) {
        // The count carries what an auto-reset event cannot: three notices before the heartbeat
        // thread wakes leave one signal but a count of 3, and Notify runs three times.
        InterlockedIncrement(&m_nNotices);
        SetEvent(m_hNotice);
    }
}

bool CServiceLink::SendRequest(SOCKET socket, const COMMAND_REQUEST& request) {
    uint8_t datagram[COMMAND_REQUEST_DATAGRAM_MAX];
    uint32_t length = EncodeRequestDatagram(request, InterlockedIncrement64(&g_nMessageIds), datagram, sizeof datagram);
    return length != 0 && sendto(socket, reinterpret_cast<const char*>(datagram), int(length), 0,
                                 reinterpret_cast<const sockaddr*>(&m_service), sizeof m_service) == int(length);
}

void CServiceLink::Beat(HANDLE quit) {
    COMMAND_REQUEST beat = {};
    beat.header.cmd = NET_COMMAND_BEAT_HEART;
    beat.header.pid = GetCurrentProcessId();
    beat.header.port = -1;
    HANDLE waits[2] = {quit, m_hNotice};
    for (;;) {
        SendRequest(m_sockets.First(), beat);
        DWORD last = GetTickCount();
        // A notice must not shift the beat: one handled 2000 ms after it leaves a wait of 3000 ms.
        // The unsigned difference also holds when the tick count wraps. Notify runs on this
        // thread, so a slow one delays the next beat.
        for (DWORD spent = 0; spent < kHeartbeatMs; spent = GetTickCount() - last) {
            DWORD w = WaitForMultipleObjects(2, waits, FALSE, kHeartbeatMs - spent);
            if (w == WAIT_TIMEOUT) break;
            if (w != WAIT_OBJECT_0 + 1) return;
            // Takes the whole count in one step; a notice that comes during the callbacks raises
            // it again from 0 and sets the event anew.
            for (LONG n = InterlockedExchange(&m_nNotices, 0); n > 0; --n) {
                if (WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) return;
                CrossLog(CROSS_LOG_STEP, "device-change notice \n");
                m_pNotices->Notify();
            }
        }
    }
}

// Holds on the same card and port share a channel and its slot. The slot is stored only once its
// event exists, and a failure gives the channel back.
int CServiceLink::TakeChannel(const GUID& card, int32_t port) {
    ATLock_t hold(&m_bookLock);
    int channel = m_book.Take(card, port);
    if (channel < 0 || m_pSlots[channel]) return channel;
    CHANNEL_SLOT* slot = new (std::nothrow) CHANNEL_SLOT;
    if (slot) slot->hReply = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!slot || !slot->hReply) {
        delete slot;
        m_book.Give(channel);
        return -1;
    }
    m_pSlots[channel] = slot;
    return channel;
}

void CServiceLink::GiveChannel(int channel) {
    ATLock_t hold(&m_bookLock);
    m_book.Give(channel);
}

bool CServiceLink::AwaitReply(HANDLE reply) {
    HANDLE waits[2] = {reply, m_hClosing};
    DWORD start = GetTickCount();
    for (;;) {
        DWORD w = WaitForMultipleObjects(2, waits, FALSE, m_nReplyTimeoutMs);
        // Only a time-out goes round again; the reply, the closing event and a failed wait end it
        // here. With 5000 ms a round, patience ends at about the fourth time-out, 20000 ms.
        if (w != WAIT_TIMEOUT) return w == WAIT_OBJECT_0;
        // A service that was stopped, or made again, does not answer.
        if (!m_bPatient || GetTickCount() - start >= kBusyReplyMs || !ServiceRunsAs(m_nServicePid)) return false;
    }
}

int CServiceLink::Call(int channel, const COMMAND_REQUEST& request) {
    uint32_t endpoint = 0;
    SOCKET socket = m_sockets.Take(&endpoint);
    if (socket == INVALID_SOCKET) {
        CrossLog(CROSS_LOG_ERROR, "command %u (port %d): no socket \n", request.header.cmd, request.header.port);
        return ZR_ERR_SOCKET;
    }
    CHANNEL_SLOT* slot = m_pSlots[channel];
    {
        ATLock_t hold(&m_bookLock);
        // Registered before the send, as the reply can arrive before sendto returns. The reset
        // drops a signal that a late reply to the previous request may have left.
        m_book.Expect(channel, request.header.cmd, endpoint);
        ResetEvent(slot->hReply);
    }
    bool sent = SendRequest(socket, request);
    // What the wait returns is not used: Finish decides under the lock, so a reply delivered just
    // after the time-out still counts.
    if (sent) AwaitReply(slot->hReply);
    int32_t result = 0;
    bool answered;
    {
        ATLock_t hold(&m_bookLock);
        answered = m_book.Finish(channel, &result);
    }
    // A reply may still come for a request that timed out: none answers at its endpoint again.
    // Under a module's teardown no socket is made; it asks nothing after a time-out.
    const bool closing = WaitForSingleObject(m_hClosing, 0) == WAIT_OBJECT_0;
    m_sockets.Give(endpoint, sent && !answered && !closing, m_bPatient);
    if (answered) return result;
    CrossLog(CROSS_LOG_ERROR, "command %u (port %d) %s \n", request.header.cmd, request.header.port,
             sent ? "got no reply: time out" : "could not be sent");
    return sent ? ZR_ERR_TIME_OUT : ZR_ERR_SOCKET;
}

// Blocks while another hold has the same card and port. No reference is taken on link, so the
// caller must keep it alive for the scope.
CChannelHold_t::CChannelHold_t(CServiceLink* link, const GUID& card, int32_t port)
    : m_pLink(link), m_card(card), m_nPort(port), m_nChannel(link->TakeChannel(card, port)) {
    if (m_nChannel >= 0) m_pLink->m_pSlots[m_nChannel]->hold.Lock();
}

CChannelHold_t::~CChannelHold_t() {
    if (m_nChannel < 0) return;
    m_pLink->m_pSlots[m_nChannel]->hold.Unlock();
    m_pLink->GiveChannel(m_nChannel);
}

int CChannelHold_t::Send(COMMAND_REQUEST* request) {
    // A constructor cannot return the lack of a channel, so it is reported here, at the request.
    if (m_nChannel < 0) return ZR_ERR_MEMORY;
    request->header.pid = GetCurrentProcessId();
    request->header.card_guid = m_card;
    request->header.port = m_nPort;
    return m_pLink->Call(m_nChannel, *request);
}

int CChannelHold_t::Call(uint32_t cmd) {
    COMMAND_REQUEST request = {};
    request.header.cmd = cmd;
    return Send(&request);
}

int CChannelHold_t::Call(const BEGIN_CAPTURE_PARAM& param) {
    COMMAND_REQUEST request = {};
    request.header.cmd = NET_COMMAND_BEGIN_CAPTURE;
    request.param.capture = param;
    return Send(&request);
}

int CChannelHold_t::Call(const BEGIN_SEND_PARAM& param) {
    COMMAND_REQUEST request = {};
    request.header.cmd = NET_COMMAND_BEGIN_SEND;
    request.param.send = param;
    return Send(&request);
}
