#include "decklink/device/port_configuration.h"

#include "decklink/device/device_port.h"

HRESULT STDMETHODCALLTYPE CZRDevicePortConfiguration::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkConfiguration, &IID_IDeckLinkConfiguration_v10_11,
                                      &IID_IDeckLinkConfiguration_v10_9, &IID_IDeckLinkConfiguration_v10_4,
                                      &IID_IDeckLinkConfiguration_v10_2};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkConfiguration*>(this), kIds);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortConfiguration::GetFlag(BMDDeckLinkConfigurationID id, BOOL* value) {
    if (!value) return E_FAIL;
    if (id != bmdDeckLinkConfig444SDIVideoOutput && id != bmdDeckLinkConfigLowLatencyVideoOutput) return E_NOTIMPL;
    *value = FALSE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortConfiguration::GetInt(BMDDeckLinkConfigurationID id, LONGLONG* value) {
    if (!value) return E_FAIL;
    if (m_pPort->PortInfo()->send_caps == 0) return E_NOTIMPL;
    if (id == bmdDeckLinkConfigSDIOutputLinkConfiguration) {
        *value = bmdLinkConfigurationSingleLink;
    } else if (id == bmdDeckLinkConfigVideoOutputConnection) {
        *value = bmdVideoConnectionSDI;
    } else {
        return E_NOTIMPL;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortConfiguration::GetFloat(BMDDeckLinkConfigurationID, double* value) {
    return value ? E_NOTIMPL : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortConfiguration::GetString(BMDDeckLinkConfigurationID, BSTR* value) {
    return value ? E_NOTIMPL : E_FAIL;
}
