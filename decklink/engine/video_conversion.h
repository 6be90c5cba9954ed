// CZRVideoConversion: the video conversion class of the API, which converts nothing.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRVideoConversion : public IDeckLinkVideoConversion, public CComObject_t {
public:
    // The class table's creator of both conversion classes; only the current interface is served.
    static HRESULT CreateInstance(REFIID riid, void** ppv);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE ConvertFrame(IDeckLinkVideoFrame*, IDeckLinkVideoFrame*) override { return S_FALSE; }
};
