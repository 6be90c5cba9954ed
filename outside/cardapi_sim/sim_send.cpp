/*
 * Simulates a card's output. SetData checks a block, writes its checksums to the send record and
 * raises the queue count; the block's data itself is not kept. The paced thread in Run lowers the
 * count by one each frame period through Tick and asks the client for more by event and callback.
 * The counts and the order of record lines are shared between the two sides and guarded by
 * m_queueLock.
 */
#include "outside/cardapi_sim/sim_send.h"

#include <cstdio>
#include <initializer_list>

#include "cardapi/zrresult.h"
#include "common/frame_checksum.h"
#include "outside/cardapi_sim/sim_named.h"
#include "outside/cardapi_sim/simcard_names.h"

namespace {

// Sizes and pointers of a block that the card can take; 0 or the card result code.
int CheckBlock(const ZRAPI_SEND_DATA& d, uint32_t frame_bytes) {
    // The video may be longer than a frame but not shorter, and a stated length must fit its
    // buffer.
    if (!d.video) return ZR_ERR_PARAM;
    if (d.video_len < frame_bytes) return ZR_ERR_VIDEO_LENGTH;
    if (d.video_buf_size < d.video_len) return ZR_ERR_PARAM;
    for (int i = 0; i < 2; ++i) {
        // An unused audio plane has length 0; its pointer and buffer size are then not looked at.
        if (d.audio_len[i] == 0) continue;
        if (!d.audio[i] || d.audio_len[i] > d.audio_buf_size[i]) return ZR_ERR_PARAM;
        if (d.audio_len[i] > CSimSend::kMaxAudioPlane) return ZR_ERR_AUDIO_LENGTH;
    }
    return ZR_OK;
}

}  // namespace

CSimSend::CSimSend(const SIM_STREAM_PLACE& place, const ZRAPI_SEND_PARAM& param, uint32_t send_id, CLineFile* record,
                   bool bench)
    : CSimStream(SIM_KIND_SEND, place),
      m_param(param),
      m_layout(),
      m_nSendId(send_id),
      m_pRecord(record),
      m_bBench(bench),
      m_hNeedData(nullptr),
      m_nQueued(0),
      m_nReceived(0),
      m_nOutput(0) {
    // The layout gives both the frame size that SetData demands and the rate that paces the
    // thread.
    FillFrameLayout(&m_layout, int(param.video_standard), int(param.video_sample_bits));
}

CSimSend::~CSimSend() {
    if (m_hNeedData) CloseHandle(m_hNeedData);
}

