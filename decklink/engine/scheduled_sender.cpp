#include "decklink/engine/scheduled_sender.h"

#include <cstdlib>

#include "common/cardtexts.h"
#include "common/mediahelpers.h"
#include "common/stream_copy.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/engine/video_frame.h"
#include "decklink/engine/wait_for_wake.h"
#include "decklink/module/dlk_log.h"

namespace {

const char* const kLoopNames[] = {"SendDataThread_AudioMaster", "ScheduledSendDataThread_OnlyVideo",
                                  "ScheduledSendDataThread_OnlyAudio"};

const DWORD kStartPollMs = 10;
const DWORD kRequestWaitMs = 100;
// How long the first block waits for its audio once its picture is queued, in frame periods. A
// host that writes a frame's audio at each request has the two frame periods that the audio
// master starts with one period in, at its second request; the third period leaves room for
// its answer to come late, and a host that writes no audio waits no longer than that.
const int kStartWaitFrames = 3;

}  // namespace

struct CScheduledSender_t::BLOCK_STATE {
    ZRAPI_SEND_DATA block;
    uint8_t* black;      // audio alone: the picture of every block
    uint8_t* repeat;     // video: the last picture, copied when it must be repeated
    PLAYOUT_ITEM* item;  // the frame the block carries, or NULL
    bool has_audio;
    bool has_picture;
    // Audio master: the last block carried the host's audio whole, so the next takes its stream
    // time from the audio queued. Off step, the stream time goes on by the blocks sent and the
    // audio is placed by its times.
    bool audio_in_step;
    uint64_t n;  // blocks sent
    int64_t t;   // the block's stream time
    int64_t base_ms;
    // Silence goes on from the last audio by the sample frames sent since, so that it does not
    // drift at rates whose frame is not a whole number of ms.
    int64_t anchor_ms;
    int64_t anchor_samples;
    double frame_ms;
};

bool CScheduledSender_t::Start(const PLAYBACK& playback) {
    m_playback = playback;
    m_llSentMs.store(playback.start_ms);
    return m_thread.Start(&CScheduledSender_t::ScheduledSendDataThreadCB, this, THREAD_PRIORITY_TIME_CRITICAL);
}

void CScheduledSender_t::Stop() { m_thread.Stop(INFINITE); }

void CScheduledSender_t::ScheduledSendDataThreadCB(CScheduledSender_t* sender, HANDLE quit) {
    sender->Run(quit);
    DlkLogA(DLK_LOG_API, "ScheduledSendDataThreadCB quit \n");
}

CScheduledSender_t::START_STATE CScheduledSender_t::StartState() {
    const FRAME_LAYOUT& layout = m_playback.layout;
    const uint32_t first = uint32_t(GetAudioSamplesPerFrame(0, layout.rate_num, layout.rate_den));
    const int queued = m_core.Queued();
    switch (m_playback.kind) {
    case SEND_AUDIO_MASTER:
        if (queued < 1) return START_WAITING;
        return m_core.Audio().Buffered() >= 2 * first ? START_READY : START_PICTURE_ONLY;
    case SEND_ONLY_VIDEO:
        return queued >= 2 ? START_READY : queued == 1 ? START_PICTURE_ONLY : START_WAITING;
    default:
        // The picture is black.
        return m_core.Audio().Buffered() >= first ? START_READY : START_PICTURE_ONLY;
    }
}

bool CScheduledSender_t::WaitForStart(HANDLE quit) {
    const FRAME_LAYOUT& layout = m_playback.layout;
    const double frame_ms = layout.rate_den * 1000.0 / layout.rate_num;
    // The host's audio is asked for as it is during playback, once a block.
    const bool asks_audio = m_playback.kind != SEND_ONLY_VIDEO;
    double picture_since = -1, next_ask = 0;
    for (;;) {
        const START_STATE state = StartState();
        if (state == START_READY) return true;
        const double now = double(CounterToHostTime(1000));
        if (state == START_PICTURE_ONLY && picture_since < 0) picture_since = now;
        if (state == START_PICTURE_ONLY && now - picture_since >= kStartWaitFrames * frame_ms) return true;
        if (asks_audio && now >= next_ask) {
            m_pump.RequestAudio();
            next_ask = now + frame_ms;
        }
        if (WaitForWake(quit, nullptr, kStartPollMs, kLoopNames[m_playback.kind]) != WAKE_TIMEOUT) return false;
    }
}

