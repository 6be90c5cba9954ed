/*
 * Carries messages over one UDP socket with two threads of its own. Receive takes datagrams off
 * the socket, drops malformed ones and queues copies in m_pool; Dispatch takes them out, joins
 * them through m_joiner and runs the callback, so a slow callback does not hold up reading. Open
 * has the socket, pool and event ready before it starts the threads, and Close ends the threads
 * before it takes these away. Sending runs on the caller's thread under m_sendLock and splits what
 * exceeds one datagram.
 */
#include "service/messenger/udp_msger.h"

#include <ws2tcpip.h>

#include <atomic>
#include <cstring>
#include <new>

#include "common/fifolist.h"
#include "service/lock.h"
#include "service/messenger/socket_package.h"
#include "service/messenger/thread_ex.h"

namespace {

const int kFirstPackages = 30;
const int kPackageBytes = NET_SEND_DATAGRAM_MAX;
const int kMaxWaiting = 200;
const DWORD kSelectMs = 500;
const DWORD kIdleWaitMs = 100;
const DWORD kTimedStopMs = 1000;

class CUdpMsgerImp : public CUdpMsger {
public:
    CUdpMsgerImp() : m_socket(INVALID_SOCKET), m_hDataEvent(nullptr), m_nQueued(0), m_nFull(0), m_nBad(0) {
        memset(&m_addr, 0, sizeof(m_addr));
    }
    // Waits without limit for both threads, so neither outlives the object. Release must therefore
    // not be called from the callback: the dispatch thread would wait for itself.
    ~CUdpMsgerImp() override { Close(false); }

    void Release() override { delete this; }
    void SetCallback(const Callback& callback) override { m_callback = callback; }
    bool Open(const wchar_t* address, int port, bool autoNextPort) override;
    void Close(bool timed) override;
    void SendTo(const void* data, int length, const sockaddr_in* to) override;
    void SendTo(const void* data, int length, const wchar_t* address, uint16_t port) override;
    const sockaddr_in* GetLocalAddr() override { return &m_addr; }
    UDP_MSGER_STATS GetStats() override;

private:
    static unsigned __stdcall RecvPackageThread(void* ctx);
    static unsigned __stdcall DispatchPackageThread(void* ctx);
    bool Bind(int port, bool autoNextPort);
    void Receive();
    void Dispatch();
    // Queues one datagram; false when the queue is full or no memory is left for it.
    bool Queue(const uint8_t* data, int length, const sockaddr_in& from);

    TLock_t m_sendLock;
    // INVALID_SOCKET means closed: Close does nothing then, and a failed Open puts this value
    // back.
    SOCKET m_socket;
    sockaddr_in m_addr;
    Callback m_callback;
    TThreadEx_t m_recvThread;
    CFifoList<SOCKET_PACKAGE> m_pool;
    TThreadEx_t m_dispatchThread;
    HANDLE m_hDataEvent;
    CDatagramJoiner m_joiner;  // the dispatch thread's
    std::atomic<uint32_t> m_nQueued;
    std::atomic<uint32_t> m_nFull;
    std::atomic<uint32_t> m_nBad;
};

bool CUdpMsgerImp::Bind(int port, bool autoNextPort) {
    // port stays an int, so the step past 65535 ends the loop where a uint16_t would wrap to 0.
    // With autoNextPort and 5000 in use, 5001 is tried next; an error other than "in use" ends the
    // search at once.
    for (; port <= 65535; ++port) {
        m_addr.sin_port = htons(uint16_t(port));
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&m_addr), sizeof(m_addr)) == 0) {
            // Port 0 leaves the choice to the system; report the port it took.
            int size = sizeof(m_addr);
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_addr), &size);
            return true;
        }
        if (!autoNextPort || WSAGetLastError() != WSAEADDRINUSE) return false;
    }
    return false;
}

