// The output engine's scheduled sender: one loop for the three kinds of playout (audio master,
// video only, audio only) and the choice of the frame each block carries.
#include "decklink/engine/port_send.h"

#include <cstdlib>

#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "common/mediahelpers.h"
#include "common/stream_copy.h"
#include "decklink/module/dlk_log.h"
#include "decklink/engine/engine_capacity.h"
#include "decklink/engine/engine_times.h"
#include "decklink/engine/frame_choice.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/module/global_state.h"
#include "decklink/engine/video_frame.h"

namespace {

FRAME_SPAN SpanOf(const DECKLINK_SCHEDULEVIDEO* item) {
    FRAME_SPAN span = {item->pFrame->m_llDisplayStartMs, item->pFrame->m_llDisplayEndMs};
    return span;
}

const char* const kLoopNames[] = {"SendDataThread_AudioMaster", "ScheduledSendDataThread_OnlyVideo",
                                  "ScheduledSendDataThread_OnlyAudio"};

}  // namespace

CZRDevicePortSend::SEND_KIND CZRDevicePortSend::SendKind() const {
    if (!m_pOutputMode) return SEND_ONLY_AUDIO;
    if (!m_bAudioEnabled) return SEND_ONLY_VIDEO;
    if (HostCompatibilityFlag != 1) return SEND_AUDIO_MASTER;
    DlkLogW(DLK_LOG_API, L"%ls [%d.%d.%d.%d] skip audio use ScheduledSendDataThread_OnlyVideo \n", g_szHostName,
            g_HostProductVersion[0], g_HostProductVersion[1], g_HostProductVersion[2], g_HostProductVersion[3]);
    return SEND_ONLY_VIDEO;
}

void CZRDevicePortSend::ScheduledSendDataThreadCB(IUnknown* owner, HANDLE quit) {
    CZRDevicePortSend* engine = EngineOf(owner);
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    engine->ScheduledSendLoop(engine->SendKind(), quit);
    DlkLogA(DLK_LOG_API, "ScheduledSendDataThreadCB quit \n");
}

bool CZRDevicePortSend::ReadyToStart(SEND_KIND kind) {
    uint32_t first = uint32_t(GetAudioSamplesPerFrame(0, m_layout.rate_num, m_layout.rate_den));
    switch (kind) {
    case SEND_AUDIO_MASTER:
        return m_audioQueue.Buffered() >= 2 * first && m_videoPool.GetDataCount() >= 1;
    case SEND_ONLY_VIDEO:
        return m_videoPool.GetDataCount() >= 2;
    default:
        return m_audioQueue.Buffered() >= first;
    }
}

int64_t CZRDevicePortSend::FillBlockAudio(SEND_KIND kind, ZRAPI_SEND_DATA* block, int64_t* anchor_ms,
                                          int64_t* anchor_samples) {
    uint64_t n = uint64_t(Load64(&m_nPosition));
    int64_t from_base = m_llBaseMs + int64_t(double(n) * m_dFrameMs);
    switch (kind) {
    case SEND_AUDIO_MASTER: {
        int64_t t = m_audioQueue.FillScheduled(m_audioShape, n, m_layout, block);
        if (t >= 0) {
            *anchor_ms = t;
            *anchor_samples = 0;
            return t;
        }
        SilenceAudioPlanes(block);
        DlkLogA(DLK_LOG_STEP, "SendDataThread_AudioMaster audio data not enough, send mute audio \n");
        // Silence goes on from the last audio by the sample frames sent since, so it does not
        // drift at rates whose frame is not a whole number of ms.
        return *anchor_ms + SampleFramesMs(*anchor_samples);
    }
    case SEND_ONLY_VIDEO:
        // With audio on (a host that needs the compatibility path), the first block carries the
        // host's first audio and takes its time from it; every later block is silent.
        if (n == 0 && m_bAudioEnabled) return m_audioQueue.FillScheduled(m_audioShape, 0, m_layout, block);
        if (n == 1) ClearAudioPlanes(block);
        SetBlockAudioLength(block, n, m_layout);
        return n == 0 ? -1 : from_base;
    default:
        if (n == 0) {
            int64_t oldest = m_audioQueue.OldestStartMs();
            if (oldest >= 0) m_llBaseMs = from_base = oldest;
        }
        m_audioQueue.FillPlanes(m_audioShape, n, m_layout, block);
        return from_base;
    }
}

