#include "decklink/device/output_mode.h"

#include <new>

#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "decklink/device/device_port.h"
#include "decklink/device/display_modes.h"
#include "service/videostandard.h"

HRESULT STDMETHODCALLTYPE CZROutputMode::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkDisplayMode};
    return QueryFromIds(riid, ppv, static_cast<IDeckLinkDisplayMode*>(this), kIds);
}

HRESULT STDMETHODCALLTYPE CZROutputMode::GetName(BSTR* name) {
    if (!name) return E_FAIL;
    *name = SysAllocString(GetVideoStandardName(int(m_nStandard)));
    return *name ? S_OK : E_OUTOFMEMORY;
}

long STDMETHODCALLTYPE CZROutputMode::GetWidth() { return GetVideoStandardWidth(int(m_nStandard)); }

long STDMETHODCALLTYPE CZROutputMode::GetHeight() { return GetVideoStandardHeight(int(m_nStandard)); }

HRESULT STDMETHODCALLTYPE CZROutputMode::GetFrameRate(BMDTimeValue* frame_duration, BMDTimeScale* time_scale) {
    LONGLONG den = GetVideoStandardRateDen(int(m_nStandard));
    LONGLONG num = GetVideoStandardRateNum(int(m_nStandard));
    if (den == 1) {
        den *= 1000;
        num *= 1000;
    }
    if (frame_duration) *frame_duration = den;
    if (time_scale) *time_scale = num;
    return S_OK;
}

BMDFieldDominance STDMETHODCALLTYPE CZROutputMode::GetFieldDominance() {
    return IsVideoStandardProgressive(int(m_nStandard)) ? bmdProgressiveFrame : bmdUpperFieldFirst;
}

BMDDisplayModeFlags STDMETHODCALLTYPE CZROutputMode::GetFlags() {
    long width = GetWidth();
    if (width > 2048) return bmdDisplayModeColorspaceRec2020;
    return width > 720 ? bmdDisplayModeColorspaceRec709 : bmdDisplayModeColorspaceRec601;
}

CZROutputModeIterator::CZROutputModeIterator(CZRDeviceBasePort* port)
    : m_pStandards(nullptr), m_nCount(0), m_nNext(0) {
    uint32_t count = 0;
    if (!ZRCrossApi_GetSendVSTDArray(port->CardInfo(), nullptr, 0, &count) || count == 0) return;
    m_pStandards = new (std::nothrow) uint32_t[count]();
    if (!m_pStandards) return;
    m_nCount = count;
    ZRCrossApi_GetSendVSTDArray(port->CardInfo(), m_pStandards, count, nullptr);
}

CZROutputModeIterator::~CZROutputModeIterator() { delete[] m_pStandards; }

HRESULT STDMETHODCALLTYPE CZROutputModeIterator::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkDisplayModeIterator};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZROutputModeIterator::Next(IDeckLinkDisplayMode** mode) {
    if (!mode) return E_FAIL;
    while (m_pStandards && m_nNext < m_nCount) {
        if (CZROutputMode* found = CreateOutputModeByVideoStandard(m_pStandards[m_nNext++])) {
            *mode = found;
            return S_OK;
        }
    }
    return E_FAIL;
}