bool CUdpMsgerImp::Open(const wchar_t* address, int port, bool autoNextPort) {
    Close(false);
    m_socket = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_socket == INVALID_SOCKET) return false;
    memset(&m_addr, 0, sizeof(m_addr));
    m_addr.sin_family = AF_INET;
    // A negative port is refused here because the cast in Bind would turn -1 into 65535.
    if (port < 0 || InetPtonW(AF_INET, address != nullptr ? address : L"127.0.0.1", &m_addr.sin_addr) != 1 ||
        !Bind(port, autoNextPort)) {
        closesocket(m_socket);
        m_socket = INVALID_SOCKET;
        return false;
    }
    // A blocking receive that gives up after kSelectMs: one call per datagram, and the receive
    // loop still sees a quit request in time.
    DWORD receive_timeout = kSelectMs;
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&receive_timeout),
               sizeof receive_timeout);
    m_pool.Init(kFirstPackages);
    CFifoList<SOCKET_PACKAGE>::List* free = m_pool.LockFree();
    for (SOCKET_PACKAGE* package : *free) package->Reserve(kPackageBytes);
    m_pool.UnlockFree();
    m_joiner.Reset();
    // Made before the threads start, as both use it. It is auto-reset: several datagrams queued in
    // a row may leave just one signal.
    m_hDataEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_recvThread.Start(&RecvPackageThread, this, true, 0);
    m_dispatchThread.Start(&DispatchPackageThread, this, true, 0);
    return true;
}

