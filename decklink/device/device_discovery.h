// CZRDeviceDiscovery: reports every device object whose port can send to the host's callback,
// once, on a short-lived thread of its own right after the callback is installed. The device
// set is fixed at the module's global initialisation, so no removal is ever reported.
#pragma once

#include <windows.h>

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"
#include "common/module_thread.h"

class CZRDeviceDiscovery : public IDeckLinkDiscovery, public CComObject_t {
public:
    // The creator of the class table's discovery rows.
    static HRESULT CreateInstance(REFIID riid, void** ppv);
    CZRDeviceDiscovery();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // Stops a running walk and drops the old callback, then walks every listed port again for
    // the new one. NULL: E_INVALIDARG, the installed callback stays.
    HRESULT STDMETHODCALLTYPE InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) override;
    // Waits for a running walk to end, except when called from the walk's own callback.
    HRESULT STDMETHODCALLTYPE UninstallDeviceNotifications() override;

private:
    ~CZRDeviceDiscovery() override;
    static void DeviceArrivedThread(IUnknown* owner, HANDLE quit);
    // Takes the callback and the walk out under the lock; the caller stops and releases them.
    void Detach(IDeckLinkDeviceNotificationCallback** callback, CModuleThread_t** walk);

    CRITICAL_SECTION m_cs;  // guards m_pCallback and m_pWalk, never held while waiting
    IDeckLinkDeviceNotificationCallback* m_pCallback;
    CModuleThread_t* m_pWalk;
};
