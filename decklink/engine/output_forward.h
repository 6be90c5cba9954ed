// COutputForward_t: the part of an adapter for an older output interface that passes calls on
// to an output engine of its own. It implements the methods whose signatures the older
// interfaces share with IDeckLinkOutput, from GetDisplayModeIterator on; the adapter adds what
// its interfaces declare differently.
#pragma once

#include <new>

#include "DeckLinkAPI.h"
#include "decklink/module/com_object.h"
#include "decklink/engine/port_send.h"

class IOutputPort;

// Adapter is the class derived from this one; First and Others are the interfaces it serves,
// and First is handed out for all of them.
template <class Adapter, class First, class... Others>
class COutputForward_t : public First, public Others..., public CComObject_t {
public:
    // IUnknown and the served interfaces give this object; any other identifier is the
    // engine's answer (IDeckLinkOutput gives the engine itself).
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        static const IID* const kIds[] = {&__uuidof(First), &__uuidof(Others)...};
        HRESULT hr = QueryFromIds(riid, ppv, static_cast<First*>(this), kIds);
        return hr == E_NOINTERFACE ? m_pEngine->QueryInterface(riid, ppv) : hr;
    }
    ZR_COM_REFCOUNT

    HRESULT STDMETHODCALLTYPE GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override {
        return m_pEngine->GetDisplayModeIterator(iterator);
    }
    HRESULT STDMETHODCALLTYPE SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) override {
        return m_pEngine->SetScreenPreviewCallback(callback);
    }
    HRESULT STDMETHODCALLTYPE EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) override {
        return m_pEngine->EnableVideoOutput(mode, flags);
    }
    HRESULT STDMETHODCALLTYPE DisableVideoOutput() override { return m_pEngine->DisableVideoOutput(); }
    HRESULT STDMETHODCALLTYPE SetVideoOutputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator) override {
        return m_pEngine->SetVideoOutputFrameMemoryAllocator(allocator);
    }
    HRESULT STDMETHODCALLTYPE CreateVideoFrame(int width, int height, int row_bytes, BMDPixelFormat format,
                                               BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) override {
        return m_pEngine->CreateVideoFrame(width, height, row_bytes, format, flags, frame);
    }
    HRESULT STDMETHODCALLTYPE CreateAncillaryData(BMDPixelFormat format,
                                                  IDeckLinkVideoFrameAncillary** ancillary) override {
        return m_pEngine->CreateAncillaryData(format, ancillary);
    }
    HRESULT STDMETHODCALLTYPE DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) override {
        return m_pEngine->DisplayVideoFrameSync(frame);
    }
    HRESULT STDMETHODCALLTYPE ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue display_time,
                                                 BMDTimeValue duration, BMDTimeScale scale) override {
        return m_pEngine->ScheduleVideoFrame(frame, display_time, duration, scale);
    }
    HRESULT STDMETHODCALLTYPE SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override {
        return m_pEngine->SetScheduledFrameCompletionCallback(callback);
    }
    HRESULT STDMETHODCALLTYPE GetBufferedVideoFrameCount(unsigned int* count) override {
        return m_pEngine->GetBufferedVideoFrameCount(count);
    }
    HRESULT STDMETHODCALLTYPE EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type,
                                                unsigned int channels, BMDAudioOutputStreamType stream) override {
        return m_pEngine->EnableAudioOutput(rate, type, channels, stream);
    }
    HRESULT STDMETHODCALLTYPE DisableAudioOutput() override { return m_pEngine->DisableAudioOutput(); }
    HRESULT STDMETHODCALLTYPE WriteAudioSamplesSync(void* buffer, unsigned int count, unsigned int* written) override {
        return m_pEngine->WriteAudioSamplesSync(buffer, count, written);
    }
    HRESULT STDMETHODCALLTYPE BeginAudioPreroll() override { return m_pEngine->BeginAudioPreroll(); }
    HRESULT STDMETHODCALLTYPE EndAudioPreroll() override { return m_pEngine->EndAudioPreroll(); }
    HRESULT STDMETHODCALLTYPE ScheduleAudioSamples(void* buffer, unsigned int count, BMDTimeValue stream_time,
                                                   BMDTimeScale scale, unsigned int* written) override {
        return m_pEngine->ScheduleAudioSamples(buffer, count, stream_time, scale, written);
    }
    HRESULT STDMETHODCALLTYPE GetBufferedAudioSampleFrameCount(unsigned int* count) override {
        return m_pEngine->GetBufferedAudioSampleFrameCount(count);
    }
    HRESULT STDMETHODCALLTYPE FlushBufferedAudioSamples() override { return m_pEngine->FlushBufferedAudioSamples(); }
    HRESULT STDMETHODCALLTYPE SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override {
        return m_pEngine->SetAudioCallback(callback);
    }
    HRESULT STDMETHODCALLTYPE StartScheduledPlayback(BMDTimeValue start, BMDTimeScale scale, double speed) override {
        return m_pEngine->StartScheduledPlayback(start, scale, speed);
    }
    HRESULT STDMETHODCALLTYPE StopScheduledPlayback(BMDTimeValue stop_at, BMDTimeValue* actual_stop,
                                                    BMDTimeScale scale) override {
        return m_pEngine->StopScheduledPlayback(stop_at, actual_stop, scale);
    }
    HRESULT STDMETHODCALLTYPE IsScheduledPlaybackRunning(BOOL* active) override {
        return m_pEngine->IsScheduledPlaybackRunning(active);
    }
    HRESULT STDMETHODCALLTYPE GetScheduledStreamTime(BMDTimeScale scale, BMDTimeValue* stream_time,
                                                     double* speed) override {
        return m_pEngine->GetScheduledStreamTime(scale, stream_time, speed);
    }
    HRESULT STDMETHODCALLTYPE GetReferenceStatus(BMDReferenceStatus* status) override {
        return m_pEngine->GetReferenceStatus(status);
    }
    HRESULT STDMETHODCALLTYPE GetHardwareReferenceClock(BMDTimeScale scale, BMDTimeValue* hardware_time,
                                                        BMDTimeValue* time_in_frame,
                                                        BMDTimeValue* ticks_per_frame) override {
        return m_pEngine->GetHardwareReferenceClock(scale, hardware_time, time_in_frame, ticks_per_frame);
    }
    // Declared by IDeckLinkOutput_v10_11 and _v11_4; IDeckLinkOutput_v9_9 ends before it.
    HRESULT STDMETHODCALLTYPE GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame* frame, BMDTimeScale scale,
                                                                   BMDTimeValue* timestamp) override {
        return m_pEngine->GetFrameCompletionReferenceTimestamp(frame, scale, timestamp);
    }

    // A new adapter with a new engine for port, through its first interface, in *ppv;
    // E_OUTOFMEMORY (and NULL) when either cannot be had.
    static HRESULT HandOut(void** ppv, IOutputPort* port) {
        Adapter* adapter = new (std::nothrow) Adapter(port);
        if (adapter && (!adapter->m_pEngine || FAILED(adapter->m_pEngine->Init()))) {
            adapter->Release();
            adapter = nullptr;
        }
        *ppv = static_cast<First*>(adapter);
        return adapter ? S_OK : E_OUTOFMEMORY;
    }

protected:
    // The engine's one reference at its creation is the adapter's.
    explicit COutputForward_t(IOutputPort* port) : m_pEngine(new (std::nothrow) CZRDevicePortSend(port)) {}
    ~COutputForward_t() override {
        if (m_pEngine) m_pEngine->Release();
    }

    CZRDevicePortSend* m_pEngine;  // owned; NULL only when it could not be made
};
