#include "decklink/port_send.h"

#include "decklink/device_port.h"
#include "decklink/display_modes.h"
#include "decklink/dlk_log.h"
#include "decklink/output_mode.h"

namespace {

// The four characters of a code in reading order, or as they lie in memory.
struct FOURCC_TEXT {
    char text[5];
};

FOURCC_TEXT ReadingOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0}};
    return out;
}

FOURCC_TEXT MemoryOrder(uint32_t code) {
    FOURCC_TEXT out = {{char(code), char(code >> 8), char(code >> 16), char(code >> 24), 0}};
    return out;
}

}  // namespace

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::QueryInterface(REFIID riid, void** ppv) {
    if (ppv && (IsEqualIID(riid, IID_IDeckLink) || IsEqualIID(riid, IID_IDeckLinkProfileAttributes) ||
                IsEqualIID(riid, IID_IDeckLinkAttributes_v10_11)))
        return m_pPort->QueryInterface(riid, ppv);
    static const IID* const kIds[] = {&IID_IDeckLinkOutput};
    return QueryFromIds(riid, ppv, this, kIds);
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::DoesSupportVideoMode(BMDVideoConnection connection,
                                                                  BMDDisplayMode requested_mode,
                                                                  BMDPixelFormat requested_format,
                                                                  BMDVideoOutputConversionMode conversion,
                                                                  BMDSupportedVideoModeFlags, BMDDisplayMode* actual_mode,
                                                                  BOOL* supported) {
    if (connection != bmdVideoConnectionUnspecified && connection != bmdVideoConnectionSDI) return E_INVALIDARG;
    BMDDisplayMode actual = bmdModeHD1080p25;
    if (requested_mode == bmdModeNTSC) {
        actual = bmdModeNTSC;
    } else if (requested_mode != bmdModeUnknown) {
        if (!DisplayModeToSendStandard(requested_mode, m_pPort->CardInfo())) {
            const char* name = DisplayModeName(requested_mode);
            DlkLogA(DLK_LOG_ERROR, "%s[%s] requestedMode isn't supported \n", ReadingOrder(requested_mode).text,
                    name ? name : "bmdModeUnknown");
            return E_INVALIDARG;
        }
        actual = requested_mode;
    }
    if (requested_format != bmdFormatUnspecified && requested_format != bmdFormat8BitYUV) {
        const char* name = PixelFormatName(requested_format);
        DlkLogA(DLK_LOG_ERROR, "%s, %s[%s] requestedPixelFormat isn't supported \n", ReadingOrder(requested_mode).text,
                MemoryOrder(requested_format).text, name ? name : "Unknown PixelFormat");
        return E_INVALIDARG;
    }
    if (conversion != BMDVideoOutputConversionMode(0) && conversion != bmdNoVideoOutputConversion)
        return E_INVALIDARG;
    if (actual_mode) *actual_mode = actual;
    if (supported) *supported = TRUE;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) {
    if (!result) return E_POINTER;
    CZROutputMode* found = CreateOutputModeByDisplayMode(mode);
    *result = found;
    return found ? S_OK : E_FAIL;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
    if (!iterator) return E_POINTER;
    return HandOut<CZROutputModeIterator, IDeckLinkDisplayModeIterator>(reinterpret_cast<void**>(iterator), m_pPort);
}
