// CScheduledSender_t: the thread of scheduled playout. It waits until enough is queued, asking
// the host for audio meanwhile, sends the first block at once and then one block per request of
// the card: the audio of one frame period and the queued frame whose display interval covers
// the block's stream time (the last picture again when none does yet). Once the first block's
// picture is queued, its audio is waited for a few frame periods at most: playback that runs
// plays, with silence where no audio was given. With video and audio on, the queued audio sets
// the stream time while it comes in step; after silence the stream time goes on by the blocks
// sent and audio plays at its time (or, without times, from then on). With video alone (or on
// the compatibility path) the stream time follows the frame count; with audio alone a black
// picture goes with the audio. A frame goes to the card from the host's own bytes when it has
// the output's format, size and line length; any other is converted (or flipped) into one of
// the engine's own pictures as it is sent.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "cardapi/picturo.h"
#include "common/module_thread.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/engine/callback_pump.h"
#include "decklink/engine/card_sink.h"
#include "decklink/engine/playout_core.h"
#include "service/videostandard.h"

class CScheduledSender_t {
public:
    enum SEND_KIND { SEND_AUDIO_MASTER, SEND_ONLY_VIDEO, SEND_ONLY_AUDIO };

    // What one playback sends.
    struct PLAYBACK {
        SEND_KIND kind;
        FRAME_LAYOUT layout;
        AUDIO_SHAPE shape;
        int64_t start_ms;  // the stream time of the first block
        ICardSink* sink;
        HANDLE request;                    // set by the sink when the card wants a block
        const std::atomic<bool>* audio_on;  // audio output is enabled
        IPicturo2* picturo;                 // converts the frames that cannot go as they are
    };

    // life: what the thread keeps alive while it runs (the engine).
    CScheduledSender_t(CPlayoutCore_t& core, CCallbackPump_t& pump, IUnknown* life)
        : m_core(core), m_pump(pump), m_pLife(life) {}
    CScheduledSender_t(const CScheduledSender_t&) = delete;
    CScheduledSender_t& operator=(const CScheduledSender_t&) = delete;

    // Starts sending; false when the thread could not start.
    bool Start(const PLAYBACK& playback);
    // Ends sending and waits for the thread; a frame it held is completed as flushed.
    void Stop();
    bool IsRunning() const { return m_thread.IsRunning(); }
    // The stream time of the last block sent.
    int64_t SentMs() const { return m_llSentMs.load(); }

    ULONG AddRef() { return m_pLife->AddRef(); }
    ULONG Release() { return m_pLife->Release(); }

private:
    // The block being built, the black picture of audio-only playout and the repeat picture.
    struct BLOCK_STATE;

    // What the first block has of what it needs.
    enum START_STATE { START_WAITING, START_PICTURE_ONLY, START_READY };

    static void ScheduledSendDataThreadCB(CScheduledSender_t* sender, HANDLE quit);
    void Run(HANDLE quit);
    START_STATE StartState();
    // Until the first block may go: false when a stop came first.
    bool WaitForStart(HANDLE quit);
    // The block's audio for block number n; its stream time in ms, or -1 when it has none yet.
    int64_t FillAudio(BLOCK_STATE* state, uint64_t n);
    // The block's picture for stream time t: false when there is none to send.
    bool FillPicture(BLOCK_STATE* state, int64_t t, bool first);
    bool PictureOfItem(BLOCK_STATE* state, PLAYOUT_ITEM* item);

    CPlayoutCore_t& m_core;
    CCallbackPump_t& m_pump;
    IUnknown* const m_pLife;
    PLAYBACK m_playback = {};
    std::atomic<int64_t> m_llSentMs{0};
    CModuleThread_t m_thread;
};
