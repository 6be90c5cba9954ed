/*
 * Waits for one port's signal event on a thread of its own and calls the registered callbacks in
 * the order they were added. Each round works on a copy of the list, taken under m_listLock, and
 * looks each pair up again just before its call. m_callbackLock spans the round and is what Remove
 * waits on; where both locks are held, the callback lock is taken first.
 */
#include "outside/crossapi/signal_watch.h"

#include "service/wire/object_names.h"

CSignalWatch::CSignalWatch(const GUID& serial, int32_t port)
    : m_serial(serial), m_nPort(port), m_hSignal(nullptr), m_callbacks(), m_nCallbacks(0) {}

CSignalWatch::~CSignalWatch() {
    if (m_hSignal) CloseHandle(m_hSignal);
}

bool CSignalWatch::Start() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    // The name is built with the process id, so each process has its own event; it is only opened
    // here and must exist already.
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_SIGNAL_EVENT, m_serial, uint16_t(m_nPort),
                               GetCurrentProcessId()))
        return false;
    m_hSignal = OpenEventW(SYNCHRONIZE, FALSE, name);
    return m_hSignal && m_thread.Start(&CSignalWatch::SignalThread, this);
}

bool CSignalWatch::Stop(DWORD timeout_ms) { return m_thread.Stop(timeout_ms); }

int CSignalWatch::Find(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) const {
    for (int i = 0; i < m_nCallbacks; ++i) {
        if (m_callbacks[i].cb == cb && m_callbacks[i].ctx == ctx) return i;
    }
    return -1;
}

bool CSignalWatch::Listed(const CALLBACK_ENTRY& entry) {
    ATLock_t hold(&m_listLock);
    return Find(entry.cb, entry.ctx) >= 0;
}

// Needs only the list lock, so a callback may add another; the new pair is first called at the
// next signal, as the round in progress uses its copy.
bool CSignalWatch::Add(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) {
    ATLock_t hold(&m_listLock);
    if (Find(cb, ctx) >= 0) return true;
    if (m_nCallbacks == MAX_CALLBACKS) return false;
    m_callbacks[m_nCallbacks++] = CALLBACK_ENTRY{cb, ctx};
    return true;
}

bool CSignalWatch::Remove(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) {
    bool empty;
    {
        ATLock_t hold(&m_listLock);
        int i = Find(cb, ctx);
        if (i >= 0) {
            // Closes the gap and keeps the order: removing B from A, B, C leaves A, C.
            for (; i + 1 < m_nCallbacks; ++i) m_callbacks[i] = m_callbacks[i + 1];
            --m_nCallbacks;
        }
        empty = m_nCallbacks == 0;
    }
    // The thread looks the pair up again before each call: once a call in progress has ended,
    // none follows.
    ATLock_t wait(&m_callbackLock);
    return empty;
}

bool CSignalWatch::Empty() {
    ATLock_t hold(&m_listLock);
    return m_nCallbacks == 0;
}

void CSignalWatch::SignalThread(CRefCounted_t* owner, HANDLE quit) { static_cast<CSignalWatch*>(owner)->Run(quit); }

void CSignalWatch::Run(HANDLE quit) {
    HANDLE waits[2] = {quit, m_hSignal};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        ATLock_t hold(&m_callbackLock);
        CALLBACK_ENTRY called[MAX_CALLBACKS];
        int count;
        {
            ATLock_t list(&m_listLock);
            count = m_nCallbacks;
            for (int i = 0; i < count; ++i) called[i] = m_callbacks[i];
        }
        for (int i = 0; i < count; ++i) {
            // Lets a Stop end the round between two callbacks.
            if (WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) return;
            // A callback may have removed another one.
            if (called[i].cb && Listed(called[i])) called[i].cb(0, called[i].ctx);
        }
    }
}
