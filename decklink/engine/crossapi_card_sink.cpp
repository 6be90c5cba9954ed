/*
 * Carries one send at a time to the client library: Begin opens it, the library's callback turns
 * each request for data into an event, SetData answers with a block, and End closes it.
 */
#include "decklink/engine/crossapi_card_sink.h"

#include "cardapi/fourcc.h"
#include "cardapi/zrcrossapi.h"
#include "common/cardtexts.h"
#include "decklink/engine/engine_times.h"
#include "decklink/module/dlk_log.h"

void ZRAPI_CALL CCrossApiCardSink_t::NeedDataCB(uint32_t* event, void* ctx) {
    if (event && *event == ZRAPI_SEND_EVENT_NEED_DATA) SetEvent(static_cast<CCrossApiCardSink_t*>(ctx)->m_hRequest);
}

int32_t CCrossApiCardSink_t::Begin(const FRAME_LAYOUT& layout, HANDLE request) {
    // A send still open is ended first, as m_hSend has room for one handle.
    End();
    // Stored before BeginSend, since NeedDataCB may need it as soon as the send exists.
    m_hRequest = request;
    ZRAPI_SEND_PARAM param = {};
    param.need_data_cb = &CCrossApiCardSink_t::NeedDataCB;
    param.ctx = this;
    param.video_standard = uint32_t(layout.video_standard);
    param.fourcc = FOURCC_UYVY;
    param.video_sample_bits = uint32_t(layout.video_sample_bits);
    int32_t result = ZRCrossApi_BeginSend(&m_hSend, &param, ZRCROSSAPI_SEND_PARAM_SIZE, m_hCard, m_nPortIndex);
    if (result != 0) {
        DlkLogW(DLK_LOG_ERROR, L"BeginSend failed = %ls \n", GetCardErrorText(result));
        // Leaves End nothing to stop after a failed begin.
        m_hSend = nullptr;
    }
    return result;
}

int32_t CCrossApiCardSink_t::SetData(const ZRAPI_SEND_DATA& block) {
    return ZRCrossApi_SetData(&block, ZRAPI_SEND_DATA_SIZE, m_hSend);
}

void CCrossApiCardSink_t::End() {
    if (!m_hSend) return;
    int32_t result = ZRCrossApi_StopSend(m_hSend);
    if (result != 0) DlkLogW(DLK_LOG_ERROR, L"StopSend failed = %ls \n", GetCardErrorText(result));
    // Dropped even when StopSend fails, so the same handle is never stopped twice.
    m_hSend = nullptr;
}

int64_t CCrossApiCardSink_t::ClockNow(BMDTimeScale scale) { return CounterToHostTime(scale); }
