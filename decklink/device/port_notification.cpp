#include "decklink/device/port_notification.h"

HRESULT STDMETHODCALLTYPE CZRDevicePortNotification::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkNotification, &IID_IDeckLinkNotification_v10_11};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkNotification*>(this), kIds);
}
