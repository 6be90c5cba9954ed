/*
 * Moves each scheduled frame by guarded state changes from the free list through queue, sender and
 * card into the list of due callbacks. The sender must answer each item that Pick gives it with
 * Sent, Repeated or Unsent, or the item never reaches the host's completion. The pump must hand
 * each completion it takes back through Release, or the items run out. Move, Complete, TakeFront,
 * DropPreviewOf and the methods ending in Locked expect the caller to hold m_lock.
 */
#include "decklink/engine/playout_core.h"

#include "decklink/engine/video_frame.h"
#include "decklink/module/dlk_log.h"

CPlayoutCore_t::CPlayoutCore_t() : m_videoClock(25, 1, false), m_audioClock(48000, 1, true) {}

CPlayoutCore_t::~CPlayoutCore_t() {
    // Frames still held go back to their hosts unreported: no pump runs any more.
    for (PLAYOUT_ITEM& item : m_items) {
        if (item.frame) item.frame->Release();
        m_pictures.Give(item.picture);
    }
    m_audio.Clear();
}

bool CPlayoutCore_t::Init(int items, uint32_t audio_frames, int audio_items, HANDLE wake) {
    m_hWake = wake;
    if (!m_lock.Init() || !m_pictures.Init() || !m_audio.Init(audio_frames, audio_items)) return false;
    m_items.assign(size_t(items), PLAYOUT_ITEM());
    m_free.clear();
    // From here on the lists hold pointers into m_items, so the vector must not grow or be
    // reassigned while an item is in use.
    for (PLAYOUT_ITEM& item : m_items) m_free.push_back(&item);
    m_spans.reserve(size_t(items));
    return true;
}

bool CPlayoutCore_t::EnterMode(ENGINE_CALL call) {
    CEngineLocker_t locker(m_lock);
    return ModeAfterCall(call, m_nMode, &m_nMode);
}

bool CPlayoutCore_t::Holds(ENGINE_CHECK check) {
    CEngineLocker_t locker(m_lock);
    return StateHolds(check, m_nState, m_nMode);
}

HRESULT CPlayoutCore_t::SchedulingAllowedLocked() const {
    ENGINE_MODE after;
    // Asks the mode table only; the mode that the call would leave goes to a local and is dropped.
    if (m_nState == STATE_FAILED || !ModeAfterCall(CALL_SCHEDULE, m_nMode, &after)) return E_FAIL;
    return m_nState == STATE_STOPPING ? S_FALSE : S_OK;
}

HRESULT CPlayoutCore_t::SchedulingAllowed() {
    CEngineLocker_t locker(m_lock);
    return SchedulingAllowedLocked();
}

void CPlayoutCore_t::SetFrameRate(int32_t num, int32_t den) {
    CEngineLocker_t locker(m_lock);
    m_videoClock.SetUnitRate(num, den);
}

// A refused move is logged and leaves the item as it was; callers return at once, before they
// touch a list or the item's fields.
bool CPlayoutCore_t::Move(PLAYOUT_ITEM* item, ITEM_STATE to) {
    if (!IsLegalMove(item->state, to)) {
        DlkLogA(DLK_LOG_ERROR, "playout item %s cannot become %s \n", ItemStateName(item->state), ItemStateName(to));
        return false;
    }
    item->state = to;
    return true;
}

HRESULT CPlayoutCore_t::Queue(IDeckLinkVideoFrame* frame, bool timed, int64_t start_ms, int64_t end_ms,
                              ITEM_SPAN* span, int* queued) {
    CEngineLocker_t locker(m_lock);
    // S_FALSE is not a failure, so a frame that arrives during a stop is still queued and gets its
    // completion from the flush.
    if (FAILED(SchedulingAllowedLocked())) return E_FAIL;
    if (m_free.empty()) return E_OUTOFMEMORY;
    PLAYOUT_ITEM* item = m_free.back();
    // The item leaves the free list only after its move succeeded, so a refusal loses nothing.
    if (!Move(item, ITEM_QUEUED)) return E_FAIL;
    m_free.pop_back();
    m_videoClock.Start(timed ? start_ms : 0);
    // A frame without a time of its own lasts a frame of the output's rate.
    CTimeTracker_t::PLACEMENT placement =
        timed ? m_videoClock.PlanSpan(start_ms, end_ms) : m_videoClock.PlanUnits(false, 0, 1);
    m_videoClock.Commit(placement);
    // This reference keeps the host's frame alive until its completion has been reported; the pump
    // or the destructor releases it.
    frame->AddRef();
    item->frame = frame;
    item->start_ms = placement.span.start_ms;
    item->end_ms = placement.span.end_ms;
    item->send_ms = 0;
    item->result = bmdOutputFrameCompleted;
    item->preview = false;
    m_queue.push_back(item);
    *span = placement.span;
    *queued = int(m_queue.size());
    return S_OK;
}

int CPlayoutCore_t::Queued() {
    CEngineLocker_t locker(m_lock);
    return int(m_queue.size());
}

