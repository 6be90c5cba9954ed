// CSignalWatch: this process's signal-change subscription on one capture port. The service
// sets the subscription's event on every input change of the port; the watch's thread then
// calls each registered callback once. Callbacks run under the watch's callback lock, so that
// none runs after Remove has returned (a callback may remove itself).
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "outside/crossapi/library_thread.h"
#include "service/lock.h"

class CSignalWatch : public CRefCounted_t {
public:
    CSignalWatch(const GUID& serial, int32_t port);

    const GUID& Serial() const { return m_serial; }
    int32_t Port() const { return m_nPort; }
    // After the service's signal notify on: opens this process's event, starts the thread.
    bool Start();
    // False when the thread was still in a callback at the time-out (or Stop runs in one).
    bool Stop(DWORD timeout_ms);
    enum { MAX_CALLBACKS = 16 };
    // A pair that is registered already stays once; false when no room is left.
    bool Add(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx);
    // True when no callback is left.
    bool Remove(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx);

private:
    struct CALLBACK_ENTRY {
        ZRAPI_SIGNAL_CHANGE_CB cb;
        void* ctx;
    };

    ~CSignalWatch() override;
    int Find(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) const;
    static void SignalThread(CRefCounted_t* owner, HANDLE quit);
    void Run(HANDLE quit);

    GUID m_serial;
    int32_t m_nPort;
    HANDLE m_hSignal;
    TLock_t m_callbackLock;
    CALLBACK_ENTRY m_callbacks[MAX_CALLBACKS];
    int m_nCallbacks;
    CLibraryThread_t m_thread;
};
