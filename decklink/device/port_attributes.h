// CZRDevicePortProfileAttributes: the profile attributes of a port, from its port and card
// records, under the current and the v10_11 interface identifiers.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZRDevicePortProfileAttributes : public IDeckLinkProfileAttributes,
                                       public IDeckLinkAttributes_v10_11,
                                       public CComObject_t {
public:
    explicit CZRDevicePortProfileAttributes(CZRDeviceBasePort* port) : m_pPort(port) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // Ids that no table lists: E_INVALIDARG (E_FAIL from GetInt); a NULL value: E_FAIL.
    HRESULT STDMETHODCALLTYPE GetFlag(BMDDeckLinkAttributeID id, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetInt(BMDDeckLinkAttributeID id, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE GetFloat(BMDDeckLinkAttributeID id, double* value) override;
    HRESULT STDMETHODCALLTYPE GetString(BMDDeckLinkAttributeID id, BSTR* value) override;

private:
    CZRDeviceBasePort* m_pPort;
};
