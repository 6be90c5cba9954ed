/*
 * Turns the service's wake-ups for one captured port into callbacks. Start opens the events and
 * rings before it launches the thread, so Run finds them ready. Run sleeps until an event is
 * signalled, then Deliver empties the rings and Run waits again.
 */
#include "outside/crossapi/capture_stream.h"

#include "service/wire/object_names.h"

namespace {

// The name carries this process's id, so each process waits on events of its own.
HANDLE OpenClientEvent(SHARED_OBJECT kind, const GUID& serial, int32_t port) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    if (!BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, serial, uint16_t(port), GetCurrentProcessId()))
        return nullptr;
    return OpenEventW(SYNCHRONIZE, FALSE, name);
}

}  // namespace

CCaptureStream::CCaptureStream(const GUID& serial, int32_t port, const ZRAPI_CAPTURE_PARAM& param)
    : m_serial(serial), m_nPort(port), m_param(param), m_hVideo(nullptr), m_hAudio(nullptr) {}

CCaptureStream::~CCaptureStream() {
    if (m_hVideo) CloseHandle(m_hVideo);
    if (m_hAudio) CloseHandle(m_hAudio);
}

bool CCaptureStream::Start() {
    m_hVideo = OpenClientEvent(SHARED_VIDEO_EVENT, m_serial, m_nPort);
    m_hAudio = OpenClientEvent(SHARED_AUDIO_EVENT, m_serial, m_nPort);
    // If just one event opened, its handle stays in the member and the destructor closes it.
    if (!m_hVideo || !m_hAudio) return false;
    m_rings.Open(m_serial, uint32_t(m_nPort));  // a port without a picture delivers nothing
    return m_thread.Start(&CCaptureStream::CaptureThread, this, THREAD_PRIORITY_HIGHEST);
}

bool CCaptureStream::Stop(DWORD timeout_ms) { return m_thread.Stop(timeout_ms); }

void CCaptureStream::CaptureThread(CRefCounted_t* owner, HANDLE quit) {
    static_cast<CCaptureStream*>(owner)->Run(quit);
}

void CCaptureStream::Run(HANDLE quit) {
    // When several are signalled the wait reports the lowest index, so quit in slot 0 wins over
    // pending frames.
    HANDLE waits[3] = {quit, m_hVideo, m_hAudio};
    for (;;) {
        DWORD w = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
        if ((w != WAIT_OBJECT_0 + 1 && w != WAIT_OBJECT_0 + 2) || !Deliver(quit)) return;
    }
}

bool CCaptureStream::Deliver(HANDLE quit) {
    SIMCARD_SLOT_HEADER slot;
    const uint8_t* bytes = nullptr;
    for (;;) {
        CCaptureRings::READ read = m_rings.ReadNext(&slot, &bytes);
        if (read != CCaptureRings::READ_VIDEO && read != CCaptureRings::READ_AUDIO) return true;
        // Checked before each callback, so a backlog in the rings cannot hold up a stop.
        if (WaitForSingleObject(quit, 0) == WAIT_OBJECT_0) return false;
        const bool video = read == CCaptureRings::READ_VIDEO;
        ZRAPI_CAPTURE_CB cb = video ? m_param.video_cb : m_param.audio_cb;
        // The record is a local: its address is good only until the callback returns.
        ZRAPI_CAPTURE_DATA data = {};
        data.kind = video ? ZRAPI_CAPTURE_VIDEO : ZRAPI_CAPTURE_AUDIO;
        data.frame_counter = slot.frame_counter;
        data.length = int32_t(slot.length);
        data.data = bytes;
        if (cb) cb(&data, video ? m_param.video_ctx : m_param.audio_ctx);
    }
}
