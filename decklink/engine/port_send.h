// CZRDevicePortSend: the output engine of a send port (IDeckLinkOutput). It enables video and
// audio output, makes frames, copies or converts every scheduled frame at once into its video
// pool and queues host audio by sample frames (engine_capacity.h), and sends one frame with its
// audio per request of the card: the synchronous sender repeats the last displayed picture, the
// scheduled sender picks for every block the frame whose display time fits the block's stream
// time. Its threads report completed frames, hand sent frames to the preview callback and ask
// the host for audio.
//
// The engine is composed of parts that own their state and lock and never call one another
// (held callbacks, completion queue, sent list, synchronous picture pair, frame pool, time
// trackers, audio queue); the engine moves items between them. Lock order: the engine lock,
// then a part's lock or a pool's data-list lock, then a pool's free-list lock; no part's lock is
// held while another part is called, except that the scheduled sender holds the video pool's
// data list while it queues late frames for their completion.
//
// Lifetime: the host's references are counted apart from the engine's own. The host's last
// release stops everything; the engine is freed once its last thread has returned, so a host
// may release it, or stop playback, from inside a callback. No engine thread takes the engine
// lock, no callback is called with an engine lock held, and no thread waits for itself.
#pragma once

#include <windows.h>

#include <vector>

#include "DeckLinkAPI.h"
#include "cardapi/picturo.h"
#include "cardapi/zrapi_records.h"
#include "common/fifolist.h"
#include "common/module_thread.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/engine/completion_queue.h"
#include "decklink/engine/engine_lock.h"
#include "decklink/engine/engine_state.h"
#include "decklink/engine/frame_pool.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/picture_budget.h"
#include "decklink/engine/sent_list.h"
#include "decklink/engine/sync_pictures.h"
#include "decklink/engine/time_tracker.h"
#include "decklink/engine/wait_for_wake.h"
#include "decklink/module/com_object.h"
#include "service/videostandard.h"

class CZRDeviceBasePort;
class CZRMutableVideoFrame;
class CZROutputMode;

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

class CZRDevicePortSend : public IDeckLinkOutput, public CComObject_t {
public:
    explicit CZRDevicePortSend(CZRDeviceBasePort* port);
    ~CZRDevicePortSend() override;
    // What the making can fail at: the engine's locks, events and pools and the image
    // library's converter. E_OUTOFMEMORY when one is missing; the engine is then only released.
    HRESULT Init();
    // A new engine of port, set up, with one reference for the caller.
    static HRESULT HandOut(void** ppv, CZRDeviceBasePort* port);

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
    // True when call is allowed in the engine's mode, which becomes the one it leaves.
    bool EnterMode(ENGINE_CALL call);
    // Every queued item back to the free list, its host frame released.
    void ReturnQueuedItems();
    void ReturnSentItems();
    // An item back to the free list; a host frame it still holds is released.
    void ReturnItem(DECKLINK_SCHEDULEVIDEO* item);
    // The item's host frame onto the completion queue with result.
    void CompleteFrame(DECKLINK_SCHEDULEVIDEO* item, BMDOutputFrameCompletionResult result);
    bool OutputEnabled() const { return m_pOutputMode != nullptr || m_bAudioEnabled; }

    // Sending (engine lock held by the callers of StartOutput; StopOutput takes it itself and
    // never holds it while it waits for a thread).
    BOOL StartOutput();
    BOOL StartScheduledThreads();
    BOOL StopOutput();
    BOOL BeginSend();
    void StopSend();
    void StopPreroll();
    // Starts thread with routine; false, with a log line naming it, when it could not start.
    bool StartThread(CModuleThread_t& thread, CModuleThread_t::Routine routine, const char* name);
    static void ZRAPI_CALL NeedDataCB(uint32_t* event, void* ctx);
    static CZRDevicePortSend* EngineOf(IUnknown* owner);
    // The card's request for the next block: WAKE_EVENT, or WAKE_TIMEOUT after timeout_ms, or
    // WAKE_QUIT.
    WAKE WaitForRequest(HANDLE quit, DWORD timeout_ms, const char* thread);

