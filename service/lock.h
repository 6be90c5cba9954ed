// TLock_t: a re-entrant critical-section lock; ATLock_t holds one for a scope.
#pragma once

#include <windows.h>

class TLock_t {
public:
    TLock_t() { InitializeCriticalSection(&m_cs); }
    virtual ~TLock_t() { DeleteCriticalSection(&m_cs); }
    TLock_t(const TLock_t&) = delete;
    TLock_t& operator=(const TLock_t&) = delete;

    virtual void Lock() { EnterCriticalSection(&m_cs); }
    virtual void Unlock() { LeaveCriticalSection(&m_cs); }
    // Takes the lock only when no other thread holds it.
    virtual bool TryLock() { return TryEnterCriticalSection(&m_cs) != FALSE; }

private:
    CRITICAL_SECTION m_cs;
};

class ATLock_t {
public:
    explicit ATLock_t(TLock_t* lock) : m_pLock(lock) { m_pLock->Lock(); }
    virtual ~ATLock_t() { m_pLock->Unlock(); }
    ATLock_t(const ATLock_t&) = delete;
    ATLock_t& operator=(const ATLock_t&) = delete;

private:
    TLock_t* m_pLock;
};
