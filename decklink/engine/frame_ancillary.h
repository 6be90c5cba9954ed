// CZRVideoFrameAncillary: ancillary data of a pixel format and display mode, without any
// vertical-blanking lines.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

// Holds a pixel format and a display mode, both fixed at construction, and reports them unchanged.
// Every request for a blanking line gives E_FAIL and leaves the caller's pointer unwritten, so the
// result must be checked before the pointer is used.
class CZRVideoFrameAncillary : public IDeckLinkVideoFrameAncillary, public CComObject_t {
public:
    CZRVideoFrameAncillary(BMDPixelFormat format, BMDDisplayMode mode) : m_nPixelFormat(format), m_nDisplayMode(mode) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE GetBufferForVerticalBlankingLine(unsigned int, void**) override { return E_FAIL; }
    BMDPixelFormat STDMETHODCALLTYPE GetPixelFormat() override { return m_nPixelFormat; }
    BMDDisplayMode STDMETHODCALLTYPE GetDisplayMode() override { return m_nDisplayMode; }

private:
    const BMDPixelFormat m_nPixelFormat;
    const BMDDisplayMode m_nDisplayMode;
};
