/*
 * Answers the COM side of a frame whose pixels live in the object's own vector: the interface
 * query, the pixel pointer, and empty answers for timecode and ancillary data.
 */
#include "decklink/tests/test_video_frame.h"

namespace dlktest {

HRESULT STDMETHODCALLTYPE CTestVideoFrame_t::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDeckLinkVideoFrame)) return E_NOINTERFACE;
    // The caller gets its own reference; Release only lowers the count and deletes nothing.
    AddRef();
    *ppv = static_cast<IDeckLinkVideoFrame*>(this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestVideoFrame_t::GetBytes(void** buffer) {
    if (!buffer) return E_POINTER;
    *buffer = m_bytes.data();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CTestVideoFrame_t::GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode** timecode) {
    if (timecode) *timecode = nullptr;
    return S_FALSE;
}

HRESULT STDMETHODCALLTYPE CTestVideoFrame_t::GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) {
    if (ancillary) *ancillary = nullptr;
    return S_FALSE;
}

}  // namespace dlktest
