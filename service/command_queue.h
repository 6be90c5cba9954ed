// CCommandQueue_t: the request queue of one card or one port with its own thread. Requests run
// one at a time in arrival order; each handler result is replied to the request's sender from
// that thread. The service's own work runs among them in the same order, unanswered.
#pragma once

#include <winsock2.h>

#include "common/fifolist.h"
#include "common/thread.h"
#include "service/lock.h"
#include "service/messenger/socket_package.h"
#include "service/wire/command_codec.h"

enum {
    QUEUE_POSTED = 0,
    QUEUE_FULL = 1,    // more than 200 waiting: dropped without a reply
    QUEUE_CLOSED = 2,  // no thread runs: the caller answers
};

class CCommandQueue_t {
public:
    // own: the item is the service's own work (PostOwn), not a client's request.
    typedef int (*HandlerFn)(void* owner, const COMMAND_REQUEST& request, bool own);

    CCommandQueue_t() = default;
    ~CCommandQueue_t() { Close(ZR_ERR_PORT_CLOSED); }
    CCommandQueue_t(const CCommandQueue_t&) = delete;
    CCommandQueue_t& operator=(const CCommandQueue_t&) = delete;

    // Makes the pool and the event and starts the thread at normal priority.
    bool Open(int pool_items, HandlerFn handler, void* owner);
    // Lets the running request finish, stops the thread and answers every queued request with
    // `result`.
    void Close(int result);
    int Post(const COMMAND_REQUEST& request, const sockaddr_in& from);
    // The service's own work: it runs after what is queued already and before what is queued
    // later, is never answered and is not dropped for a full queue (only when memory is short).
    int PostOwn(const COMMAND_REQUEST& request);

private:
    static DWORD WINAPI CommandThread(void* context);
    int Queue(const COMMAND_REQUEST& request, const sockaddr_in& from, bool own);
    void AnswerQueued(int result);

    TLock_t m_stateLock;  // guards m_bOpen against Post
    bool m_bOpen = false;
    HandlerFn m_pfnHandler = nullptr;
    void* m_pOwner = nullptr;
    TThread_t m_cmdThread;
    HANDLE m_hCmdEvent = nullptr;
    CFifoList<SOCKET_PACKAGE> m_cmdPool;
};
