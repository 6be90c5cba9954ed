// CSignalWatch: this process's signal-change subscription on one capture port. The service
// sets the subscription's event on every input change of the port; the watch's thread then
// calls each registered callback once. Callbacks run under the watch's callback lock, so that
// none runs after Remove has returned (a callback may remove itself); the list of callbacks
// has a lock of its own, which is never held during a callback.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrapi_records.h"
#include "common/module_thread.h"
#include "outside/crossapi/ref_counted.h"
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
    // A pair that is registered already stays once; false when no room is left. Never waits
    // for a callback.
    bool Add(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx);
    // Waits for a callback in progress on another thread (a callback may make any call of
    // the library meanwhile, so hold no lock of the library). True when no callback was left.
    bool Remove(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx);
    bool Empty();

private:
    struct CALLBACK_ENTRY {
        ZRAPI_SIGNAL_CHANGE_CB cb;
        void* ctx;
    };

    ~CSignalWatch() override;
    int Find(ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) const;  // under m_listLock
    bool Listed(const CALLBACK_ENTRY& entry);
    static void SignalThread(CRefCounted_t* owner, HANDLE quit);
    void Run(HANDLE quit);

    GUID m_serial;
    int32_t m_nPort;
    HANDLE m_hSignal;
    TLock_t m_callbackLock;  // held while the callbacks run
    TLock_t m_listLock;      // m_callbacks and m_nCallbacks
    CALLBACK_ENTRY m_callbacks[MAX_CALLBACKS];
    int m_nCallbacks;
    CModuleThread_t m_thread;
};