int CSimSend::Start() {
    wchar_t name[SIMCARD_NAME_CHARS];
    // The name is built from the card's serial and the port, so a client that knows both can open
    // the event.
    SimCardObjectName(name, SIMCARD_NAME_NEED_DATA, m_place.serial, m_place.port);
    m_hNeedData = CreateNamedEvent(name, false);
    if (!m_hNeedData) return ZR_ERR_MEMORY;
    ResetEvent(m_hNeedData);  // a client may still hold the event of an earlier send
    wchar_t serial[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(m_place.serial, serial);
    char line[320];
    std::snprintf(line, sizeof(line),
                  "begin send=%u serial=%ls port=%u standard=%u bits=%u fourcc=0x%08x pid=%u share=%u "
                  "frame_bytes=%d rate=%d/%d",
                  m_nSendId, serial, m_place.port, m_param.video_standard, m_param.video_sample_bits,
                  m_param.fourcc, m_param.client_pid, m_param.use_share_mem, m_layout.frame_bytes,
                  m_layout.rate_num, m_layout.rate_den);
    // The record's times count from here; the thread's tick 0 is the start itself.
    m_clock.Start(uint32_t(m_layout.rate_num), uint32_t(m_layout.rate_den));
    // The clock is started before the thread, which waits on it from its first tick. The begin
    // line is written only once the thread exists, so a send that fails to start leaves no line in
    // the record.
    if (!StartThread()) return ZR_ERR_MEMORY;
    m_pRecord->Write(line);
    return ZR_OK;
}

void CSimSend::Stopped() {
    char line[96];
    // Taken before the counts are read, so the stop line agrees with the frame lines before it.
    ATLock_t hold(&m_queueLock);
    std::snprintf(line, sizeof(line), "stop send=%u blocks=%u output=%u", m_nSendId, m_nReceived, m_nOutput);
    m_pRecord->Write(line);
}

int CSimSend::SetData(const ZRAPI_SEND_DATA& d) {
    if (Stopping()) return ZR_ERR_PARAM;
    const uint32_t frameBytes = uint32_t(m_layout.frame_bytes);
    int bad = CheckBlock(d, frameBytes);
    if (bad) return bad;
    // A bench block goes straight from received to output. m_nQueued stays 0, so the queue is
    // never full and the thread keeps asking at the frame rate.
    if (m_bBench) {
        ATLock_t hold(&m_queueLock);
        if (Stopping()) return ZR_ERR_PARAM;
        ++m_nReceived;
        ++m_nOutput;
        return ZR_OK;
    }
    {
        ATLock_t hold(&m_queueLock);
        // An early answer that spares the checksums when the queue is full. The lock is let go
        // while they are computed, so this test and the one for stopping are repeated below before
        // the block is counted.
        if (m_nQueued >= kQueueDepth) return ZR_ERR_NO_CACHE;
    }
    // The card takes the frame's own bytes; checksums before the caller may reuse its buffers.
    const uint64_t video = FrameChecksum(d.video, frameBytes);
    const uint64_t audio0 = FrameChecksum(d.audio[0], d.audio_len[0]);
    const uint64_t audio1 = FrameChecksum(d.audio[1], d.audio_len[1]);
    ATLock_t hold(&m_queueLock);
    // Stopped writes the stop line under this lock once Stopping holds: no frame line follows it.
    if (Stopping()) return ZR_ERR_PARAM;
    // Another caller may have filled the last place during the checksums.
    if (m_nQueued >= kQueueDepth) return ZR_ERR_NO_CACHE;
    char line[320];
    std::snprintf(line, sizeof(line),
                  "frame send=%u index=%u time_us=%lld video=%u video_sum=%016llx audio0=%u audio0_sum=%016llx "
                  "audio1=%u audio1_sum=%016llx",
                  m_nSendId, m_nReceived, static_cast<long long>(m_clock.MicrosecondsSinceStart()), frameBytes,
                  static_cast<unsigned long long>(video), d.audio_len[0], static_cast<unsigned long long>(audio0),
                  d.audio_len[1], static_cast<unsigned long long>(audio1));
    // index is the count before this block, so the first frame line has index 0; a refused block
    // uses up no index.
    m_pRecord->Write(line);
    ++m_nReceived;
    ++m_nQueued;
    return ZR_OK;
}

bool CSimSend::Tick() {
    ATLock_t hold(&m_queueLock);
    // With an empty queue the period passes without output and m_nOutput stays, so the stop line
    // shows fewer blocks output than periods elapsed.
    if (m_nQueued) {
        --m_nQueued;
        ++m_nOutput;
    }
    return m_nQueued < kQueueDepth;
}

void CSimSend::Run() {
    const uint64_t behind = MaxFramesBehind(uint32_t(m_layout.rate_num), uint32_t(m_layout.rate_den));
    // Tick 0 is the start itself: the card asks for its first block at once.
    for (uint64_t k = 0; m_clock.WaitFor(k, m_hWake); ++k) {
        const uint64_t due = m_clock.TicksDue();
        // Small delays are caught up tick by tick, larger ones skipped. With behind = 5, k = 10
        // and due = 16, the test 16 > 15 holds: the log says 6 frames, this pass counts as tick 16
        // and the next wait is for 17. The skipped periods take no block from the queue.
        if (due > k + behind) {
            m_place.logger->Printf("card %d port %u: send fell %llu frames behind\n", m_place.card, m_place.port,
                                   static_cast<unsigned long long>(due - k));
            k = due;
        }
        // Goes back to WaitFor, whose false result is what ends the loop.
        if (!Tick() || Stopping()) continue;
        // Tick has released the queue lock by now, so the callback may call SetData itself. The
        // event resets automatically and does not count: requests that nobody waited for in
        // between merge into one.
        SetEvent(m_hNeedData);
        uint32_t event = ZRAPI_SEND_EVENT_NEED_DATA;
        if (m_param.need_data_cb) m_param.need_data_cb(&event, m_param.ctx);
    }
}