HRESULT CPlayoutCore_t::QueueAudio(bool checked, bool timed, int64_t start_ms, AUDIO_BUFFER* buffer,
                                   ITEM_SPAN* span, int* queued) {
    CEngineLocker_t locker(m_lock);
    HRESULT allowed = checked ? SchedulingAllowedLocked() : S_OK;
    // Unlike Queue, this also returns on S_FALSE: audio has no completion to report, so none is
    // taken in during a stop.
    if (allowed != S_OK) return allowed;
    m_audioClock.Start(timed ? start_ms : m_videoClock.Started() ? m_videoClock.FirstMs() : 0);
    CTimeTracker_t::PLACEMENT placement = m_audioClock.PlanUnits(timed, start_ms, uint32_t(buffer->sample_count));
    buffer->timed = timed;
    buffer->start_ms = placement.span.start_ms;
    buffer->end_ms = placement.span.end_ms;
    *span = placement.span;
    *queued = m_audio.Push(buffer);
    if (!*queued) return E_OUTOFMEMORY;
    // The plan is committed only once the buffer is queued; a full queue leaves the audio clock's
    // next time where it was.
    m_audioClock.Commit(placement);
    return S_OK;
}

void CPlayoutCore_t::AlignUntimedAudio(int64_t due_ms) {
    CEngineLocker_t locker(m_lock);
    bool newest_moved = false;
    const int64_t shift = m_audio.AlignUntimed(due_ms, &newest_moved);
    // The clock follows only when the newest buffer moved, so that the next untimed audio still
    // joins on to the end of the queue.
    if (newest_moved) m_audioClock.Shift(shift);
}

void CPlayoutCore_t::FlushAudio(int64_t from_ms) {
    CEngineLocker_t locker(m_lock);
    m_audio.Reset();
    m_audioClock.Reset();
    if (from_ms >= 0) m_audioClock.Start(from_ms);
}

int64_t CPlayoutCore_t::ShownMs() { return m_videoClock.LastMs(); }

void CPlayoutCore_t::ResetVideoClock() {
    CEngineLocker_t locker(m_lock);
    m_videoClock.Reset();
}

void CPlayoutCore_t::DropPreviewOf(PLAYOUT_ITEM* item) {
    item->preview = false;
    m_pictures.Give(item->picture);
    item->picture = nullptr;
}

// Moves an item to the due callbacks and wakes the pump. Without a preview its converted picture
// returns to the pool here, while the host frame stays held for the report.
void CPlayoutCore_t::Complete(PLAYOUT_ITEM* item, BMDOutputFrameCompletionResult result, bool preview) {
    if (!Move(item, ITEM_COMPLETED)) return;
    item->result = result;
    // Only the newest picture shown is previewed; an older one waiting is passed over.
    if (preview && m_pPreview) DropPreviewOf(m_pPreview);
    if (preview) {
        item->preview = true;
        m_pPreview = item;
    } else {
        DropPreviewOf(item);
    }
    m_events.push_back({EVENT_COMPLETED, item});
    SetEvent(m_hWake);
}

// Frames complete in queue order, then the one on the card with the result that Sent gave it. An
// item in the sender's hands is not touched; the sender completes it itself.
void CPlayoutCore_t::FlushLocked(bool with_on_card) {
    while (!m_queue.empty()) {
        PLAYOUT_ITEM* item = m_queue.front();
        m_queue.pop_front();
        Complete(item, bmdOutputFrameFlushed, false);
    }
    if (with_on_card && m_pOnCard) {
        Complete(m_pOnCard, m_pOnCard->result, true);
        m_pOnCard = nullptr;
    }
}

void CPlayoutCore_t::Flush(bool with_on_card) {
    CEngineLocker_t locker(m_lock);
    FlushLocked(with_on_card);
}

void CPlayoutCore_t::EndPlayback(bool stopped_callback) {
    CEngineLocker_t locker(m_lock);
    FlushLocked(true);
    m_bHasLast = m_bRepeatHeld = false;
    m_videoClock.Reset();
    m_audioClock.Reset();
    m_audio.Reset();
    // Pushed after the flush, so the host hears of each flushed frame before it hears that
    // playback stopped.
    if (stopped_callback) {
        m_events.push_back({EVENT_STOPPED, nullptr});
        SetEvent(m_hWake);
    }
    m_nState = STATE_IDLE;
    m_nMode = MODE_NONE;
}

// The queue must not be empty. The item is popped only after its move succeeded.
PLAYOUT_ITEM* CPlayoutCore_t::TakeFront() {
    PLAYOUT_ITEM* item = m_queue.front();
    if (!Move(item, ITEM_SENDING)) return nullptr;
    m_queue.pop_front();
    return item;
}

