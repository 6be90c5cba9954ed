/*
 * Passes video and audio to the service through a shared block and tells the caller when more is
 * wanted. Start maps the block, checks its sizes and starts the thread, on which Run turns the
 * card's event into callbacks. Write uses the view and sizes that Start set, so it needs a Start
 * that succeeded.
 */
#include "outside/crossapi/send_stream.h"

#include <cstring>

#include "common/stream_copy.h"
#include "outside/cardapi_sim/simcard_names.h"
#include "outside/crossapi/mapped_view.h"
#include "outside/crossapi/service_link.h"
#include "service/sharemem/write_data_layout.h"
#include "service/wire/object_names.h"

CSendStream::CSendStream(const GUID& serial, int32_t port, ZRAPI_SEND_CB need_data_cb, void* ctx)
    : m_serial(serial),
      m_nPort(port),
      m_pfnNeedData(need_data_cb),
      m_pCtx(ctx),
      m_nVideoArea(0),
      m_nAudioBuffer(0),
      m_hNeedData(nullptr) {}

CSendStream::~CSendStream() {
    // The thread's reference on this object keeps the event open for as long as Run waits on it.
    if (m_hNeedData) CloseHandle(m_hNeedData);
}

bool CSendStream::Start() {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_WRITE_DATA, m_serial, uint16_t(m_nPort), 0) ||
        !m_block.Open(name, 0, false))
        return false;
    WRITE_DATA_HEADER header;
    if (!ViewHolds(m_block.m_pView, sizeof header)) return false;
    // Another process can write to this memory, so the sizes are checked and used from a private
    // copy that cannot change in between.
    std::memcpy(&header, m_block.m_pView, sizeof header);
    WRITE_DATA_LAYOUT layout = {header.block_size, header.video_area_size, header.audio_buf_size};
    if (WriteDataEnd(layout) > ViewBytes(m_block.m_pView) || header.video_area_size > header.block_size) return false;
    m_nVideoArea = layout.video_area_size;
    m_nAudioBuffer = layout.audio_buf_size;
    // The simulated card asks for each block through its own named event.
    wchar_t event[SIMCARD_NAME_CHARS];
    SimCardObjectName(event, SIMCARD_NAME_NEED_DATA, m_serial, uint32_t(m_nPort));
    m_hNeedData = OpenEventW(SYNCHRONIZE, FALSE, event);
    return m_hNeedData && m_thread.Start(&CSendStream::NeedDataThread, this);
}

bool CSendStream::Stop(DWORD timeout_ms) { return m_thread.Stop(timeout_ms); }

void CSendStream::NeedDataThread(CRefCounted_t* owner, HANDLE quit) { static_cast<CSendStream*>(owner)->Run(quit); }

void CSendStream::Run(HANDLE quit) {
    HANDLE waits[2] = {quit, m_hNeedData};
    // When both are set the lower index wins, so quit ends the loop even while data is still being
    // asked for.
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        uint32_t event = ZRAPI_SEND_EVENT_NEED_DATA;
        if (m_pfnNeedData) m_pfnNeedData(&event, m_pCtx);
    }
}

int CSendStream::Write(const ZRAPI_SEND_DATA& data) {
    uint8_t* base = static_cast<uint8_t*>(m_block.m_pView);
    volatile WRITE_DATA_HEADER* header = reinterpret_cast<volatile WRITE_DATA_HEADER*>(base);
    const uint32_t frame = header->frame_size;  // set by the service at this send's begin
    if (!data.video || data.video_len > data.video_buf_size) return ZR_ERR_PARAM;
    // Exactly frame bytes are copied: with a frame of 1000, a length of 1200 is accepted and its
    // last 200 bytes are ignored, while 900 is refused.
    if (frame == 0 || frame > m_nVideoArea || data.video_len < frame) return ZR_ERR_VIDEO_LENGTH;
    // Both audio buffers are checked before anything is copied, so a refused call leaves the block
    // unchanged.
    for (int i = 0; i < 2; ++i) {
        if (data.audio_len[i] == 0) continue;
        if (!data.audio[i] || data.audio_len[i] > data.audio_buf_size[i]) return ZR_ERR_PARAM;
        if (data.audio_len[i] > m_nAudioBuffer) return ZR_ERR_AUDIO_LENGTH;
    }
    WRITE_DATA_LAYOUT layout = {0, m_nVideoArea, m_nAudioBuffer};
    StreamCopy(base + WriteDataVideoOffset(), static_cast<const uint8_t*>(data.video), frame);
    for (int i = 0; i < 2; ++i) {
        if (data.audio_len[i]) std::memcpy(base + WriteDataAudioOffset(layout, i), data.audio[i], data.audio_len[i]);
        // Written for a length of 0 too, so that the length from an earlier call does not remain.
        header->audio_len[i] = data.audio_len[i];
    }
    return ZR_OK;
}
