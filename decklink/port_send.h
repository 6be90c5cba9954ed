// CZRDevicePortSend: the output engine of a send port (IDeckLinkOutput). It answers the
// display-mode queries, makes frames and ancillary data and keeps the frames hosts released
// for reuse; enabling, scheduling and audio answer E_NOTIMPL until the sending side is built.
#pragma once

#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/com_object.h"

class CZRDeviceBasePort;
class CZRMutableVideoFrame;

class CZRDevicePortSend : public IDeckLinkOutput, public CComObject_t {
public:
    explicit CZRDevicePortSend(CZRDeviceBasePort* port);
    ~CZRDevicePortSend() override;

    // IDeckLink and the attribute interfaces are answered by the port.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ZR_COM_REFCOUNT
    HRESULT STDMETHODCALLTYPE DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode requested_mode,
                                                   BMDPixelFormat requested_format,
                                                   BMDVideoOutputConversionMode conversion,
                                                   BMDSupportedVideoModeFlags flags, BMDDisplayMode* actual_mode,
                                                   BOOL* supported) override;
    HRESULT STDMETHODCALLTYPE GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) override;
    HRESULT STDMETHODCALLTYPE GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;

    HRESULT STDMETHODCALLTYPE SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableVideoOutput(BMDDisplayMode, BMDVideoOutputFlags) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DisableVideoOutput() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override;
    HRESULT STDMETHODCALLTYPE CreateVideoFrame(int width, int height, int row_bytes, BMDPixelFormat format,
                                               BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) override;
    HRESULT STDMETHODCALLTYPE CreateAncillaryData(BMDPixelFormat format,
                                                  IDeckLinkVideoFrameAncillary** ancillary) override;
    HRESULT STDMETHODCALLTYPE DisplayVideoFrameSync(IDeckLinkVideoFrame*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScheduleVideoFrame(IDeckLinkVideoFrame*, BMDTimeValue, BMDTimeValue,
                                                 BMDTimeScale) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBufferedVideoFrameCount(unsigned int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableAudioOutput(BMDAudioSampleRate, BMDAudioSampleType, unsigned int,
                                                BMDAudioOutputStreamType) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DisableAudioOutput() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE WriteAudioSamplesSync(void*, unsigned int, unsigned int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BeginAudioPreroll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EndAudioPreroll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScheduleAudioSamples(void*, unsigned int, BMDTimeValue, BMDTimeScale,
                                                   unsigned int*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetBufferedAudioSampleFrameCount(unsigned int*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FlushBufferedAudioSamples() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAudioCallback(IDeckLinkAudioOutputCallback*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE StopScheduledPlayback(BMDTimeValue, BMDTimeValue*, BMDTimeScale) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE IsScheduledPlaybackRunning(BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetReferenceStatus(BMDReferenceStatus*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*,
                                                        BMDTimeValue*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*, BMDTimeScale,
                                                                   BMDTimeValue*) override {
        return E_NOTIMPL;
    }

    // A released frame made with this allocator (NULL matches NULL), with one reference, or NULL.
    CZRMutableVideoFrame* GetPooledFrame(IDeckLinkMemoryAllocator* allocator);
    // Keeps a frame whose host released it, for a later CreateVideoFrame.
    void ReturnPooledFrame(CZRMutableVideoFrame* frame);

private:
    CZRDeviceBasePort* m_pPort;
    IDeckLinkMemoryAllocator* m_pAllocator;
    CRITICAL_SECTION m_csFramePool;
    std::vector<CZRMutableVideoFrame*> m_listFramePool;
};