    // The threads, each entered with the engine's keeper as its owner.
    static void SyncSendDataThread(IUnknown* owner, HANDLE quit);
    static void ScheduledSendDataThreadCB(IUnknown* owner, HANDLE quit);
    static void VideoFrameNotifyThread(IUnknown* owner, HANDLE quit);
    static void VideoFrameCompletionThread(IUnknown* owner, HANDLE quit);
    static void AudioFrameNotifyThread(IUnknown* owner, HANDLE quit);
    static void AudioPrerollThread(IUnknown* owner, HANDLE quit);
    void SyncSendLoop(HANDLE quit);
    void ScheduledSendLoop(SEND_KIND kind, HANDLE quit);
    void NotifyLoop(HANDLE quit);
    void CompletionLoop(HANDLE quit);
    void AudioNotifyLoop(HANDLE quit);
    void PrerollLoop(HANDLE quit);

    // Which loop the scheduled sender runs: audio master with video and audio, unless the host
    // needs the compatibility path.
    SEND_KIND SendKind() const;
    bool ReadyToStart(SEND_KIND kind);
    // The block's audio for block m_nPosition; its stream time in ms.
    int64_t FillBlockAudio(SEND_KIND kind, ZRAPI_SEND_DATA* block, int64_t* anchor_ms, int64_t* anchor_samples);
    DECKLINK_SCHEDULEVIDEO* FindVideoForAudioTime(int64_t t);
    // The item's own frame with room for a block of the layout, within the pool's picture
    // budget: E_OUTOFMEMORY when the budget or the heap has no room.
    HRESULT SizeItemFrame(DECKLINK_SCHEDULEVIDEO* item);
    // A fresh item with a copy of the last sent picture, or NULL.
    DECKLINK_SCHEDULEVIDEO* RepeatLastSent(DECKLINK_SCHEDULEVIDEO* last);
    void FinishSentBlock(DECKLINK_SCHEDULEVIDEO* item, int64_t t, bool with_audio);
    // The sent item handed to the preview callback, then back to the free list.
    void PreviewItem(DECKLINK_SCHEDULEVIDEO* item);

    CKeeper_t m_keeper;
    bool m_bReady = false;  // Init succeeded
    volatile LONG m_nHostRef;
    CZRDeviceBasePort* m_pPort;
    CEngineLock_t m_lock;  // engine lock: state, mode, enabling, start and stop
    ZRAPI_HANDLE m_hSend;
    volatile ENGINE_STATE m_nState;
    volatile ENGINE_MODE m_nMode;
    bool m_bSendBusy;  // the port counts this engine as sending
    IPicturo2* m_pPicturo;
    CZROutputMode* m_pOutputMode;   // NULL: video output is off
    FRAME_LAYOUT m_layout;          // of the output, always 8 bits
    BMDPixelFormat m_nPixelFormat;  // of the engine's own frames
    volatile LONG m_bAudioEnabled;
    AUDIO_SHAPE m_audioShape;
    volatile LONG64 m_nPosition;  // blocks sent since the start of sending
    double m_dFrameMs;
    int64_t m_llStartMs;
    int64_t m_llBaseMs;
    int64_t m_llStreamMs;        // stream time of the block being sent
    volatile LONG64 m_llSentMs;  // stream time of the last block sent
    CTimeTracker_t m_videoClock;  // in frames of the layout's rate, truncated
    CTimeTracker_t m_audioClock;  // in sample frames at 48 kHz, rounded

    ZRAPI_SEND_DATA m_syncData;          // synchronous mode's one block
    CSyncPicturePair_t m_syncPictures;   // its picture

    CFifoList<DECKLINK_SCHEDULEVIDEO> m_videoPool;   // data list: the queued frames, oldest first
    CPictureBudget_t m_pictureBudget;                // the pictures of the pool's items
    CSentList_t<DECKLINK_SCHEDULEVIDEO> m_sent;
    std::vector<DECKLINK_SCHEDULEVIDEO*> m_sentOlder;  // the completion thread's own
    CAudioQueue_t m_audioQueue;                      // the written audio, oldest first
    CCompletionQueue_t m_completions;
    CHeldCallbacks_t m_held;
    CFramePool_t m_framePool;

    HANDLE m_hSendRequest;
    HANDLE m_hAudioSent;
    CModuleThread_t m_thSyncSend;
    CModuleThread_t m_thScheduledSend;
    CModuleThread_t m_thNotify;
    CModuleThread_t m_thCompletion;
    CModuleThread_t m_thAudioNotify;
    CModuleThread_t m_thPreroll;  // asked to end by EndAudioPreroll, stopped by a stop of playback
};