void CZRDevicePortSend::ScheduledSendLoop(SEND_KIND kind, HANDLE quit) {
    ZRAPI_SEND_DATA block = ZRAPI_SEND_DATA();
    uint8_t* black = nullptr;
    if (!InitAudioPlanes(&block, m_layout)) return;
    if (kind == SEND_ONLY_AUDIO) {
        black = static_cast<uint8_t*>(malloc(size_t(m_layout.block_bytes)));
        if (!black) {
            FreeAudioPlanes(&block);
            return;
        }
        FillBlackUYVY(black, m_layout.line_bytes, m_layout.width, m_layout.height);
        block.video = black;
        block.video_buf_size = uint32_t(m_layout.block_bytes);
        block.video_len = uint32_t(m_layout.frame_bytes);
    }
    bool started = false;
    while (!(started = ReadyToStart(kind)) && WaitForWake(quit, nullptr, 10, kLoopNames[kind]) == WAKE_TIMEOUT) {
    }
    if (kind == SEND_AUDIO_MASTER && started)
        DlkLogA(DLK_LOG_API, "SendDataThread_AudioMaster wait audio %u, start send \n",
                m_audioQueue.Buffered());
    DECKLINK_SCHEDULEVIDEO* pending = nullptr;
    bool first = true;
    bool has_audio = false;
    int64_t t = 0;
    int64_t anchor_ms = m_llBaseMs;
    int64_t anchor_samples = 0;
    Store64(&m_nPosition, 0);
    WAKE wake = WAKE_EVENT;
    // The first block goes out at once; every later one answers a request of the card.
    while (started && (first || (wake = WaitForRequest(quit, 100, kLoopNames[kind])) != WAKE_QUIT)) {
        if (wake != WAKE_EVENT) continue;
        if (!has_audio) {
            t = FillBlockAudio(kind, &block, &anchor_ms, &anchor_samples);
            has_audio = true;
        }
        if (kind != SEND_ONLY_AUDIO && !pending) {
            pending = first ? m_videoPool.GetData() : FindVideoForAudioTime(t);
            if (!pending) {
                if (kind == SEND_AUDIO_MASTER) DlkLogA(DLK_LOG_STEP, "SendDataThread_AudioMaster not find video \n");
                first = false;
                continue;
            }
            // Without audio to time it, the first block takes the first frame's time.
            if (first && kind == SEND_ONLY_VIDEO) t = m_llBaseMs = t >= 0 ? t : pending->pFrame->m_llDisplayStartMs;
            CZRMutableVideoFrame* picture = pending->pFrame;
            block.video = picture->Bytes();
            block.video_len = uint32_t(picture->GetRowBytes()) * uint32_t(picture->GetHeight());
            block.video_buf_size = picture->Capacity();
        }
        if (first && kind == SEND_AUDIO_MASTER) m_llBaseMs = t;
        first = false;
        int32_t result = ZRCrossApi_SetData(&block, ZRAPI_SEND_DATA_SIZE, m_hSend);
        if (result != 0) {
            // The frame counts as dropped; the audio waits for the card's next request.
            DlkLogW(DLK_LOG_ERROR, L"%hs send data error = %ls \n", kLoopNames[kind], GetCardErrorText(result));
            if (pending) {
                CompleteFrame(pending, bmdOutputFrameDropped);
                m_videoPool.PutFree(pending);
                pending = nullptr;
            }
            continue;
        }
        anchor_samples += block.audio_len[0] / 2;
        // The video-only loop asks for audio once, after its first block, when audio is on.
        bool audio_sent = kind != SEND_ONLY_VIDEO || (Load64(&m_nPosition) == 0 && m_bAudioEnabled);
        FinishSentBlock(pending, t, audio_sent);
        pending = nullptr;
        has_audio = false;
    }
    if (pending) ReturnItem(pending);
    FreeAudioPlanes(&block);
    free(black);
}

void CZRDevicePortSend::FinishSentBlock(DECKLINK_SCHEDULEVIDEO* item, int64_t t, bool with_audio) {
    m_llStreamMs = t;
    Store64(&m_llSentMs, t);
    Store64(&m_nPosition, Load64(&m_nPosition) + 1);
    if (item) {
        item->pFrame->m_llSendMs = t;
        // Shown once its whole display interval had passed: late.
        CompleteFrame(item, t >= item->pFrame->m_llDisplayEndMs ? bmdOutputFrameDisplayedLate : bmdOutputFrameCompleted);
        m_sent.Push(item);
    }
    if (with_audio) SetEvent(m_hAudioSent);
}

DECKLINK_SCHEDULEVIDEO* CZRDevicePortSend::FindVideoForAudioTime(int64_t t) {
    // The newest sent item stays on the list until this thread sends the next one.
    DECKLINK_SCHEDULEVIDEO* last = m_sent.Newest();
    FRAME_SPAN last_span = last ? SpanOf(last) : FRAME_SPAN();
    FRAME_SPAN spans[kVideoPoolItems];
    CFifoList<DECKLINK_SCHEDULEVIDEO>::List* queue = m_videoPool.LockData();
    int32_t count = 0;
    for (DECKLINK_SCHEDULEVIDEO* item : *queue) {
        if (count == kVideoPoolItems) break;
        spans[count++] = SpanOf(item);
    }
    FRAME_CHOICE choice = ChooseFrame(spans, count, last ? &last_span : nullptr, t);
    for (int32_t i = 0; i < choice.drop; ++i) {
        DECKLINK_SCHEDULEVIDEO* late = queue->front();
        queue->pop_front();
        CompleteFrame(late, bmdOutputFrameDropped);
        m_videoPool.PutFree(late);
    }
    DECKLINK_SCHEDULEVIDEO* result = nullptr;
    if (!choice.repeat_last && !queue->empty()) {
        result = queue->front();
        queue->pop_front();
    }
    m_videoPool.UnlockData();
    if (!result && last) result = RepeatLastSent(last);
    if (!result) {
        // No free item for the repeat: the front frame goes out instead.
        queue = m_videoPool.LockData();
        if (!queue->empty()) {
            result = queue->front();
            queue->pop_front();
        }
        m_videoPool.UnlockData();
    }
    return result;
}

DECKLINK_SCHEDULEVIDEO* CZRDevicePortSend::RepeatLastSent(DECKLINK_SCHEDULEVIDEO* last) {
    DECKLINK_SCHEDULEVIDEO* item = m_videoPool.GetNewestFree();
    if (!item) return nullptr;
    if (FAILED(SizeItemFrame(item))) {
        m_videoPool.PutFree(item);
        return nullptr;
    }
    CZRMutableVideoFrame* own = item->pFrame;
    const CZRMutableVideoFrame* from = last->pFrame;
    StreamCopy(own->Bytes(), from->Bytes(), size_t(m_layout.frame_bytes));
    own->m_llDisplayStartMs = from->m_llDisplayStartMs;
    own->m_llDisplayEndMs = from->m_llDisplayEndMs;
    return item;
}
