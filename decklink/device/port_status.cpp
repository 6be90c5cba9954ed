#include "decklink/device/port_status.h"

#include "cardapi/zrcrossapi.h"
#include "cardapi/zrresult.h"
#include "decklink/device/device_port.h"

namespace {
const uint32_t kControlTemperature = 0;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkStatus};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::GetFlag(BMDDeckLinkStatusID, BOOL* value) {
    return value ? E_NOTIMPL : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::GetInt(BMDDeckLinkStatusID id, LONGLONG* value) {
    if (!value) return E_FAIL;
    if (id == bmdDeckLinkStatusBusy) {
        const ZRAPI_PORT_INFO* port = m_pPort->PortInfo();
        LONGLONG busy = 0;
        if (m_pPort->IsBusy() && port->send_caps == 3)
            busy = bmdDevicePlaybackBusy;
        else if (m_pPort->IsBusy() && port->capture_caps == 3)
            busy = bmdDeviceCaptureBusy;
        *value = busy;
        return S_OK;
    }
    if (id == bmdDeckLinkStatusDeviceTemperature) {
        ZRAPI_HANDLE card = m_pPort->CardHandle();
        if (!card) return E_FAIL;  // the temperature is read through an open card
        int32_t degrees = 0;
        if (ZRCrossApi_GetControl(&degrees, sizeof degrees, kControlTemperature, card, 0) != ZR_OK) return E_FAIL;
        *value = degrees;
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::GetFloat(BMDDeckLinkStatusID, double* value) {
    return value ? E_INVALIDARG : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::GetString(BMDDeckLinkStatusID, BSTR* value) {
    return value ? E_INVALIDARG : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortStatus::GetBytes(BMDDeckLinkStatusID, void* buffer, unsigned int*) {
    return buffer ? E_NOTIMPL : E_FAIL;
}
