/*
 * Derives ticks from the pace at which a sound device plays a looping buffer of silence. Open must
 * succeed first, as it makes the device object that MakeBuffer needs. Each start drops the former
 * thread and buffer, builds a buffer with one event at the start of each half, and runs a thread
 * that turns either event into a Tick. Stop joins that thread before it releases the buffer.
 */
#include "decklink/clocks/dsound_clock.h"

#include <cstring>

CDSoundClock::CDSoundClock()
    : m_hEvents{CreateEventW(nullptr, FALSE, FALSE, nullptr), CreateEventW(nullptr, FALSE, FALSE, nullptr)} {}

CDSoundClock::~CDSoundClock() {
    // Joins the thread while the events it waits on and the subscribers it ticks still exist.
    Stop();
    if (m_pDSound) m_pDSound->Release();
    if (m_hWnd) DestroyWindow(m_hWnd);
    for (HANDLE event : m_hEvents) {
        if (event) CloseHandle(event);
    }
}

bool CDSoundClock::Open(uint32_t) {
    if (!m_hEvents[0] || !m_hEvents[1]) return false;
    if (FAILED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                reinterpret_cast<void**>(&m_pDSound)))) {
        m_pDSound = nullptr;
        return false;
    }
    // From here on, a failure leaves what was made for the destructor to release.
    if (FAILED(m_pDSound->Initialize(nullptr))) return false;
    // SetCooperativeLevel needs a window; this one is never shown.
    m_hWnd = CreateWindowExW(0, L"STATIC", L"aaa", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    return m_hWnd && SUCCEEDED(m_pDSound->SetCooperativeLevel(m_hWnd, DSSCL_NORMAL));
}

void CDSoundClock::StartWithPeriodBytes(uint32_t period_bytes) {
    Stop();
    ResetTicks();
    if (!MakeBuffer(period_bytes)) return;
    m_pBuffer->SetCurrentPosition(0);
    m_pBuffer->SetVolume(0);
    m_pBuffer->Play(0, 0, DSBPLAY_LOOPING);
    // Stop leaves the flag at 1, and a new thread that saw it would end at once.
    m_bQuit = 0;
    m_hThread = CreateThread(nullptr, 0, DSoundNotifyThread, this, 0, nullptr);
}

bool CDSoundClock::MakeBuffer(uint32_t period_bytes) {
    // The upper limit keeps 2 * period_bytes within 32 bits.
    if (!m_pDSound || period_bytes == 0 || period_bytes > UINT32_MAX / 2) return false;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(desc);
    // Global focus keeps the buffer playing while other programs' windows are in front, as the
    // hidden window never has the focus.
    desc.dwFlags = DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = 2 * period_bytes;
    desc.lpwfxFormat = &m_wfx;
    IDirectSoundBuffer* buffer = nullptr;
    if (FAILED(m_pDSound->CreateSoundBuffer(&desc, &buffer, nullptr))) return false;
    const HRESULT hr = buffer->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void**>(&m_pBuffer));
    buffer->Release();
    if (FAILED(hr)) {
        m_pBuffer = nullptr;
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        // A period of 3840 bytes puts the notifications at 0 and 3840 of 7680, so one comes every
        // 40 ms.
        m_notify[i] = {DWORD(i) * period_bytes, m_hEvents[i]};
        // The events outlive each buffer, so a signal left from the last run would tick too early.
        ResetEvent(m_hEvents[i]);
    }
    IDirectSoundNotify* notify = nullptr;
    if (FAILED(m_pBuffer->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)))) {
        ReleaseBuffer();
        return false;
    }
    notify->SetNotificationPositions(2, m_notify);
    notify->Release();
    ZeroBuffer();
    return true;
}

void CDSoundClock::ZeroBuffer() {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT hr = m_pBuffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER);
    // A lost buffer has to be restored before it can be locked, and is tried once more.
    if (hr == DSERR_BUFFERLOST) {
        m_pBuffer->Restore();
        hr = m_pBuffer->Lock(0, 0, &part1, &bytes1, &part2, &bytes2, DSBLOCK_ENTIREBUFFER);
    }
    if (FAILED(hr)) return;
    memset(part1, 0, bytes1);
    if (part2) memset(part2, 0, bytes2);
    m_pBuffer->Unlock(part1, bytes1, part2, bytes2);
}

void CDSoundClock::ReleaseBuffer() {
    if (!m_pBuffer) return;
    m_pBuffer->Stop();
    m_pBuffer->Release();
    m_pBuffer = nullptr;
}

void CDSoundClock::Stop() {
    if (m_hThread) {
        m_bQuit = 1;
        WaitForSingleObject(m_hThread, INFINITE);  // the thread looks at the flag every 500 ms at most
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    ReleaseBuffer();
}

DWORD WINAPI CDSoundClock::DSoundNotifyThread(void* context) {
    CDSoundClock* clock = static_cast<CDSoundClock*>(context);
    while (!clock->m_bQuit) {
        // When both events are set, one wait takes the first and the next pass the second, so
        // neither tick is lost.
        if (WaitForMultipleObjects(2, clock->m_hEvents, FALSE, 500) != WAIT_FAILED) clock->Tick();
    }
    return 0;
}
