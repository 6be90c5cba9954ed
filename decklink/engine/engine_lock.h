// CEngineLock_t: a critical section whose making can fail and says so, for the engine and its
// parts; CEngineLocker_t holds one for a scope.
#pragma once

#include <windows.h>

class CEngineLock_t {
public:
    CEngineLock_t() = default;
    ~CEngineLock_t() {
        if (m_bMade) DeleteCriticalSection(&m_cs);
    }
    CEngineLock_t(const CEngineLock_t&) = delete;
    CEngineLock_t& operator=(const CEngineLock_t&) = delete;

    // False when the critical section could not be made; the lock is then not to be used.
    bool Init() {
        if (!m_bMade) m_bMade = InitializeCriticalSectionAndSpinCount(&m_cs, 0) != FALSE;
        return m_bMade;
    }
    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
    bool m_bMade = false;
};

class CEngineLocker_t {
public:
    explicit CEngineLocker_t(CEngineLock_t& lock) : m_lock(lock) { m_lock.Enter(); }
    ~CEngineLocker_t() { m_lock.Leave(); }
    CEngineLocker_t(const CEngineLocker_t&) = delete;
    CEngineLocker_t& operator=(const CEngineLocker_t&) = delete;

private:
    CEngineLock_t& m_lock;
};
