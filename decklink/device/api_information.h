// CZRDeviceAPIInformation: the DeckLink API version that the server implements, 12.4.2.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceAPIInformation : public IDeckLinkAPIInformation, public CComObject_t {
public:
    // The creator of the class table's API-information row.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE GetFlag(BMDDeckLinkAPIInformationID id, BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GetInt(BMDDeckLinkAPIInformationID id, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE GetFloat(BMDDeckLinkAPIInformationID id, double* value) override;
    HRESULT STDMETHODCALLTYPE GetString(BMDDeckLinkAPIInformationID id, BSTR* value) override;
};
