// CZROutputMode: one card video standard under its display mode. CZROutputModeIterator: the
// display modes that a port's card can send, in the order the client library lists them.
#pragma once

#include <cstdint>

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRDeviceBasePort;

class CZROutputMode : public IDeckLinkDisplayMode, public IDeckLinkDisplayMode_v7_6, public CComObject_t {
public:
    CZROutputMode(BMDDisplayMode mode, uint32_t video_standard) : m_nMode(mode), m_nStandard(video_standard) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // The card's name of the video standard ("1080I 50").
    HRESULT STDMETHODCALLTYPE GetName(BSTR* name) override;
    BMDDisplayMode STDMETHODCALLTYPE GetDisplayMode() override { return m_nMode; }
    long STDMETHODCALLTYPE GetWidth() override;
    long STDMETHODCALLTYPE GetHeight() override;
    // Integral rates are scaled by 1000 (25/1 gives 1000 and 25000); each pointer is optional.
    HRESULT STDMETHODCALLTYPE GetFrameRate(BMDTimeValue* frame_duration, BMDTimeScale* time_scale) override;
    BMDFieldDominance STDMETHODCALLTYPE GetFieldDominance() override;
    // The colour space from the width: up to 720 Rec.601, up to 2048 Rec.709, above Rec.2020.
    BMDDisplayModeFlags STDMETHODCALLTYPE GetFlags() override;
    uint32_t GetVideoStandard() const { return m_nStandard; }

private:
    BMDDisplayMode m_nMode;
    uint32_t m_nStandard;
};

class CZROutputModeIterator : public IDeckLinkDisplayModeIterator, public CComObject_t {
public:
    explicit CZROutputModeIterator(CZRDeviceBasePort* port);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // Standards without a display mode are passed over; E_FAIL at the end.
    HRESULT STDMETHODCALLTYPE Next(IDeckLinkDisplayMode** mode) override;

private:
    ~CZROutputModeIterator() override;

    uint32_t* m_pStandards;  // owned; NULL when the card lists none
    uint32_t m_nCount;
    uint32_t m_nNext;
};
