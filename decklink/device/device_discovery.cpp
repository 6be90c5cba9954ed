/*
 * Announces the listed ports to a host callback from a separate thread. Installing first undoes
 * the previous installation, then stores the callback and its walk under the lock and starts the
 * thread. The walk steps through the ports in order and reads the stored callback again before
 * each arrival, so it ends early once the callback is detached or quit is signalled.
 */
#include "decklink/device/device_discovery.h"

#include <new>

#include "decklink/device/device_port.h"
#include "decklink/module/dlk_log.h"

HRESULT CZRDeviceDiscovery::CreateInstance(REFIID riid, void** ppv) {
    return CreateAndQuery<CZRDeviceDiscovery>(riid, ppv);
}

CZRDeviceDiscovery::CZRDeviceDiscovery() : m_pCallback(nullptr), m_pWalk(nullptr) { InitializeCriticalSection(&m_cs); }

CZRDeviceDiscovery::~CZRDeviceDiscovery() {
    UninstallDeviceNotifications();
    DeleteCriticalSection(&m_cs);
}

HRESULT STDMETHODCALLTYPE CZRDeviceDiscovery::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkDiscovery};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkDiscovery*>(this), kIds);
}

// Reading and clearing in one locked step means that of two concurrent callers just one gets the
// pointers, so they are stopped and released once.
void CZRDeviceDiscovery::Detach(IDeckLinkDeviceNotificationCallback** callback, CModuleThread_t** walk) {
    EnterCriticalSection(&m_cs);
    *callback = m_pCallback;
    *walk = m_pWalk;
    m_pCallback = nullptr;
    m_pWalk = nullptr;
    LeaveCriticalSection(&m_cs);
}

HRESULT STDMETHODCALLTYPE CZRDeviceDiscovery::UninstallDeviceNotifications() {
    IDeckLinkDeviceNotificationCallback* callback;
    CModuleThread_t* walk;
    Detach(&callback, &walk);
    if (walk) {
        // The lock is not held here: the walk takes it for each port, and waiting with it held
        // could block both threads.
        walk->Stop(INFINITE);
        delete walk;
    }
    if (callback) callback->Release();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDeviceDiscovery::InstallDeviceNotifications(
    IDeckLinkDeviceNotificationCallback* callback) {
    if (!callback) return E_INVALIDARG;
    UninstallDeviceNotifications();
    CModuleThread_t* walk = new (std::nothrow) CModuleThread_t();
    if (!walk) return E_OUTOFMEMORY;
    // This reference belongs to m_pCallback and is given back by UninstallDeviceNotifications.
    callback->AddRef();
    // The lock is held across Start, so the new thread cannot read the callback, nor another
    // thread detach the walk, before the start is complete.
    EnterCriticalSection(&m_cs);
    m_pCallback = callback;
    m_pWalk = walk;
    // The walk holds a reference on this object, so a host that lets go of it from inside a
    // callback destroys it only after the walk.
    bool started = walk->Start(&CZRDeviceDiscovery::DeviceArrivedThread, static_cast<IDeckLinkDiscovery*>(this));
    LeaveCriticalSection(&m_cs);
    // A failed start is just logged: the callback stays installed and the host still gets S_OK,
    // but no arrivals.
    if (!started) DlkLogA(DLK_LOG_ERROR, "IDeckLinkDiscovery walk thread not started \n");
    return S_OK;
}

void CZRDeviceDiscovery::DeviceArrivedThread(IUnknown* owner, HANDLE quit) {
    // The casts retrace the way the pointer was passed to Start, through IDeckLinkDiscovery.
    CZRDeviceDiscovery* self = static_cast<CZRDeviceDiscovery*>(static_cast<IDeckLinkDiscovery*>(owner));
    for (CZRDeviceBasePort* port = FirstListedPort(); port && WaitForSingleObject(quit, 0) == WAIT_TIMEOUT;
         port = port->NextListedPort()) {
        EnterCriticalSection(&self->m_cs);
        IDeckLinkDeviceNotificationCallback* callback = self->m_pCallback;
        // The walk's own reference keeps the callback alive during the call below, even if the
        // host uninstalls it meanwhile.
        if (callback) callback->AddRef();
        LeaveCriticalSection(&self->m_cs);
        if (!callback) break;
        DlkLogA(DLK_LOG_QUERY, "<<<< IDeckLinkDiscovery DeviceArrived %d %d \n", port->GetCardIndex(),
                port->GetPortIndex());
        callback->DeckLinkDeviceArrived(port);
        DlkLogA(DLK_LOG_QUERY, "IDeckLinkDiscovery DeviceArrived %d %d >>>> \n", port->GetCardIndex(),
                port->GetPortIndex());
        callback->Release();
    }
}
