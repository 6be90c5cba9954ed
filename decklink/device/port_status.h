// CZRDevicePortStatus: whether the port is sending, and the card's temperature once an
// output of the port has opened the card.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZRDevicePortStatus : public IDeckLinkStatus, public CComObject_t {
public:
    explicit CZRDevicePortStatus(CZRDeviceBasePort* port) : m_pPort(port) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE GetFlag(BMDDeckLinkStatusID id, BOOL* value) override;
    // 'busy' always answers; 'dtmp' fails while the card is not open.
    HRESULT STDMETHODCALLTYPE GetInt(BMDDeckLinkStatusID id, LONGLONG* value) override;
    HRESULT STDMETHODCALLTYPE GetFloat(BMDDeckLinkStatusID id, double* value) override;
    HRESULT STDMETHODCALLTYPE GetString(BMDDeckLinkStatusID id, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE GetBytes(BMDDeckLinkStatusID id, void* buffer, unsigned int* size) override;

private:
    CZRDeviceBasePort* m_pPort;
};
