/*
 * Answers commands that arrive through shared memory, over one set of named objects per card.
 * Start claims every serial and builds its channel, then launches a single thread that sleeps on a
 * quit event and the request events. A signalled request goes to the handler, and sequence numbers
 * in the block tell new requests from answered ones. Stop joins the thread before it closes the
 * channels, so the thread never uses a closed handle or an unmapped block.
 */
#include "outside/cardapi_sim/sim_control_server.h"

#include <cstring>
#include <initializer_list>

#include "outside/cardapi_sim/sim_named.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/cardapi_sim/simcard_share.h"

CSimControlServer::CSimControlServer()
    : m_channels(), m_nCount(0), m_pHandler(nullptr), m_pCtx(nullptr), m_hQuit(nullptr), m_hThread(nullptr) {}

bool CSimControlServer::OpenChannel(CHANNEL* c, const GUID& serial, bool* taken) {
    wchar_t name[SIMCARD_NAME_CHARS];
    bool existed = false;
    SimCardObjectName(name, SIMCARD_NAME_CLAIM, serial);
    c->hClaim = CreateNamedMutex(name, &existed);
    // The claim is the existence of the named mutex, not its ownership. A handle opened on an
    // existing mutex stays in c->hClaim for CloseChannel to close.
    if (!c->hClaim || existed) {
        *taken = existed;
        return false;
    }
    SimCardObjectName(name, SIMCARD_NAME_CONTROL, serial);
    void* view = nullptr;
    c->hMapping = CreateNamedMapping(name, SIMCARD_CONTROL_BYTES, &view, &existed);
    c->pBlock = static_cast<SIMCARD_CONTROL_BLOCK*>(view);
    SimCardObjectName(name, SIMCARD_NAME_CONTROL_MUTEX, serial);
    c->hMutex = CreateNamedMutex(name, &existed);
    SimCardObjectName(name, SIMCARD_NAME_CONTROL_REQUEST, serial);
    c->hRequest = CreateNamedEvent(name, false);
    SimCardObjectName(name, SIMCARD_NAME_CONTROL_REPLY, serial);
    c->hReply = CreateNamedEvent(name, false);
    if (!c->pBlock || !c->hMutex || !c->hRequest || !c->hReply) return false;
    // A controller still holding the block of an earlier instance sees it start again.
    c->pBlock->version = 1;
    // Marking the last request as answered keeps a leftover command from being run at startup. The
    // magic is stored last, with release order, so whoever reads it sees the fields above already
    // set.
    SimCardStoreRelease(&c->pBlock->reply_seq, SimCardLoadAcquire(&c->pBlock->request_seq));
    SimCardStoreRelease(&c->pBlock->magic, SIMCARD_CONTROL_MAGIC);
    return true;
}

void CSimControlServer::CloseChannel(CHANNEL* c) {
    if (c->pBlock) c->pBlock->magic = 0;
    void* view = c->pBlock;
    CloseNamedMapping(&c->hMapping, &view);
    // hClaim is closed last, so the serial stays claimed until the other objects are released.
    for (HANDLE* h : {&c->hMutex, &c->hRequest, &c->hReply, &c->hClaim}) {
        if (*h) CloseHandle(*h);
        *h = nullptr;
    }
    c->pBlock = nullptr;
}

bool CSimControlServer::Start(const GUID* serials, const int* cards, int count, HANDLER handler, void* ctx,
                              int* taken) {
    Stop();
    m_pHandler = handler;
    m_pCtx = ctx;
    *taken = -1;
    for (int i = 0; i < count; ++i) {
        // Counting the channel before it is opened lets Stop close one that was only partly built.
        CHANNEL* c = &m_channels[m_nCount++];
        *c = CHANNEL();
        c->card = cards[i];
        bool claimed = false;
        if (!OpenChannel(c, serials[i], &claimed)) {
            if (claimed) *taken = i;
            Stop();
            return false;
        }
    }
    m_hQuit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hQuit) m_hThread = CreateThread(nullptr, 0, &CSimControlServer::ControlThread, this, 0, nullptr);
    if (!m_hThread) {
        Stop();
        return false;
    }
    return true;
}

// Must not be called from the handler: that runs on the control thread, and the wait would never
// end.
void CSimControlServer::Stop() {
    if (m_hThread) {
        SetEvent(m_hQuit);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hQuit) CloseHandle(m_hQuit);
    m_hQuit = nullptr;
    for (int i = 0; i < m_nCount; ++i) CloseChannel(&m_channels[i]);
    m_nCount = 0;
}

void CSimControlServer::Answer(CHANNEL* c) {
    SIMCARD_CONTROL_BLOCK* b = c->pBlock;
    const uint32_t seq = SimCardLoadAcquire(&b->request_seq);
    if (seq == SimCardLoadAcquire(&b->reply_seq)) return;  // nothing new
    char command[SIMCARD_COMMAND_CHARS];
    // The handler works on a private, terminated copy, so a later change to the shared block
    // cannot alter the command while it runs.
    std::memcpy(command, b->command, sizeof(command));
    command[sizeof(command) - 1] = 0;
    char reply[SIMCARD_REPLY_CHARS] = {};
    int result = m_pHandler(m_pCtx, c->card, command, reply, sizeof(reply));
    b->result = result;
    std::memcpy(b->reply, reply, sizeof(reply));
    // Publishes the number read at the start, after the result and text are in place. With request
    // 5 and reply 4, the command runs and 5 is stored; another wake-up then finds them equal and
    // returns.
    SimCardStoreRelease(&b->reply_seq, seq);
    SetEvent(c->hReply);
}

DWORD WINAPI CSimControlServer::ControlThread(void* param) {
    CSimControlServer* self = static_cast<CSimControlServer*>(param);
    HANDLE waits[ZRAPI_MAX_CARDS + 1];
    waits[0] = self->m_hQuit;
    for (int i = 0; i < self->m_nCount; ++i) waits[i + 1] = self->m_channels[i].hRequest;
    for (;;) {
        DWORD r = WaitForMultipleObjects(DWORD(self->m_nCount + 1), waits, FALSE, INFINITE);
        // WAIT_FAILED lies above the valid range, so a failed wait also ends the thread.
        if (r == WAIT_OBJECT_0 || r >= WAIT_OBJECT_0 + DWORD(self->m_nCount + 1)) break;
        self->Answer(&self->m_channels[r - WAIT_OBJECT_0 - 1]);
    }
    return 0;
}