int64_t CScheduledSender_t::FillAudio(BLOCK_STATE* s, uint64_t n) {
    const FRAME_LAYOUT& layout = m_playback.layout;
    CAudioQueue_t& audio = m_core.Audio();
    ZRAPI_SEND_DATA* block = &s->block;
    int64_t from_base = s->base_ms + int64_t(double(n) * s->frame_ms);
    switch (m_playback.kind) {
    case SEND_AUDIO_MASTER: {
        const int64_t t = s->audio_in_step ? audio.FillScheduled(m_playback.shape, n, layout, block) : -1;
        if (t >= 0) {
            s->anchor_ms = t;
            s->anchor_samples = 0;
            return t;
        }
        const int64_t due = s->anchor_ms + SampleFramesMs(s->anchor_samples);
        m_core.AlignUntimedAudio(due);
        const int32_t heard = audio.FillAt(m_playback.shape, n, layout, block, due);
        s->audio_in_step = heard == int32_t(block->audio_len[0] / 2);
        if (!s->audio_in_step)
            DlkLogA(DLK_LOG_STEP, "SendDataThread_AudioMaster audio data not enough, send mute audio \n");
        return due;
    }
    case SEND_ONLY_VIDEO:
        // With audio on (a host that needs the compatibility path), the first block carries the
        // host's first audio and takes its time from it; every later block is silent.
        if (n == 0 && m_playback.audio_on->load()) return audio.FillScheduled(m_playback.shape, 0, layout, block);
        if (n == 1) ClearAudioPlanes(block);
        SetBlockAudioLength(block, n, layout);
        return n == 0 ? -1 : from_base;
    default:
        if (n == 0) {
            int64_t oldest = audio.OldestStartMs();
            if (oldest >= 0) s->base_ms = from_base = oldest;
        }
        audio.FillPlanes(m_playback.shape, n, layout, block);
        return from_base;
    }
}

bool CScheduledSender_t::PictureOfItem(BLOCK_STATE* s, PLAYOUT_ITEM* item) {
    const FRAME_LAYOUT& layout = m_playback.layout;
    PICTURE_SOURCE src;
    if (ReadHostPicture(item->frame, &src) != S_OK) return false;
    const bool flip = IsFlipped(item->frame);
    ZRAPI_SEND_DATA* block = &s->block;
    block->video_len = uint32_t(layout.frame_bytes);
    if (IsLayoutPicture(src, layout, bmdFormat8BitYUV, flip)) {
        // The card reads the host's picture before SetData returns.
        block->video = const_cast<uint8_t*>(src.bytes);
        block->video_buf_size = uint32_t(layout.frame_bytes);
        return true;
    }
    CZRMutableVideoFrame* picture = m_core.Pictures().Take(layout);
    if (!picture) return false;
    // A conversion that fails leaves what it made: the frame goes out as it is.
    CopyPicture(m_playback.picturo, layout, bmdFormat8BitYUV, src, picture->Bytes(), flip);
    item->picture = picture;
    block->video = picture->Bytes();
    block->video_buf_size = picture->Capacity();
    return true;
}

bool CScheduledSender_t::FillPicture(BLOCK_STATE* s, int64_t t, bool first) {
    const FRAME_LAYOUT& layout = m_playback.layout;
    CPlayoutCore_t::BLOCK_PICK pick = m_core.Pick(t, first);
    if (pick.kind == CPlayoutCore_t::PICK_ITEM) {
        if (!PictureOfItem(s, pick.item)) {
            m_core.Unsent(pick.item, bmdOutputFrameDropped);
            return false;
        }
        s->item = pick.item;
        return true;
    }
    if (pick.kind == CPlayoutCore_t::PICK_NONE) return false;
    if (PLAYOUT_ITEM* shown = pick.item) {
        void* bytes = nullptr;
        const uint8_t* from = shown->picture ? shown->picture->Bytes() : nullptr;
        if (!from && shown->frame->GetBytes(&bytes) == S_OK) from = static_cast<const uint8_t*>(bytes);
        if (from) StreamCopy(s->repeat, from, size_t(layout.frame_bytes));
        m_core.Repeated(shown);
    }
    s->block.video = s->repeat;
    s->block.video_len = uint32_t(layout.frame_bytes);
    s->block.video_buf_size = uint32_t(layout.block_bytes);
    return true;
}

