/*
 * Keeps one GDI+ session. A nonzero token marks it as running, so repeated Startup or Shutdown
 * calls do nothing more.
 */
#include "play/gdiplus_session.h"

#include <objidl.h>
#include <gdiplus.h>

bool CGdiplusSession_t::Startup() {
    if (m_nToken) return true;
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    m_nToken = token;
    return true;
}

void CGdiplusSession_t::Shutdown() {
    if (m_nToken) Gdiplus::GdiplusShutdown(m_nToken);
    m_nToken = 0;
}
