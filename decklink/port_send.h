// CZRDevicePortSend: the output engine of a send port (IDeckLinkOutput). It answers the
// display-mode queries, enables video output, makes frames and ancillary data, keeps the frames
// hosts released for reuse and queues scheduled frames, copied or converted at once, in a pool
// of 50 items. Synchronous display, playback and audio answer E_NOTIMPL until the sending side
// is built.
#pragma once

#include <vector>

#include "DeckLinkAPI.h"
#include "cardapi/picturo.h"
#include "common/fifolist.h"
#include "decklink/com_object.h"
#include "service/videostandard.h"

class CZRDeviceBasePort;
class CZRMutableVideoFrame;
class CZROutputMode;

// Times of the scheduled video or the written audio since the last reset, in ms. Items without
// a time of their own follow the anchor (the end of the last timed item) by the running count
// of untimed items, so a rate whose frame lasts a fraction of a millisecond does not drift.
struct TIME_TRACKER {
    int32_t bStarted;
    int64_t llFirstMs;
    int64_t llNextMs;
    int64_t llLastMs;
    int64_t llAnchorMs;
    int64_t llUntimed;
};

// An item of the video pool: the host's frame while it is queued (one reference held) and
// the engine's own copy of its picture with its display times.
struct DECKLINK_SCHEDULEVIDEO {
    IDeckLinkVideoFrame* pClientFrame;
    CZRMutableVideoFrame* pFrame;

    static DECKLINK_SCHEDULEVIDEO* NewItem();
    static void DeleteItem(DECKLINK_SCHEDULEVIDEO* item);
    // Drops the host frame's reference.
    void ReleaseClientFrame();
};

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

    HRESULT STDMETHODCALLTYPE SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) override;
    HRESULT STDMETHODCALLTYPE EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) override;
    HRESULT STDMETHODCALLTYPE DisableVideoOutput() override;
    HRESULT STDMETHODCALLTYPE SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override;
    HRESULT STDMETHODCALLTYPE CreateVideoFrame(int width, int height, int row_bytes, BMDPixelFormat format,
                                               BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) override;
    HRESULT STDMETHODCALLTYPE CreateAncillaryData(BMDPixelFormat format,
                                                  IDeckLinkVideoFrameAncillary** ancillary) override;
    HRESULT STDMETHODCALLTYPE DisplayVideoFrameSync(IDeckLinkVideoFrame*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                 BMDTimeValue duration, BMDTimeScale scale) override;
    HRESULT STDMETHODCALLTYPE SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetBufferedVideoFrameCount(unsigned int* count) override;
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
    HRESULT STDMETHODCALLTYPE SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override;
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
    // Keeps given (NULL allowed) in place of held, under the engine lock.
    template <class T>
    HRESULT SetHeld(T*& held, T* given);
    // Every queued item back to the free list, its host frame released.
    void ReturnQueuedItems();

    CZRDeviceBasePort* m_pPort;
    CRITICAL_SECTION m_cs;  // engine lock: state, mode, enabling; guards the held callbacks
    volatile LONG m_nState;  // 0 idle, 1 failed, 2 stopping, 3 running
    volatile LONG m_nMode;   // 0 none, 1 synchronous, 2 scheduled
    IPicturo2* m_pPicturo;
    CZROutputMode* m_pOutputMode;  // NULL: video output is off
    FRAME_LAYOUT m_layout;         // of the output, always 8 bits
    BMDPixelFormat m_nPixelFormat;  // of the engine's own frames
    TIME_TRACKER m_videoClock;
    CFifoList<DECKLINK_SCHEDULEVIDEO> m_videoPool;  // data list: the queued frames, oldest first
    IDeckLinkVideoOutputCallback* m_pVideoCallback;
    IDeckLinkAudioOutputCallback* m_pAudioCallback;
    IDeckLinkScreenPreviewCallback* m_pPreviewCallback;
    IDeckLinkMemoryAllocator* m_pAllocator;
    CRITICAL_SECTION m_csFramePool;
    std::vector<CZRMutableVideoFrame*> m_listFramePool;
};
