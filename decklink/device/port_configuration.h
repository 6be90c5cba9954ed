// CZRDevicePortConfiguration: the configuration of a port under the current and the four older
// interface identifiers (all with the same slots). Nothing a host sets is stored; the answers
// describe a port that sends SDI video with embedded audio.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZRDevicePortConfiguration : public IDeckLinkConfiguration,
                                   public IDeckLinkConfiguration_v10_11,
                                   public IDeckLinkConfiguration_v10_9,
                                   public IDeckLinkConfiguration_v10_4,
                                   public IDeckLinkConfiguration_v10_2,
                                   public CComObject_t {
public:
    explicit CZRDevicePortConfiguration(CZRDeviceBasePort* port) : m_pPort(port) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE SetFlag(BMDDeckLinkConfigurationID, BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFlag(BMDDeckLinkConfigurationID id, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetInt(BMDDeckLinkConfigurationID, LONGLONG) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetInt(BMDDeckLinkConfigurationID id, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE SetFloat(BMDDeckLinkConfigurationID, double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetFloat(BMDDeckLinkConfigurationID id, double* value) override;
    HRESULT STDMETHODCALLTYPE SetString(BMDDeckLinkConfigurationID, BSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetString(BMDDeckLinkConfigurationID id, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE WriteConfigurationToPreferences() override { return E_NOTIMPL; }

private:
    CZRDeviceBasePort* m_pPort;
};