void CScheduledSender_t::Run(HANDLE quit) {
    const SEND_KIND kind = m_playback.kind;
    const FRAME_LAYOUT& layout = m_playback.layout;
    const char* const name = kLoopNames[kind];
    BLOCK_STATE s = {};
    s.base_ms = s.anchor_ms = m_playback.start_ms;
    s.frame_ms = layout.rate_den * 1000.0 / layout.rate_num;
    uint8_t** picture = kind == SEND_ONLY_AUDIO ? &s.black : &s.repeat;
    *picture = static_cast<uint8_t*>(malloc(size_t(layout.block_bytes)));
    bool started = *picture && InitAudioPlanes(&s.block, layout);
    if (started && kind == SEND_ONLY_AUDIO) {
        FillBlackUYVY(s.black, layout.line_bytes, layout.width, layout.height);
        s.block.video = s.black;
        s.block.video_buf_size = uint32_t(layout.block_bytes);
        s.block.video_len = uint32_t(layout.frame_bytes);
    }
    started = started && WaitForStart(quit);
    if (kind == SEND_AUDIO_MASTER && started) {
        DlkLogA(DLK_LOG_API, "SendDataThread_AudioMaster wait audio %u, start send \n", m_core.Audio().Buffered());
        // Without its audio in step, the first block takes the first frame's time.
        s.audio_in_step = true;
        m_core.OldestQueuedStart(&s.anchor_ms);
    }
    bool first = true;
    WAKE wake = WAKE_EVENT;
    // The first block goes out at once; every later one answers a request of the card.
    while (started && (first || (wake = WaitForWake(quit, m_playback.request, kRequestWaitMs, name)) != WAKE_QUIT)) {
        if (wake != WAKE_EVENT) continue;
        if (!s.has_audio) {
            s.t = FillAudio(&s, s.n);
            s.has_audio = true;
        }
        if (kind != SEND_ONLY_AUDIO && !s.has_picture) {
            s.has_picture = FillPicture(&s, s.t, first);
            if (!s.has_picture) {
                if (kind == SEND_AUDIO_MASTER) DlkLogA(DLK_LOG_STEP, "SendDataThread_AudioMaster not find video \n");
                first = false;
                continue;
            }
            // Without audio to time it, the first block takes the first frame's time.
            if (first && kind == SEND_ONLY_VIDEO) s.t = s.base_ms = s.t >= 0 ? s.t : s.item->start_ms;
        }
        first = false;
        int32_t result = m_playback.sink->SetData(s.block);
        if (result != 0) {
            // The frame counts as dropped; the audio waits for the card's next request.
            DlkLogW(DLK_LOG_ERROR, L"%hs send data error = %ls \n", name, GetCardErrorText(result));
            if (s.item) m_core.Unsent(s.item, bmdOutputFrameDropped);
            s.item = nullptr;
            s.has_picture = false;
            continue;
        }
        s.anchor_samples += s.block.audio_len[0] / 2;
        // The video-only loop asks for audio once, after its first block, when audio is on.
        const bool audio_sent = kind != SEND_ONLY_VIDEO || (s.n == 0 && m_playback.audio_on->load());
        m_llSentMs.store(s.t);
        ++s.n;
        if (s.item) m_core.Sent(s.item, s.t);
        if (audio_sent) m_pump.RequestAudio();
        s.item = nullptr;
        s.has_audio = s.has_picture = false;
    }
    if (s.item) m_core.Unsent(s.item, bmdOutputFrameFlushed);
    FreeAudioPlanes(&s.block);
    free(s.black);
    free(s.repeat);
}
