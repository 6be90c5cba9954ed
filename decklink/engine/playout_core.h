// CPlayoutCore_t: the heart of an output engine. Under one lock it holds the engine's state and
// mode, the scheduled host frames in their items (playout_item.h), the times of scheduled video
// and audio, and the host callbacks that have fallen due, in the order they fell due. The host's
// threads queue frames and change the state; the scheduled sender picks the frame of each block
// and reports what it sent; the callback pump takes the due callbacks and frees their items.
//
// Lock order: the engine's control lock, then this lock, then a lock of the audio queue or of
// the picture pool; the senders take those two alone. No host code and no card call runs under this lock.
#pragma once

#include <windows.h>

#include <deque>
#include <vector>

#include "DeckLinkAPI.h"
#include "decklink/engine/audio_buffer.h"
#include "decklink/engine/engine_lock.h"
#include "decklink/engine/engine_state.h"
#include "decklink/engine/frame_choice.h"
#include "decklink/engine/picture_pool.h"
#include "decklink/engine/playout_item.h"
#include "decklink/engine/time_tracker.h"

class CPlayoutCore_t {
public:
    // What a block of scheduled playout carries.
    enum PICK_KIND { PICK_NONE, PICK_ITEM, PICK_REPEAT };
    struct BLOCK_PICK {
        PICK_KIND kind;
        // PICK_ITEM: the frame to send, now the sender's. PICK_REPEAT: the frame on the card,
        // now the sender's, whose picture is to be copied for the repeat and which then goes to
        // Repeated; NULL when the repeat picture already holds the last picture.
        PLAYOUT_ITEM* item;
    };

    // A host callback that has fallen due.
    enum EVENT_KIND { EVENT_COMPLETED, EVENT_STOPPED };
    struct CALLBACK_EVENT {
        EVENT_KIND kind;
        PLAYOUT_ITEM* item;  // EVENT_COMPLETED: completed, with its host frame and result
    };

    CPlayoutCore_t();
    ~CPlayoutCore_t();
    CPlayoutCore_t(const CPlayoutCore_t&) = delete;
    CPlayoutCore_t& operator=(const CPlayoutCore_t&) = delete;

    // items video items and audio for audio_frames sample frames in up to audio_items buffers;
    // wake is set whenever a callback falls due. False when the lock, an item or the picture
    // pool could not be made.
    bool Init(int items, uint32_t audio_frames, int audio_items, HANDLE wake);

    // The engine's state and mode. Changed by the engine's control calls, one at a time; read
    // by every call.
    ENGINE_STATE State() { return Read(m_nState); }
    ENGINE_MODE Mode() { return Read(m_nMode); }
    void SetState(ENGINE_STATE state) { Write(&m_nState, state); }
    // True when call is allowed in the mode, which becomes the one the call leaves.
    bool EnterMode(ENGINE_CALL call);
    // Whether check holds in the state and mode, read together.
    bool Holds(ENGINE_CHECK check);
    // Whether a scheduling call is allowed now: E_FAIL after a failed start or in synchronous
    // mode, S_FALSE while a stop is under way, else S_OK.
    HRESULT SchedulingAllowed();

    // The output's layout (always 8 bits) and audio shape, set by the enables, each read whole
    // by any call.
    void SetLayout(const FRAME_LAYOUT& layout) { Write(&m_layout, layout); }
    FRAME_LAYOUT Layout() { return Read(m_layout); }
    void SetAudioShape(const AUDIO_SHAPE& shape) { Write(&m_audioShape, shape); }
    AUDIO_SHAPE AudioShape() { return Read(m_audioShape); }
    // The frame rate that untimed frames follow.
    void SetFrameRate(int32_t num, int32_t den);
    // Queues a host frame (one reference taken) for [start, end) in ms when timed, else right
    // after the frame before; its number of queued frames goes to *queued. E_FAIL after a
    // failed start or in synchronous mode, E_OUTOFMEMORY when every item is in use. While a stop is under way
    // the frame is queued and flushed by the stop.
    HRESULT Queue(IDeckLinkVideoFrame* frame, bool timed, int64_t start_ms, int64_t end_ms, ITEM_SPAN* span,
                  int* queued);
    int Queued();

