// CSyncSender_t: the thread of synchronous output. At every request of the card it sends one
// block: the picture of the last DisplayVideoFrameSync (black until the first) and a frame
// period of the audio written, in the order written, or silence when audio is off or runs out.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "common/module_thread.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/engine/card_sink.h"
#include "decklink/engine/sync_pictures.h"
#include "service/videostandard.h"

class CSyncSender_t {
public:
    // life: what the thread keeps alive while it runs (the engine).
    CSyncSender_t(CAudioQueue_t& audio, IUnknown* life) : m_audio(audio), m_pLife(life) {}
    ~CSyncSender_t() { FreeAudioPlanes(&m_block); }
    CSyncSender_t(const CSyncSender_t&) = delete;
    CSyncSender_t& operator=(const CSyncSender_t&) = delete;

    // False when the lock of the pictures could not be made.
    bool Init() { return m_pictures.Init(); }
    // Both pictures black and the block's planes made for layout; false without memory.
    bool Prepare(const FRAME_LAYOUT& layout);
    // Starts answering the card's requests; false when the thread could not start.
    bool Start(const AUDIO_SHAPE& shape, ICardSink* sink, HANDLE request, const std::atomic<bool>* audio_on);
    // Ends sending, waits for the thread and lets the pictures and planes go.
    void Stop();
    // The picture shown from the card's next request on is written into Back() and swapped in.
    uint8_t* Back() const { return m_pictures.Back(); }
    void Swap() { m_pictures.Swap(); }

    ULONG AddRef() { return m_pLife->AddRef(); }
    ULONG Release() { return m_pLife->Release(); }

private:
    static void SyncSendDataThread(CSyncSender_t* sender, HANDLE quit);
    void Run(HANDLE quit);

    CAudioQueue_t& m_audio;
    IUnknown* const m_pLife;
    FRAME_LAYOUT m_layout = {};
    AUDIO_SHAPE m_shape = {};
    ICardSink* m_pSink = nullptr;
    HANDLE m_hRequest = nullptr;
    const std::atomic<bool>* m_pAudioOn = nullptr;
    ZRAPI_SEND_DATA m_block = {};
    CSyncPicturePair_t m_pictures;
    CModuleThread_t m_thread;
};
