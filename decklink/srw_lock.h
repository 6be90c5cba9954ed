// CSrwLock_t: a slim reader/writer lock taken exclusively; ASrwLock_t holds it for a scope.
#pragma once

#include <windows.h>

class CSrwLock_t {
public:
    CSrwLock_t() = default;
    CSrwLock_t(const CSrwLock_t&) = delete;
    CSrwLock_t& operator=(const CSrwLock_t&) = delete;
    void Lock() { AcquireSRWLockExclusive(&m_lock); }
    void Unlock() { ReleaseSRWLockExclusive(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

class ASrwLock_t {
public:
    explicit ASrwLock_t(CSrwLock_t& lock) : m_lock(lock) { m_lock.Lock(); }
    ~ASrwLock_t() { m_lock.Unlock(); }
    ASrwLock_t(const ASrwLock_t&) = delete;
    ASrwLock_t& operator=(const ASrwLock_t&) = delete;

private:
    CSrwLock_t& m_lock;
};
