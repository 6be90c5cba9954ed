// The adapters that serve older versions of the output interface, each with an output engine
// of its own (CZRDevicePortSend) to which every call goes on:
//   CZRDevicePortSend_v10v9  IDeckLinkOutput_v10_11 and IDeckLinkOutput_v9_9, whose slots 0-29
//                            are the same methods; it has no GetDisplayMode
//   CZRDevicePortSend_v11_4  IDeckLinkOutput_v11_4, slot for slot as IDeckLinkOutput
// Only DoesSupportVideoMode is translated.
#pragma once

#include "decklink/engine/output_forward.h"

class CZRDevicePortSend_v10v9
    : public COutputForward_t<CZRDevicePortSend_v10v9, IDeckLinkOutput_v10_11, IDeckLinkOutput_v9_9> {
public:
    explicit CZRDevicePortSend_v10v9(IOutputPort* port) : COutputForward_t(port) {}

    // Dual-stream 3D gives E_FAIL; an engine refusal comes back as it is. Otherwise the result
    // is "supported" and the mode object is that of the engine's actual mode (NULL without
    // one); each is written only when its pointer is given.
    HRESULT STDMETHODCALLTYPE DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format,
                                                   BMDVideoOutputFlags flags, BMDDisplayModeSupport_v10_11* result,
                                                   IDeckLinkDisplayMode** result_mode) override;
};

class CZRDevicePortSend_v11_4 : public COutputForward_t<CZRDevicePortSend_v11_4, IDeckLinkOutput_v11_4> {
public:
    explicit CZRDevicePortSend_v11_4(IOutputPort* port) : COutputForward_t(port) {}

    // The engine's answer with no conversion.
    HRESULT STDMETHODCALLTYPE DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                                                   BMDPixelFormat format, BMDSupportedVideoModeFlags flags,
                                                   BMDDisplayMode* actual_mode, BOOL* supported) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) override {
        return m_pEngine->GetDisplayMode(mode, result);
    }
};
