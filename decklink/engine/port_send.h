// CZRDevicePortSend: the output engine of a send port (IDeckLinkOutput). It enables video and
// audio output, makes frames, copies or converts every scheduled frame at once into its video
// pool and queues host audio by sample frames (engine_capacity.h), and sends one frame with its
// audio per request of the card: the synchronous sender repeats the last displayed picture, the
// scheduled sender picks for every block the frame whose display time fits the block's stream
// time. Its threads report completed frames, hand sent frames to the preview callback and ask
// the host for audio.
//
// Lifetime: the host's references are counted apart from the engine's own. The host's last
// release stops everything; the engine is freed once its last thread has returned, so a host
// may release it, or stop playback, from inside a callback. No engine thread takes the engine
// lock, no callback is called with an engine lock held, and no thread waits for itself.
#pragma once

#include <windows.h>

#include <deque>
#include <vector>

#include "DeckLinkAPI.h"
#include "cardapi/picturo.h"
#include "cardapi/zrapi_records.h"
#include "common/fifolist.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/module/com_object.h"
#include "common/module_thread.h"
#include "decklink/engine/picture_budget.h"
#include "service/videostandard.h"

class CZRDeviceBasePort;
class CZRMutableVideoFrame;
class CZROutputMode;

// Times of the scheduled video or the written audio since the last reset, in ms. Items without
// a time of their own follow the anchor (the end of the last timed video item, the start of
// the last timed audio buffer) by the running count of untimed frames or sample frames since
// it, so a rate whose frame lasts a fraction of a millisecond does not drift.
struct TIME_TRACKER {
    int32_t bStarted;
    int64_t llFirstMs;
    int64_t llNextMs;
    volatile LONG64 llLastMs;  // video: send time of the frame last handed to the preview step
    int64_t llAnchorMs;
    int64_t llUntimed;
};

// An item of the video pool: the host's frame while it is queued (one reference held) and
// the engine's own copy of its picture with its display times and send time.
struct DECKLINK_SCHEDULEVIDEO {
    IDeckLinkVideoFrame* pClientFrame;
    CZRMutableVideoFrame* pFrame;  // one reference held; a preview callback may hold more

    static DECKLINK_SCHEDULEVIDEO* NewItem();
    static void DeleteItem(DECKLINK_SCHEDULEVIDEO* item);
    // Drops the host frame's reference.
    void ReleaseClientFrame();
};

// A host frame waiting for ScheduledFrameCompleted, with its one reference.
struct COMPLETED_FRAME {
    IDeckLinkVideoFrame* pFrame;
    BMDOutputFrameCompletionResult nResult;
};

class CZRDevicePortSend : public IDeckLinkOutput, public CComObject_t {
public:
    explicit CZRDevicePortSend(CZRDeviceBasePort* port);
    ~CZRDevicePortSend() override;