    // Queues a filled buffer of host audio at start_ms when timed, else after the audio before
    // (the first untimed audio after the first video frame's time); its span and the number of
    // queued buffers go to *span and *queued. With `checked`, as SchedulingAllowed says: E_FAIL, or S_FALSE
    // with nothing queued while a stop is under way. E_OUTOFMEMORY when the queue is full. The
    // buffer is the queue's once queued, else still the caller's.
    HRESULT QueueAudio(bool checked, bool timed, int64_t start_ms, AUDIO_BUFFER* buffer, ITEM_SPAN* span,
                       int* queued);
    CAudioQueue_t& Audio() { return m_audio; }
    // The untimed audio queued moved to begin at due_ms when the oldest queued buffer is
    // untimed, and the untimed audio written after it with it: what a host writes without times
    // plays from then on.
    void AlignUntimedAudio(int64_t due_ms);
    // Every queued buffer of audio dropped; the untimed audio written from then on follows the
    // stream time from_ms when given (not negative), else starts as after a reset.
    void FlushAudio(int64_t from_ms);

    // The send time of the frame last taken off the card.
    int64_t ShownMs();
    void ResetVideoClock();

    // The queued frames, and with_on_card the one on the card, completed: the queued as
    // flushed, the one on the card as it was sent.
    void Flush(bool with_on_card);
    // The end of a stop, once no sender runs: every frame flushed, the audio dropped, both
    // clocks reset, the stopped callback due when scheduled playback ran, and the engine idle in
    // no mode.
    void EndPlayback(bool stopped_callback);

    // The sender's side. first: the first block of a playback, which takes the oldest frame.
    BLOCK_PICK Pick(int64_t t, bool first);
    // The start of the oldest queued frame; false with none queued.
    bool OldestQueuedStart(int64_t* start_ms);
    // item went out in the block of stream time t: it is on the card; the one before it is
    // completed, its picture to be previewed.
    void Sent(PLAYOUT_ITEM* item, int64_t t);
    // The repeat picture holds the picture of item, which is completed.
    void Repeated(PLAYOUT_ITEM* item);
    // A frame of the sender's that did not go out, completed with result.
    void Unsent(PLAYOUT_ITEM* item, BMDOutputFrameCompletionResult result);
    // The pictures of frames converted as they are sent.
    CPicturePool_t& Pictures() { return m_pictures; }

    // The callback pump's side: the oldest due callback; then, for a completion, the item back
    // once its frame has been reported and released.
    bool TakeEvent(CALLBACK_EVENT* event);
    void Release(PLAYOUT_ITEM* item);
    // The picture of a completion taken that is to be previewed: its conversion, now the
    // caller's, or a copy of its host frame, which goes back to the host with its completion;
    // NULL without memory.
    CZRMutableVideoFrame* TakePreviewPicture(PLAYOUT_ITEM* item);

    // Items in each state, for the tests' checks.
    void CountStates(int counts[ITEM_STATE_COUNT]);

private:
    // A field read or written whole under the lock.
    template <class T>
    T Read(const T& field) {
        CEngineLocker_t locker(m_lock);
        return field;
    }
    template <class T>
    void Write(T* field, const T& value) {
        CEngineLocker_t locker(m_lock);
        *field = value;
    }
    // The one change of an item's state; false (nothing changed) when the table forbids it.
    bool Move(PLAYOUT_ITEM* item, ITEM_STATE to);
    // item completed with result; its picture kept only for a preview.
    void Complete(PLAYOUT_ITEM* item, BMDOutputFrameCompletionResult result, bool preview);
    void DropPreviewOf(PLAYOUT_ITEM* item);
    PLAYOUT_ITEM* TakeFront();
    void FlushLocked(bool with_on_card);
    // E_FAIL after a failed start or in synchronous mode, S_FALSE while a stop is under way.
    HRESULT SchedulingAllowedLocked() const;

    CEngineLock_t m_lock;
    HANDLE m_hWake = nullptr;
    ENGINE_STATE m_nState = STATE_IDLE;
    ENGINE_MODE m_nMode = MODE_NONE;
    FRAME_LAYOUT m_layout = {};
    AUDIO_SHAPE m_audioShape = {};
    std::vector<PLAYOUT_ITEM> m_items;
    std::vector<PLAYOUT_ITEM*> m_free;
    std::deque<PLAYOUT_ITEM*> m_queue;  // display order, oldest first
    std::vector<FRAME_SPAN> m_spans;    // the queue's spans, for the choice of a block's frame
    std::deque<CALLBACK_EVENT> m_events;
    PLAYOUT_ITEM* m_pOnCard = nullptr;
    PLAYOUT_ITEM* m_pPreview = nullptr;  // the completed item whose preview is due
    FRAME_SPAN m_lastSpan = {};          // of the last picture sent
    bool m_bHasLast = false;             // a picture was sent in this playback
    bool m_bRepeatHeld = false;          // the sender's repeat picture holds it
    CTimeTracker_t m_videoClock;         // in frames of the output's rate, truncated
    CTimeTracker_t m_audioClock;         // in sample frames at 48 kHz, rounded
    CAudioQueue_t m_audio;
    CPicturePool_t m_pictures;
};
