/*
 * Ticks a clock from the completion of silent audio buffers. Open creates the device handle, the
 * buffers and a semaphore that counts the free ones; StartWithPeriodBytes then prepares the
 * buffers and starts a thread that fills and queues them. When the device is done with a buffer,
 * WaveOutCB frees a semaphore slot and ticks, which lets the thread write again. A start without a
 * successful Open resets the ticks and does nothing more.
 */
#include "decklink/clocks/waveout_clock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decklink/clocks/winmm_calls.h"

CWavehdrBuffer::CWavehdrBuffer(HWAVEOUT device) : m_hdr{}, m_hDevice(device), m_nFilled(0) {}

CWavehdrBuffer::~CWavehdrBuffer() { Free(); }

void CWavehdrBuffer::Free() {
    // lpData is set just while a block is owned, so a second Free has nothing to undo. The header
    // is unprepared before its memory is freed, because winmm may refer to the block until then.
    if (m_hdr.lpData) {
        WinmmCalls()->waveOutUnprepareHeader(m_hDevice, &m_hdr, sizeof(m_hdr));
        free(m_hdr.lpData);
    }
    m_hdr = WAVEHDR{};
    m_nFilled = 0;
}

bool CWavehdrBuffer::Prepare(uint32_t bytes) {
    Free();
    m_hdr.lpData = static_cast<LPSTR>(calloc(bytes, 1));
    if (!m_hdr.lpData) return false;
    m_hdr.dwBufferLength = bytes;
    if (WinmmCalls()->waveOutPrepareHeader(m_hDevice, &m_hdr, sizeof(m_hdr)) == MMSYSERR_NOERROR) return true;
    Free();
    return false;
}

uint32_t CWavehdrBuffer::Fill(const uint8_t* data, uint32_t len) {
    // The room left bounds the copy: with 100 bytes of which 80 are filled, a len of 50 copies 20,
    // and Write carries the other 30 to the next buffer.
    const uint32_t copied = std::min<uint32_t>(len, m_hdr.dwBufferLength - m_nFilled);
    memcpy(m_hdr.lpData + m_nFilled, data, copied);
    m_nFilled += copied;
    return copied;
}

void CWavehdrBuffer::Queue() {
    m_nFilled = 0;
    WinmmCalls()->waveOutWrite(m_hDevice, &m_hdr, sizeof(m_hdr));
}

CSourceCardClock::CSourceCardClock() : m_hQuit(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

CSourceCardClock::~CSourceCardClock() {
    Close();
    if (m_hQuit) CloseHandle(m_hQuit);
}

bool CSourceCardClock::Open(uint32_t device) {
    Close();
    if (!m_hQuit || !WinmmCalls() || WinmmCalls()->waveOutGetNumDevs() == 0) return false;
    HWAVEOUT handle = nullptr;
    if (WinmmCalls()->waveOutOpen(&handle, device, &m_wfx, DWORD_PTR(WaveOutCB), DWORD_PTR(this), CALLBACK_FUNCTION) !=
            MMSYSERR_NOERROR ||
        !handle) {
        return false;
    }
    m_hWaveOut = handle;
    // A failed allocation leaves NULL here and is caught by the check below, where Close undoes
    // what was made.
    for (CWavehdrBuffer*& buffer : m_pBuffers) buffer = new (std::nothrow) CWavehdrBuffer(handle);
    // The count starts at its maximum because the device holds no buffer yet.
    m_hFreeBuffers = CreateSemaphoreW(nullptr, kBuffers, kBuffers, nullptr);
    m_nCurrent = 0;
    m_bWait = 1;
    if (m_hFreeBuffers && std::all_of(std::begin(m_pBuffers), std::end(m_pBuffers), [](CWavehdrBuffer* b) { return b; }))
        return true;
    Close();
    return false;
}

void CSourceCardClock::Close() {
    // Stop comes first: it ends the thread that uses the buffers and takes them back from the
    // device before they are deleted and the device is closed.
    Stop();
    for (CWavehdrBuffer*& buffer : m_pBuffers) {
        delete buffer;
        buffer = nullptr;
    }
    if (m_hWaveOut) WinmmCalls()->waveOutClose(m_hWaveOut);
    m_hWaveOut = nullptr;
    if (m_hFreeBuffers) CloseHandle(m_hFreeBuffers);
    m_hFreeBuffers = nullptr;
}

void CSourceCardClock::StartWithPeriodBytes(uint32_t period_bytes) {
    Stop();
    // This follows Stop because buffers handed back by waveOutReset tick the clock too, and would
    // otherwise count towards the new run.
    ResetTicks();
    m_nPeriodBytes = period_bytes;
    if (!m_hWaveOut || period_bytes == 0) return;
    bool ready = true;
    for (CWavehdrBuffer* buffer : m_pBuffers) ready = buffer->Prepare(period_bytes) && ready;
    // A buffer without a block is never written: the clock then does not tick.
    if (!ready) return;
    ResetEvent(m_hQuit);
    m_hThread = CreateThread(nullptr, 0, WaveOutSilenceThread, this, 0, nullptr);
    if (m_hThread) SetThreadPriority(m_hThread, THREAD_PRIORITY_TIME_CRITICAL);
}

void CSourceCardClock::Stop() {
    // The thread must end before the reset below, or it would queue the returned buffers again.
    if (m_hThread) {
        SetEvent(m_hQuit);
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    // The device hands back the buffers it still holds before they are prepared again or freed.
    if (m_hWaveOut) WinmmCalls()->waveOutReset(m_hWaveOut);
}

bool CSourceCardClock::Write(const uint8_t* data, uint32_t len) {
    while (len > 0) {
        if (m_bWait) {
            const HANDLE waits[] = {m_hQuit, m_hFreeBuffers};
            // The quit event is listed first, so it wins when a buffer is free at the same time.
            if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
            m_bWait = 0;
        }
        CWavehdrBuffer* buffer = m_pBuffers[m_nCurrent];
        const uint32_t copied = buffer->Fill(data, len);
        // A partly filled buffer stays current with m_bWait at 0, so the next call goes on filling
        // it without taking another semaphore slot.
        if (!buffer->IsFull()) return true;
        buffer->Queue();
        m_bWait = 1;
        m_nCurrent = (m_nCurrent + 1) % kBuffers;
        data += copied;
        len -= copied;
    }
    return true;
}

DWORD WINAPI CSourceCardClock::WaveOutSilenceThread(void* context) {
    CSourceCardClock* clock = static_cast<CSourceCardClock*>(context);
    if (!clock->m_hWaveOut) return 0;
    const uint32_t bytes = clock->m_nPeriodBytes;
    uint8_t* silence = static_cast<uint8_t*>(calloc(bytes, 1));
    if (!silence) return 0;
    // The silence is as long as one buffer, so a successful Write queues exactly one.
    while (clock->Write(silence, bytes)) {
    }
    free(silence);
    return 0;
}

void CALLBACK CSourceCardClock::WaveOutCB(HWAVEOUT, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
    // Opening and closing the device call back as well, and must neither free a slot nor tick.
    if (message != WOM_DONE) return;
    CSourceCardClock* clock = reinterpret_cast<CSourceCardClock*>(instance);
    ReleaseSemaphore(clock->m_hFreeBuffers, 1, nullptr);
    clock->Tick();
}
