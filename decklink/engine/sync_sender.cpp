/*
 * Answers each request of the card with one block, made of the front picture and a frame period of
 * audio. Prepare comes before Start, as the thread uses the planes and pictures it makes, and Stop
 * waits for the thread before it frees them.
 */
#include "decklink/engine/sync_sender.h"

#include "common/cardtexts.h"
#include "decklink/engine/frame_copy.h"
#include "decklink/engine/wait_for_wake.h"
#include "decklink/module/dlk_log.h"

namespace {

const DWORD kRequestWaitMs = 100;

}  // namespace

bool CSyncSender_t::Prepare(const FRAME_LAYOUT& layout) {
    m_layout = layout;
    // Planes of an earlier Prepare go first, since clearing the block would lose their pointers.
    FreeAudioPlanes(&m_block);
    m_block = ZRAPI_SEND_DATA();
    if (!m_pictures.Allocate(size_t(layout.block_bytes)) || !InitAudioPlanes(&m_block, layout)) return false;
    for (int i = 0; i < 2; ++i) FillBlackUYVY(m_pictures.Picture(i), layout.line_bytes, layout.width, layout.height);
    m_block.video_buf_size = uint32_t(layout.block_bytes);
    m_block.video_len = uint32_t(layout.frame_bytes);
    return true;
}

bool CSyncSender_t::Start(const AUDIO_SHAPE& shape, ICardSink* sink, HANDLE request,
                          const std::atomic<bool>* audio_on) {
    m_shape = shape;
    m_pSink = sink;
    m_hRequest = request;
    m_pAudioOn = audio_on;
    return m_thread.Start(&CSyncSender_t::SyncSendDataThread, this, THREAD_PRIORITY_TIME_CRITICAL);
}

void CSyncSender_t::Stop() {
    m_thread.Stop(INFINITE);
    FreeAudioPlanes(&m_block);
    m_pictures.Free();
    m_block = ZRAPI_SEND_DATA();
}

void CSyncSender_t::SyncSendDataThread(CSyncSender_t* sender, HANDLE quit) {
    sender->Run(quit);
    DlkLogA(DLK_LOG_API, "SyncSendDataThread quit \n");
}

void CSyncSender_t::Run(HANDLE quit) {
    uint64_t n = 0;
    bool filled = false;
    for (WAKE wake; (wake = WaitForWake(quit, m_hRequest, kRequestWaitMs, "SyncSendDataThread")) != WAKE_QUIT;) {
        if (wake != WAKE_EVENT) continue;
        // A refused block keeps its audio, so the retry takes no more from the queue: if block 5
        // fails, 5 is offered again before 6 is filled.
        if (!filled) {
            if (m_pAudioOn->load()) {
                m_audio.FillPlanes(m_shape, n, m_layout, &m_block);
            } else {
                // Audio turned off while running leaves nothing of its last block behind.
                SetBlockAudioLength(&m_block, n, m_layout);
                SilenceAudioPlanes(&m_block);
            }
            filled = true;
        }
        // The picture is never swapped while the card takes it.
        int32_t result = m_pictures.SendFront([this](uint8_t* picture) {
            // Set at each attempt, so a retry carries the picture in front by then.
            m_block.video = picture;
            return m_pSink->SetData(m_block);
        });
        if (result == 0) {
            filled = false;
            // Counts accepted blocks only, which keeps the audio cadence whole: at 29.97, blocks 0
            // to 4 carry 1602, 1601, 1602, 1601 and 1602 sample frames.
            ++n;
        } else {
            // Offered again at the card's next request, not in a loop against a failing card.
            DlkLogW(DLK_LOG_ERROR, L"SyncSendDataThread send data error = %ls \n", GetCardErrorText(result));
        }
    }
}
