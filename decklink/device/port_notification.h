// CZRDevicePortNotification: accepts every subscription; no notification is ever sent.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZRDevicePortNotification : public IDeckLinkNotification,
                                  public IDeckLinkNotification_v10_11,
                                  public CComObject_t {
public:
    explicit CZRDevicePortNotification(CZRDeviceBasePort*) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE Subscribe(BMDNotifications, IDeckLinkNotificationCallback*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Unsubscribe(BMDNotifications, IDeckLinkNotificationCallback*) override { return S_OK; }
};
