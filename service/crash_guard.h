// CCrashGuard_t: the crash reporter for the service's lifetime. Reports stay as minidumps in
// the folder "Crash" beside the executable and are never sent.
#pragma once

class CCrashGuard_t {
public:
    CCrashGuard_t();
    ~CCrashGuard_t();
    CCrashGuard_t(const CCrashGuard_t&) = delete;
    CCrashGuard_t& operator=(const CCrashGuard_t&) = delete;

private:
    bool m_bInstalled;
};