    // IDeckLink and the attribute interfaces are answered by the port.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    // The host's references; the last release stops the engine.
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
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
    HRESULT STDMETHODCALLTYPE DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) override;
    HRESULT STDMETHODCALLTYPE ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                 BMDTimeValue duration, BMDTimeScale scale) override;
    HRESULT STDMETHODCALLTYPE SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override;
    HRESULT STDMETHODCALLTYPE GetBufferedVideoFrameCount(unsigned int* count) override;
    HRESULT STDMETHODCALLTYPE EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type, unsigned int channels,
                                                BMDAudioOutputStreamType stream_type) override;
    HRESULT STDMETHODCALLTYPE DisableAudioOutput() override;
    HRESULT STDMETHODCALLTYPE WriteAudioSamplesSync(void* buffer, unsigned int count, unsigned int* written) override;
    HRESULT STDMETHODCALLTYPE BeginAudioPreroll() override;
    HRESULT STDMETHODCALLTYPE EndAudioPreroll() override;
    HRESULT STDMETHODCALLTYPE ScheduleAudioSamples(void* buffer, unsigned int count, BMDTimeValue stream_time,
                                                   BMDTimeScale scale, unsigned int* written) override;
    HRESULT STDMETHODCALLTYPE GetBufferedAudioSampleFrameCount(unsigned int* count) override;
    HRESULT STDMETHODCALLTYPE FlushBufferedAudioSamples() override;
    HRESULT STDMETHODCALLTYPE SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override;
    HRESULT STDMETHODCALLTYPE StartScheduledPlayback(BMDTimeValue start_time, BMDTimeScale scale,
                                                     double speed) override;
    HRESULT STDMETHODCALLTYPE StopScheduledPlayback(BMDTimeValue stop_time, BMDTimeValue* actual_stop_time,
                                                    BMDTimeScale scale) override;
    HRESULT STDMETHODCALLTYPE IsScheduledPlaybackRunning(BOOL* active) override;
    HRESULT STDMETHODCALLTYPE GetScheduledStreamTime(BMDTimeScale scale, BMDTimeValue* stream_time,
                                                     double* speed) override;
    HRESULT STDMETHODCALLTYPE GetReferenceStatus(BMDReferenceStatus* status) override;
    HRESULT STDMETHODCALLTYPE GetHardwareReferenceClock(BMDTimeScale scale, BMDTimeValue* hardware_time,
                                                        BMDTimeValue* time_in_frame,
                                                        BMDTimeValue* ticks_per_frame) override;
    HRESULT STDMETHODCALLTYPE GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame* frame, BMDTimeScale scale,
                                                                   BMDTimeValue* timestamp) override;

    // Queues one host buffer of audio whole, or nothing when the pool is full (written 0).
    HRESULT WriteAudio(void* buffer, unsigned int count, BMDTimeValue stream_time, BMDTimeScale scale,
                       unsigned int* written);
    // A released frame made with this allocator (NULL matches NULL), with one reference, or NULL.
    CZRMutableVideoFrame* GetPooledFrame(IDeckLinkMemoryAllocator* allocator);
    // Keeps a frame whose host released it, for a later CreateVideoFrame.
    void ReturnPooledFrame(CZRMutableVideoFrame* frame);

