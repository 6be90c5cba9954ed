// CZRDevicePortSend: the output engine of a send port, the server's IDeckLinkOutput. It checks
// each call's arguments, converts the host's times into ms and its results into HRESULTs, and
// drives the parts that do the work:
//   the playout core       the state, the scheduled frames and audio and their times, and the
//                          callbacks that fall due (playout_core.h)
//   the callback pump      the thread that calls the host's completion and audio callbacks
//                          (callback_pump.h)
//   the preview pump       the thread of the screen preview callback (preview_pump.h)
//   the senders            scheduled playout and synchronous display (scheduled_sender.h,
//                          sync_sender.h), each a thread while it sends
//   the card sink          the card side of the sends, made by the port (card_sink.h)
//   the frame pool         the frames CreateVideoFrame makes, kept for reuse (frame_pool.h)
// A host's frame stays the host's until its completion is reported: the engine holds it by
// reference and reads its picture when the frame is sent.
//
// The control lock serialises the calls that change the state (enabling, starting, stopping,
// synchronous display); a stop holds it while it waits for the sender, which never takes it.
// The scheduling calls and the queries take none. No engine lock is held while the host is
// called, and no thread waits for itself.
//
// Lifetime: the host's references are counted apart from the engine's own. The host's last
// release stops everything and gives back every object of the host's it held; the engine is
// freed once its last thread has returned, so a host may release it, or stop playback, from
// inside a callback. Only the last release waits for a preview under way, and only so long: one
// that waits for the releasing thread ends after it, and its thread lets go of the engine then,
// calling nothing of the host's but to let go of the callback it was in.
#pragma once

#include <windows.h>

#include <atomic>

#include "DeckLinkAPI.h"
#include "cardapi/picturo.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/engine/callback_pump.h"
#include "decklink/engine/card_sink.h"
#include "decklink/engine/engine_lock.h"
#include "decklink/engine/held_callbacks.h"
#include "decklink/engine/output_port.h"
#include "decklink/engine/playout_core.h"
#include "decklink/engine/preview_pump.h"
#include "decklink/engine/scheduled_sender.h"
#include "decklink/engine/sync_sender.h"
#include "decklink/module/com_object.h"
#include "service/videostandard.h"

class CFramePool_t;

class CZRDevicePortSend : public IDeckLinkOutput, public CComObject_t {
public:
    explicit CZRDevicePortSend(IOutputPort* port);
    ~CZRDevicePortSend() override;
    // What the making can fail at: the engine's locks, events and parts and the image
    // library's converter. E_OUTOFMEMORY when one is missing; the engine is then only released.
    HRESULT Init();
    // A new engine of port, set up, with one reference for the caller.
    static HRESULT HandOut(void** ppv, IOutputPort* port);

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

    // A new display-mode object of mode for the older outputs, or NULL.
    IDeckLinkDisplayMode* NewDisplayMode(BMDDisplayMode mode) { return m_pPort->NewDisplayMode(mode); }
    // For the tests' checks: the items of the playout core in each state, and the pictures of
    // the engine's own made for frames converted as they were sent.
    void CountItemStates(int counts[ITEM_STATE_COUNT]) { m_core.CountStates(counts); }
    int PicturesMade() { return m_core.Pictures().Count(); }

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

    // What the destructor would do before anything is freed: stops every thread.
    void Shutdown();
    // The layout of the output while video is off.
    void SetDefaultLayout();
    bool VideoOn() const { return m_nDisplayMode.load() != bmdModeUnknown; }
    bool OutputEnabled() const { return VideoOn() || m_bAudioOn.load(); }
    // The card opened, with the port's sink for the sends and the callback threads running;
    // false when one of them cannot be had. Control lock held.
    bool PrepareOutput();
    // Sending in the engine's mode, scheduled playback from stream time start_ms; control lock
    // held by the callers of both.
    bool StartOutput(int64_t start_ms);
    void StopOutput();
    bool StartScheduled(int64_t start_ms);
    CScheduledSender_t::SEND_KIND SendKind() const;
    // The audio of a host buffer into a free buffer of the audio queue; NULL (*hr says why)
    // when none is free or the samples could not be copied.
    AUDIO_BUFFER* FillAudioBuffer(void* samples, unsigned int count, HRESULT* hr);
    // Queues a host buffer of audio whole, or nothing when the queue is full (written 0).
    HRESULT WriteAudio(bool checked, void* buffer, unsigned int count, BMDTimeValue stream_time, BMDTimeScale scale,
                       unsigned int* written);

    CKeeper_t m_keeper;
    bool m_bReady = false;  // Init succeeded
    volatile LONG m_nHostRef;
    IOutputPort* const m_pPort;
    CEngineLock_t m_control;  // the engine lock: enabling, start and stop, synchronous display
    ICardSink* m_pSink = nullptr;
    HANDLE m_hRequest = nullptr;  // the card wants the next block
    bool m_bSendBusy = false;     // the port counts this engine as sending
    IPicturo2* m_pPicturo = nullptr;
    std::atomic<BMDDisplayMode> m_nDisplayMode{bmdModeUnknown};  // unknown: video output is off
    std::atomic<bool> m_bAudioOn{false};
    CHeldCallbacks_t m_held;
    CPlayoutCore_t m_core;
    CPreviewPump_t m_preview;
    CCallbackPump_t m_pump;
    CScheduledSender_t m_scheduled;
    CSyncSender_t m_sync;
    CFramePool_t* m_pFramePool = nullptr;
};
