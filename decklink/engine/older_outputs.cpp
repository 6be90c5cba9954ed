/*
 * Translates the older forms of DoesSupportVideoMode into the engine's call. The oldest form has
 * no connection, conversion or supported flag, so it passes neutral values and builds its answer
 * from the result code and the actual mode; the later one adds only the missing conversion
 * argument.
 */
#include "decklink/engine/older_outputs.h"


HRESULT STDMETHODCALLTYPE CZRDevicePortSend_v10v9::DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format,
                                                                        BMDVideoOutputFlags flags,
                                                                        BMDDisplayModeSupport_v10_11* result,
                                                                        IDeckLinkDisplayMode** result_mode) {
    // The one flag looked at; the others do not reach the engine.
    if (flags & bmdVideoOutputDualStream3D) return E_FAIL;
    BMDDisplayMode actual = bmdModeUnknown;
    HRESULT hr = m_pEngine->DoesSupportVideoMode(bmdVideoConnectionUnspecified, mode, format,
                                                 BMDVideoOutputConversionMode(0), BMDSupportedVideoModeFlags(0),
                                                 &actual, nullptr);
    // On a refusal neither result nor result_mode is written.
    if (FAILED(hr)) return hr;
    if (result) *result = bmdDisplayModeSupported_v10_11;
    // Built from the mode the engine reports, which need not be the one asked for.
    if (result_mode) *result_mode = m_pEngine->NewDisplayMode(actual);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CZRDevicePortSend_v11_4::DoesSupportVideoMode(BMDVideoConnection connection,
                                                                        BMDDisplayMode mode, BMDPixelFormat format,
                                                                        BMDSupportedVideoModeFlags flags,
                                                                        BMDDisplayMode* actual_mode, BOOL* supported) {
    return m_pEngine->DoesSupportVideoMode(connection, mode, format, bmdNoVideoOutputConversion, flags, actual_mode,
                                           supported);
}
