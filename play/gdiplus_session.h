// CGdiplusSession_t: GDI+ started once for the program and shut down only when it started.
#pragma once

#include <windows.h>

#include <cstdint>

class CGdiplusSession_t {
public:
    CGdiplusSession_t() : m_nToken(0) {}
    ~CGdiplusSession_t() { Shutdown(); }
    CGdiplusSession_t(const CGdiplusSession_t&) = delete;
    CGdiplusSession_t& operator=(const CGdiplusSession_t&) = delete;

    bool Startup();
    void Shutdown();

private:
    ULONG_PTR m_nToken;
};
