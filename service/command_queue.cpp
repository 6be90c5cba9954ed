/*
 * Posting copies a request into a pooled package under the state lock, and the worker thread takes
 * packages out and runs the handler. The sender address doubles as the mark for own work: it is
 * left zeroed there, so its family is not AF_INET and no reply goes out. Close shuts off posting,
 * then ends the thread, then answers the rest, so nothing can slip in behind the final drain.
 */
#include "service/command_queue.h"

#include <cstring>

#include "service/service_reply.h"

namespace {

const int kMaxWaiting = 200;

// Valid only after Queue has copied a whole request in, and only until the package goes back to
// the pool.
const COMMAND_REQUEST& RequestOf(const SOCKET_PACKAGE* package) {
    return *reinterpret_cast<const COMMAND_REQUEST*>(package->buffer);
}

// The service's own work has no sender; a client's request always came from an IPv4 endpoint.
bool IsOwnWork(const SOCKET_PACKAGE* package) { return package->from.sin_family != AF_INET; }

}  // namespace

bool CCommandQueue_t::Open(int pool_items, HandlerFn handler, void* owner) {
    // An earlier thread must end before the handler and owner it reads without a lock are
    // replaced.
    Close(ZR_ERR_PORT_CLOSED);
    m_pfnHandler = handler;
    m_pOwner = owner;
    m_hCmdEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hCmdEvent == nullptr) return false;
    m_cmdPool.Init(pool_items);
    if (m_cmdThread.Start(&CCommandQueue_t::CommandThread, this, 0) == 0) {
        Close(ZR_ERR_PORT_CLOSED);
        return false;
    }
    ATLock_t lock(&m_stateLock);
    m_bOpen = true;
    return true;
}

void CCommandQueue_t::Close(int result) {
    {
        // Released before Stop: a running handler that posts here gets QUEUE_CLOSED instead of
        // blocking the stop.
        ATLock_t lock(&m_stateLock);
        m_bOpen = false;
    }
    if (m_hCmdEvent == nullptr) return;
    m_cmdThread.Stop(m_hCmdEvent, INFINITE);
    AnswerQueued(result);
    m_cmdPool.Clear();
    CloseHandle(m_hCmdEvent);
    m_hCmdEvent = nullptr;
}

int CCommandQueue_t::Post(const COMMAND_REQUEST& request, const sockaddr_in& from) {
    return Queue(request, from, false);
}

int CCommandQueue_t::PostOwn(const COMMAND_REQUEST& request) { return Queue(request, sockaddr_in(), true); }

int CCommandQueue_t::Queue(const COMMAND_REQUEST& request, const sockaddr_in& from, bool own) {
    ATLock_t lock(&m_stateLock);
    if (!m_bOpen) return QUEUE_CLOSED;
    SOCKET_PACKAGE* package = m_cmdPool.GetFree(0);
    if (package == nullptr) {
        // Checked only when no free package is left: with 200 waiting one more is taken, with 201
        // it is refused.
        if (!own && m_cmdPool.GetDataCount() > kMaxWaiting) return QUEUE_FULL;
        package = SOCKET_PACKAGE::NewItem();
        if (package == nullptr) return QUEUE_FULL;
    }
    if (!package->Reserve(int(sizeof(COMMAND_REQUEST)))) {
        m_cmdPool.PutFree(package);
        return QUEUE_FULL;
    }
    std::memcpy(package->buffer, &request, sizeof request);
    package->length = int(sizeof request);
    package->from = from;
    m_cmdPool.PutData(package);
    SetEvent(m_hCmdEvent);
    return QUEUE_POSTED;
}

void CCommandQueue_t::AnswerQueued(int result) {
    while (SOCKET_PACKAGE* package = m_cmdPool.GetData()) {
        if (!IsOwnWork(package)) ServiceReply(RequestOf(package).header, result, package->from);
        m_cmdPool.PutFree(package);
    }
}

DWORD WINAPI CCommandQueue_t::CommandThread(void* context) {
    CCommandQueue_t* self = static_cast<CCommandQueue_t*>(context);
    while (!self->m_cmdThread.m_bQuit) {
        SOCKET_PACKAGE* package = self->m_cmdPool.GetData();
        if (package == nullptr) {
            // The auto-reset event may merge several posts into one wake-up, so the pool is
            // emptied before waiting again.
            WaitForSingleObject(self->m_hCmdEvent, 100);
            continue;
        }
        const COMMAND_REQUEST& request = RequestOf(package);
        const bool own = IsOwnWork(package);
        int result = self->m_pfnHandler(self->m_pOwner, request, own);
        // Must come before PutFree, since request points into the package's buffer.
        if (!own) ServiceReply(request.header, result, package->from);
        self->m_cmdPool.PutFree(package);
    }
    return 0;
}