CPlayoutCore_t::BLOCK_PICK CPlayoutCore_t::Pick(int64_t t, bool first) {
    CEngineLocker_t locker(m_lock);
    // The opening frame is taken whatever its time, as there is no last picture to repeat. Braces
    // evaluate left to right, so the kind is settled before TakeFront shrinks the queue; with one
    // frame queued the other order would give PICK_NONE.
    if (first || !m_bHasLast) return {m_queue.empty() ? PICK_NONE : PICK_ITEM, m_queue.empty() ? nullptr : TakeFront()};
    m_spans.clear();
    for (const PLAYOUT_ITEM* item : m_queue) m_spans.push_back({item->start_ms, item->end_ms});
    FRAME_CHOICE choice = ChooseFrame(m_spans.data(), int32_t(m_spans.size()), &m_lastSpan, t);
    // The choice counts from the front of the queue, so the late frames are completed oldest first
    // and the chosen one is then at the front.
    for (int32_t i = 0; i < choice.drop; ++i) {
        PLAYOUT_ITEM* late = m_queue.front();
        m_queue.pop_front();
        Complete(late, bmdOutputFrameDropped, false);
    }
    if (!choice.repeat_last && !m_queue.empty()) {
        PLAYOUT_ITEM* item = TakeFront();
        return {item ? PICK_ITEM : PICK_NONE, item};
    }
    // The picture on the card stays on: copied once for the repeats, and its frame completed.
    if (m_pOnCard && Move(m_pOnCard, ITEM_SENDING)) {
        PLAYOUT_ITEM* on_card = m_pOnCard;
        m_pOnCard = nullptr;
        return {PICK_REPEAT, on_card};
    }
    // The first repeat hands out the item on the card; later ones get NULL, because Repeated has
    // set m_bRepeatHeld. If that copy failed, the flag is still false and the block carries
    // nothing.
    return {m_bRepeatHeld ? PICK_REPEAT : PICK_NONE, nullptr};
}

bool CPlayoutCore_t::OldestQueuedStart(int64_t* start_ms) {
    CEngineLocker_t locker(m_lock);
    if (m_queue.empty()) return false;
    *start_ms = m_queue.front()->start_ms;
    return true;
}

void CPlayoutCore_t::Sent(PLAYOUT_ITEM* item, int64_t t) {
    CEngineLocker_t locker(m_lock);
    if (!Move(item, ITEM_ON_CARD)) return;
    item->send_ms = t;
    // Shown once its whole display interval had passed: late.
    item->result = t >= item->end_ms ? bmdOutputFrameDisplayedLate : bmdOutputFrameCompleted;
    // The earlier frame completes only now, when its successor has replaced it. After a repeat
    // there is none here, since Repeated has completed it already.
    if (m_pOnCard) {
        m_videoClock.SetLastMs(m_pOnCard->send_ms);
        Complete(m_pOnCard, m_pOnCard->result, true);
    }
    m_pOnCard = item;
    m_lastSpan = {item->start_ms, item->end_ms};
    m_bHasLast = true;
    // The repeat picture now shows an older frame, so the next repeat has to copy this one first.
    m_bRepeatHeld = false;
}

void CPlayoutCore_t::Repeated(PLAYOUT_ITEM* item) {
    CEngineLocker_t locker(m_lock);
    m_videoClock.SetLastMs(item->send_ms);
    Complete(item, item->result, true);
    m_bRepeatHeld = true;
}

void CPlayoutCore_t::Unsent(PLAYOUT_ITEM* item, BMDOutputFrameCompletionResult result) {
    CEngineLocker_t locker(m_lock);
    Complete(item, result, false);
}

bool CPlayoutCore_t::TakeEvent(CALLBACK_EVENT* event) {
    CEngineLocker_t locker(m_lock);
    if (m_events.empty()) return false;
    *event = m_events.front();
    m_events.pop_front();
    // The pump owns the item from now on; with the pointer cleared, a later Complete cannot drop a
    // picture that the pump is using.
    if (event->item && event->item == m_pPreview) m_pPreview = nullptr;
    return true;
}

void CPlayoutCore_t::Release(PLAYOUT_ITEM* item) {
    CEngineLocker_t locker(m_lock);
    if (!Move(item, ITEM_FREE)) return;
    DropPreviewOf(item);
    // Only the pointer is cleared: the pump must have released the host frame before this call.
    item->frame = nullptr;
    m_free.push_back(item);
}

CZRMutableVideoFrame* CPlayoutCore_t::TakePreviewPicture(PLAYOUT_ITEM* item) {
    // A taken completion is the pump's alone until it is released.
    CZRMutableVideoFrame* picture = item->picture;
    // Ownership passes to the caller; left set, the picture would also go back to the pool in
    // Release.
    item->picture = nullptr;
    return picture ? picture : m_pictures.Copy(item->frame);
}

void CPlayoutCore_t::CountStates(int counts[ITEM_STATE_COUNT]) {
    CEngineLocker_t locker(m_lock);
    for (int i = 0; i < ITEM_STATE_COUNT; ++i) counts[i] = 0;
    for (const PLAYOUT_ITEM& item : m_items) ++counts[item.state];
}
