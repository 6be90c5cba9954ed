// CZRDeviceIterator: walks the device objects whose port can send, once, from its start.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZRDeviceIterator : public IDeckLinkIterator, public CComObject_t {
public:
    // The creator of the class table's iterator rows: starts at card 0, port 0.
    static HRESULT CreateInstance(REFIID riid, void** ppv);
    // start: the first device object to look at, or NULL; a port that cannot send is passed.
    explicit CZRDeviceIterator(CZRDeviceBasePort* start);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // S_FALSE at the end, writing nothing.
    HRESULT STDMETHODCALLTYPE Next(IDeckLink** device) override;

private:
    CZRDeviceBasePort* m_pCurrent;  // no reference: device objects live as long as the module
};
