/*
 * Keeps a timecode as four binary components, copied at construction, and derives the BCD and text
 * forms from them on each call.
 */
#include "decklink/engine/frame_timecode.h"

#include <cstring>
#include <cwchar>

CZRTimecode::CZRTimecode(const unsigned char components[4], BMDTimecodeFlags flags, BMDTimecodeUserBits user_bits)
    : m_nFlags(flags), m_nUserBits(user_bits) {
    memcpy(m_components, components, sizeof m_components);
}

HRESULT STDMETHODCALLTYPE CZRTimecode::QueryInterface(REFIID riid, void** ppv) {
    static const IID* const kIds[] = {&IID_IDeckLinkTimecode};
    return QueryFromIds(riid, ppv, this, kIds);
}

BMDTimecodeBCD STDMETHODCALLTYPE CZRTimecode::GetBCD() {
    BMDTimecodeBCD bcd = 0;
    // Earlier components move up a byte each round, and the tens are cut to one digit so they
    // cannot spill into the next byte: 10:23:45:12 gives 0x10234512, and a component of 123 gives
    // 0x23.
    for (unsigned char component : m_components) bcd = bcd << 8 | unsigned(component / 10 % 10) << 4 | component % 10;
    return bcd;
}

HRESULT STDMETHODCALLTYPE CZRTimecode::GetComponents(unsigned char* hours, unsigned char* minutes,
                                                     unsigned char* seconds, unsigned char* frames) {
    unsigned char* const out[4] = {hours, minutes, seconds, frames};
    // A NULL pointer skips that component, so a caller may ask for just some of them.
    for (int i = 0; i < 4; ++i)
        if (out[i]) *out[i] = m_components[i];
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRTimecode::GetString(BSTR* timecode) {
    if (!timecode) return E_POINTER;
    // Room for the longest text: four components of three digits (up to 255), three separators and
    // the terminator make 16.
    wchar_t text[16];
    swprintf(text, sizeof text / sizeof text[0], L"%02u:%02u:%02u%lc%02u", m_components[0], m_components[1],
             m_components[2], (m_nFlags & bmdTimecodeIsDropFrame) ? L';' : L':', m_components[3]);
    *timecode = SysAllocString(text);
    return *timecode ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE CZRTimecode::GetTimecodeUserBits(BMDTimecodeUserBits* user_bits) {
    if (!user_bits) return E_POINTER;
    *user_bits = m_nUserBits;
    return S_OK;
}
