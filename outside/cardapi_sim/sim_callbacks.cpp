/*
 * Posted changes go into a ring that one worker thread empties, looking up the registered function
 * at delivery, not at posting. m_cs guards the registrations, the ring and the record of the call
 * in progress; it is released while a callback runs, so a callback may call back into the class.
 * Switching off clears the entry first, then waits on m_cvIdle for the worker to record the end of
 * the call. Posts are dropped unless the thread is running.
 */
#include "outside/cardapi_sim/sim_callbacks.h"

#include <cstring>

#include "cardapi/zrresult.h"

CSimCallbacks::CSimCallbacks()
    : m_deviceCb(nullptr),
      m_deviceCtx(nullptr),
      m_nHead(0),
      m_nCount(0),
      m_nRunningCard(kNone),
      m_nRunningPort(0),
      m_bQuit(false),
      m_hWake(nullptr),
      m_hThread(nullptr),
      m_nThreadId(0) {
    InitializeCriticalSection(&m_cs);
    InitializeConditionVariable(&m_cvIdle);
    // A null cb marks a port without a registration. m_queue needs no clearing, as just the
    // m_nCount entries from m_nHead on are read.
    std::memset(m_signal, 0, sizeof(m_signal));
}

CSimCallbacks::~CSimCallbacks() {
    Stop();
    DeleteCriticalSection(&m_cs);
}

bool CSimCallbacks::Start() {
    m_bQuit = false;
    m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hWake) return false;
    m_hThread = CreateThread(nullptr, 0, &CSimCallbacks::CallbackThread, this, 0, &m_nThreadId);
    return m_hThread != nullptr;
}

void CSimCallbacks::Stop() {
    EnterCriticalSection(&m_cs);
    // Set under the lock, so that a later Post neither queues nor signals the handle closed below.
    m_bQuit = true;
    m_nCount = 0;
    LeaveCriticalSection(&m_cs);
    if (m_hThread) {
        SetEvent(m_hWake);
        // A callback that calls Stop would wait for its own thread forever; there the loop ends
        // once the callback has returned.
        if (GetCurrentThreadId() != m_nThreadId) WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    if (m_hWake) CloseHandle(m_hWake);
    m_hWake = nullptr;
}

int CSimCallbacks::WaitIdle(int card, int port) {
    if (GetCurrentThreadId() == m_nThreadId) return ZR_OK;
    const ULONGLONG deadline = GetTickCount64() + kWaitMs;
    while (m_nRunningCard == card && (card == kDevice || m_nRunningPort == port)) {
        ULONGLONG now = GetTickCount64();
        if (now >= deadline) return ZR_ERR_TIME_OUT;
        // The sleep gives up m_cs so that Run can record the end of the call. A wake-up meant for
        // another call goes round again with the time left: 3800 ms after 1200.
        SleepConditionVariableCS(&m_cvIdle, &m_cs, DWORD(deadline - now));
    }
    return ZR_OK;
}

void CSimCallbacks::SetSignalCallback(int card, int port, ZRAPI_SIGNAL_CHANGE_CB cb, void* ctx) {
    EnterCriticalSection(&m_cs);
    m_signal[card][port].cb = cb;
    m_signal[card][port].ctx = ctx;
    LeaveCriticalSection(&m_cs);
}

int CSimCallbacks::WaitSignalIdle(int card, int port) {
    EnterCriticalSection(&m_cs);
    const int result = WaitIdle(card, port);
    LeaveCriticalSection(&m_cs);
    return result;
}

int CSimCallbacks::SetDeviceCallback(ZRAPI_DEVICE_CHANGED_CB cb, void* ctx) {
    EnterCriticalSection(&m_cs);
    m_deviceCb = cb;
    m_deviceCtx = ctx;
    int result = cb ? 0 : WaitIdle(kDevice, 0);
    LeaveCriticalSection(&m_cs);
    return result;
}

int CSimCallbacks::ClearCard(int card) {
    int result = 0;
    for (int port = 0; port < ZRAPI_MAX_PORTS; ++port) {
        SetSignalCallback(card, port, nullptr, nullptr);
        int r = WaitSignalIdle(card, port);
        // A port that times out does not keep the others from being switched off; the last error
        // is returned.
        if (r) result = r;
    }
    return result;
}

bool CSimCallbacks::HasSignalCallback(int card, int port) {
    EnterCriticalSection(&m_cs);
    const bool on = m_signal[card][port].cb != nullptr;
    LeaveCriticalSection(&m_cs);
    return on;
}

void CSimCallbacks::Post(const CHANGE& change) {
    EnterCriticalSection(&m_cs);
    if (!m_bQuit && m_hThread) {
        if (m_nCount == kQueue) {  // the oldest change gives way
            m_nHead = (m_nHead + 1) % kQueue;
            --m_nCount;
        }
        // With m_nHead 60 and 10 entries queued, the change goes to slot 70 % 64 = 6.
        m_queue[(m_nHead + m_nCount) % kQueue] = change;
        ++m_nCount;
        SetEvent(m_hWake);
    }
    LeaveCriticalSection(&m_cs);
}

void CSimCallbacks::PostSignalChange(int card, int port, uint64_t value) { Post({card, port, value, 0}); }

void CSimCallbacks::PostDeviceChange(uint64_t value1, uint64_t value2) { Post({kDevice, 0, value1, value2}); }

DWORD WINAPI CSimCallbacks::CallbackThread(void* param) {
    static_cast<CSimCallbacks*>(param)->Run();
    return 0;
}

void CSimCallbacks::Run() {
    EnterCriticalSection(&m_cs);
    while (!m_bQuit) {
        if (m_nCount == 0) {
            LeaveCriticalSection(&m_cs);
            // The event stays set until a wait takes it, so a Post made since the unlock is not
            // missed. A leftover signal just leads to another look at the count.
            WaitForSingleObject(m_hWake, INFINITE);
            EnterCriticalSection(&m_cs);
            continue;
        }
        CHANGE c = m_queue[m_nHead];
        m_nHead = (m_nHead + 1) % kQueue;
        --m_nCount;
        // The registration is read under the lock: a switch that returned before this is final.
        const bool device = c.card == kDevice;
        // m_signal may be indexed for signal changes only: kDevice is -1 and lies outside the
        // table.
        ZRAPI_SIGNAL_CHANGE_CB signalCb = device ? nullptr : m_signal[c.card][c.port].cb;
        ZRAPI_DEVICE_CHANGED_CB deviceCb = device ? m_deviceCb : nullptr;
        void* ctx = device ? m_deviceCtx : m_signal[c.card][c.port].ctx;
        if (!signalCb && !deviceCb) continue;
        m_nRunningCard = c.card;
        m_nRunningPort = c.port;
        LeaveCriticalSection(&m_cs);
        if (device) {
            deviceCb(c.value1, c.value2, ctx);
        } else {
            signalCb(c.value1, ctx);
        }
        EnterCriticalSection(&m_cs);
        m_nRunningCard = kNone;
        WakeAllConditionVariable(&m_cvIdle);
    }
    LeaveCriticalSection(&m_cs);
}