private:
    // The engine's own reference count, held by the engine's threads while they run.
    class CKeeper_t : public IUnknown {
    public:
        explicit CKeeper_t(CZRDevicePortSend* engine) : m_pEngine(engine) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        CZRDevicePortSend* m_pEngine;
    };

    enum SEND_KIND { SEND_AUDIO_MASTER, SEND_ONLY_VIDEO, SEND_ONLY_AUDIO };

    // What the destructor would do before anything is freed: stops every thread and lets go
    // of what the host gave.
    void Shutdown();
    // Keeps given (NULL allowed) in place of held, under the callback lock; the old one is
    // released after it.
    template <class T>
    HRESULT SetHeld(T*& held, T* given);
    // The held object with one reference for the caller, or NULL.
    template <class T>
    T* TakeHeld(T* const& held);
    // Every queued item back to the free list, its host frame released.
    void ReturnQueuedItems();
    void ReturnSentItems();
    void ReleaseCompletedFrames();
    // An item back to the free list; a host frame it still holds is released.
    void ReturnItem(DECKLINK_SCHEDULEVIDEO* item);
    // The item's host frame onto the completed list with result.
    void CompleteFrame(DECKLINK_SCHEDULEVIDEO* item, BMDOutputFrameCompletionResult result);
    bool OutputEnabled() const { return m_pOutputMode != nullptr || m_bAudioEnabled; }
    void ResetAudioQueue();

    // Sending (engine lock held by the callers of StartOutput; StopOutput takes it itself and
    // never holds it while it waits for a thread).
    BOOL StartOutput();
    BOOL StopOutput();
    BOOL BeginSend();
    void StopPreroll();
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx);
    static CZRDevicePortSend* EngineOf(IUnknown* owner);
    // False once quit is set; true when the card asked for a block or timeout_ms passed.
    bool WaitForRequest(HANDLE quit, DWORD timeout_ms, bool* requested);
    static void SyncSendDataThread(IUnknown* owner, HANDLE quit);
    static void ScheduledSendDataThreadCB(IUnknown* owner, HANDLE quit);
    void ScheduledSendLoop(SEND_KIND kind, HANDLE quit);
    bool ReadyToStart(SEND_KIND kind);
    // The block's audio for block m_nPosition; its stream time in ms.
    int64_t FillBlockAudio(SEND_KIND kind, ZRAPI_SEND_DATA* block, int64_t* anchor_ms, int64_t* anchor_samples);
    DECKLINK_SCHEDULEVIDEO* TakeOldestVideo();
    DECKLINK_SCHEDULEVIDEO* FindVideoForAudioTime(int64_t t);
    // The item's own frame with room for a block of the layout, within the pool's picture
    // budget: E_OUTOFMEMORY when the budget or the heap has no room.
    HRESULT SizeItemFrame(DECKLINK_SCHEDULEVIDEO* item);
    // A fresh item with a copy of the last sent picture, or NULL.
    DECKLINK_SCHEDULEVIDEO* RepeatLastSent(DECKLINK_SCHEDULEVIDEO* last);
    void FinishSentBlock(DECKLINK_SCHEDULEVIDEO* item, int64_t t, bool with_audio);

    // Host-facing threads.
    static void VideoFrameNotifyThread(IUnknown* owner, HANDLE quit);
    static void VideoFrameCompletionThread(IUnknown* owner, HANDLE quit);
    static void AudioFrameNotifyThread(IUnknown* owner, HANDLE quit);
    static void AudioPrerollThread(IUnknown* owner, HANDLE quit);
    // The trimmed sent list's item for the preview, or NULL.
    DECKLINK_SCHEDULEVIDEO* TakePreviewItem();
    void PreviewItem(DECKLINK_SCHEDULEVIDEO* item);

    CKeeper_t m_keeper;
    volatile LONG m_nHostRef;
    CZRDeviceBasePort* m_pPort;
    CRITICAL_SECTION m_cs;  // engine lock: state, mode, enabling, start and stop
    ZRAPI_HANDLE m_hSend;
    volatile LONG m_nState;  // 0 idle, 1 failed, 2 stopping, 3 running
    volatile LONG m_nMode;   // 0 none, 1 synchronous, 2 scheduled
    bool m_bSendBusy;        // the port counts this engine as sending
    IPicturo2* m_pPicturo;
    CZROutputMode* m_pOutputMode;  // NULL: video output is off
    FRAME_LAYOUT m_layout;         // of the output, always 8 bits
    BMDPixelFormat m_nPixelFormat;  // of the engine's own frames
    volatile LONG m_bAudioEnabled;
    AUDIO_SHAPE m_audioShape;
    volatile LONG64 m_nPosition;  // blocks sent since the start of sending
    double m_dFrameMs;
    int64_t m_llStartMs;
    int64_t m_llBaseMs;
    int64_t m_llStreamMs;          // stream time of the block being sent
    volatile LONG64 m_llSentMs;    // stream time of the last block sent
    TIME_TRACKER m_videoClock;
    TIME_TRACKER m_audioClock;

    // Synchronous mode: one block whose picture is one of two buffers. DisplayVideoFrameSync
    // copies into the back one and swaps under m_csSync, which the sender holds while it
    // hands the front one to the card.
    ZRAPI_SEND_DATA m_syncData;
    uint8_t* m_pSyncPicture[2];
    int32_t m_nSyncFront;
    CRITICAL_SECTION m_csSync;

    CFifoList<DECKLINK_SCHEDULEVIDEO> m_videoPool;  // data list: the queued frames, oldest first
    CPictureBudget_t m_pictureBudget;                // the pictures of the pool's items
    CRITICAL_SECTION m_csSent;
    std::deque<DECKLINK_SCHEDULEVIDEO*> m_listSent;  // newest at the back
    CAudioQueue_t m_audioQueue;                      // the written audio, oldest first
    CRITICAL_SECTION m_csCompleted;
    std::deque<COMPLETED_FRAME> m_listCompleted;

    CRITICAL_SECTION m_csCallbacks;  // guards the four held pointers below
    IDeckLinkVideoOutputCallback* m_pVideoCallback;
    IDeckLinkAudioOutputCallback* m_pAudioCallback;
    IDeckLinkScreenPreviewCallback* m_pPreviewCallback;
    IDeckLinkMemoryAllocator* m_pAllocator;
    CRITICAL_SECTION m_csFramePool;
    std::vector<CZRMutableVideoFrame*> m_listFramePool;

    HANDLE m_hSendRequest;
    HANDLE m_hFrameCompleted;
    HANDLE m_hFrameSent;
    HANDLE m_hAudioSent;
    CModuleThread_t m_thSyncSend;
    CModuleThread_t m_thScheduledSend;
    CModuleThread_t m_thNotify;
    CModuleThread_t m_thCompletion;
    CModuleThread_t m_thAudioNotify;
    CModuleThread_t m_thPreroll;  // asked to end by EndAudioPreroll, stopped by a stop of playback
};
