// CZRTimecode: the timecode a frame's SetTimecodeFromComponents gave it, as GetTimecode answers
// it: the four components, their flags and the frame's user bits.
#pragma once

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"

class CZRTimecode : public IDeckLinkTimecode, public CComObject_t {
public:
    CZRTimecode(const unsigned char components[4], BMDTimecodeFlags flags, BMDTimecodeUserBits user_bits);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    // Two BCD digits for each component, hours in the top byte.
    BMDTimecodeBCD STDMETHODCALLTYPE GetBCD() override;
    HRESULT STDMETHODCALLTYPE GetComponents(unsigned char* hours, unsigned char* minutes, unsigned char* seconds,
                                            unsigned char* frames) override;
    // "hh:mm:ss:ff", with ';' before the frames of a drop-frame timecode.
    HRESULT STDMETHODCALLTYPE GetString(BSTR* timecode) override;
    BMDTimecodeFlags STDMETHODCALLTYPE GetFlags() override { return m_nFlags; }
    HRESULT STDMETHODCALLTYPE GetTimecodeUserBits(BMDTimecodeUserBits* user_bits) override;

private:
    unsigned char m_components[4];
    const BMDTimecodeFlags m_nFlags;
    const BMDTimecodeUserBits m_nUserBits;
};