void CUdpMsgerImp::Close(bool timed) {
    if (m_socket == INVALID_SOCKET) return;
    DWORD wait = timed ? kTimedStopMs : INFINITE;
    // The receive thread ends first, since it fills the pool and sets m_hDataEvent; once the
    // dispatch thread is gone too, event, pool and socket can go. A timed close allows 1,000 ms,
    // twice the 500 ms that a blocked recvfrom may take to notice m_bQuit.
    m_recvThread.Stop(timed, wait);
    m_dispatchThread.StopEx(m_hDataEvent, timed, wait);
    if (m_hDataEvent != nullptr) CloseHandle(m_hDataEvent);
    m_hDataEvent = nullptr;
    m_pool.Clear();
    closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

void CUdpMsgerImp::SendTo(const void* data, int length, const sockaddr_in* to) {
    const char* bytes = static_cast<const char*>(data);
    const sockaddr* addr = reinterpret_cast<const sockaddr*>(to);
    // Held over the whole split, so the pieces of one message are not mixed with those of another
    // sent through this object.
    ATLock_t hold(&m_sendLock);
    if (length <= int(NET_SEND_DATAGRAM_MAX)) {
        sendto(m_socket, bytes, length, 0, addr, sizeof(*to));
        return;
    }
    NET_PACKET_HEADER whole;
    memcpy(&whole, bytes, sizeof(whole));
    uint32_t payload = uint32_t(length) - NET_PACKET_HEADER_SIZE;
    uint32_t count = CountPieces(payload, NET_SEND_DATAGRAM_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        NET_PIECE piece = GetPiece(whole.msg_id, payload, NET_SEND_DATAGRAM_MAX, i);
        // Two buffers go out as one datagram: the piece's own header and its slice of the caller's
        // payload, which needs no copy. The caller's header serves only for its msg_id.
        WSABUF parts[2] = {
            {NET_PACKET_HEADER_SIZE, reinterpret_cast<char*>(&piece.header)},
            {piece.length, const_cast<char*>(bytes + NET_PACKET_HEADER_SIZE + piece.offset)},
        };
        DWORD sent = 0;
        WSASendTo(m_socket, parts, 2, &sent, 0, addr, sizeof(*to), nullptr, nullptr);
    }
}

void CUdpMsgerImp::SendTo(const void* data, int length, const wchar_t* address, uint16_t port) {
    sockaddr_in to;
    memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (InetPtonW(AF_INET, address, &to.sin_addr) == 1) SendTo(data, length, &to);
}

UDP_MSGER_STATS CUdpMsgerImp::GetStats() {
    UDP_MSGER_STATS stats;
    stats.queued = m_nQueued.load();
    stats.dropped_full = m_nFull.load();
    stats.join = m_joiner.GetCounts();
    // Datagrams refused by the receive thread never reach the joiner, so the sum counts none
    // twice.
    stats.join.bad += m_nBad.load();
    return stats;
}

unsigned __stdcall CUdpMsgerImp::RecvPackageThread(void* ctx) {
    CUdpMsgerImp* self = static_cast<CUdpMsgerImp*>(ctx);
    self->Receive();
    // A timed Close waits for this event instead of the thread handle, so it is set after Receive
    // has finished with the object's data.
    SetEvent(self->m_recvThread.m_hQuitEvent);
    return 0;
}

unsigned __stdcall CUdpMsgerImp::DispatchPackageThread(void* ctx) {
    CUdpMsgerImp* self = static_cast<CUdpMsgerImp*>(ctx);
    self->Dispatch();
    SetEvent(self->m_dispatchThread.m_hQuitEvent);
    return 0;
}

void CUdpMsgerImp::Receive() {
    uint8_t* buffer = new (std::nothrow) uint8_t[NET_DATAGRAM_MAX];
    if (buffer == nullptr) return;
    while (!m_recvThread.m_bQuit) {
        sockaddr_in from;
        int from_size = sizeof(from);
        int n = recvfrom(m_socket, reinterpret_cast<char*>(buffer), NET_DATAGRAM_MAX, 0,
                         reinterpret_cast<sockaddr*>(&from), &from_size);
        // Covers the receive timeout, errors and empty datagrams; each leads back to the check of
        // m_bQuit.
        if (n <= 0) continue;
        NET_PACKET_HEADER header;
        if (CheckDatagram(buffer, size_t(n), &header) != NET_DATAGRAM_OK) {
            ++m_nBad;
            continue;
        }
        if (!Queue(buffer, n, from)) {
            ++m_nFull;
            continue;
        }
        SetEvent(m_hDataEvent);
    }
    delete[] buffer;
}

bool CUdpMsgerImp::Queue(const uint8_t* data, int length, const sockaddr_in& from) {
    SOCKET_PACKAGE* package = m_pool.GetFree(0);
    if (package == nullptr) {
        // With no free package a new one is made while at most 200 wait; at 201 the datagram is
        // dropped. After dispatch the new package joins the free list, so the pool grows with the
        // load.
        if (m_pool.GetDataCount() > kMaxWaiting) return false;
        package = SOCKET_PACKAGE::NewItem();
        if (package == nullptr) return false;
    }
    if (!package->Reserve(length)) {
        m_pool.PutFree(package);
        return false;
    }
    memcpy(package->buffer, data, size_t(length));
    package->length = length;
    package->from = from;
    ++m_nQueued;  // before the dispatch thread can see it
    m_pool.PutData(package);
    return true;
}

void CUdpMsgerImp::Dispatch() {
    while (!m_dispatchThread.m_bQuit) {
        SOCKET_PACKAGE* package = m_pool.GetData();
        if (package == nullptr) {
            // Reached only when the pool is empty: three datagrams that left one signal are all
            // taken before the thread sleeps. The 100 ms limit bounds the wait if no signal comes,
            // and Close sets the event to end it early.
            WaitForSingleObject(m_hDataEvent, kIdleWaitMs);
            continue;
        }
        NET_MESSAGE message;
        if (m_joiner.Push(NET_PEER{package->from.sin_addr.s_addr, package->from.sin_port}, package->buffer,
                          size_t(package->length), &message) &&
            m_callback) {
            // The joiner joins one sender's datagrams only: the package's sender is the message's.
            m_callback(reinterpret_cast<COMMAND_HEADER*>(const_cast<uint8_t*>(message.payload)), int(message.length),
                       &package->from);
        }
        // Given back only after the callback, which receives a pointer to the sender address
        // inside the package.
        m_pool.PutFree(package);
    }
}

}  // namespace

CUdpMsger* CreateUdpMsger() { return new (std::nothrow) CUdpMsgerImp; }
