/*
 * Opens a visible borderless window whose client area has exactly the requested size, and brackets
 * each preview test with server registration and COM.
 */
#include "decklink/preview/tests/preview_window.h"


#include "decklink/tests/decklink_fixture.h"

namespace dlktest {
namespace {

const wchar_t kClassName[] = L"ZRPreviewTestWindow";

ATOM RegisterTestClass() {
    WNDCLASSW wc = {};
    // The window keeps one device context for life, so the pixel format and GL context set on it
    // stay valid.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc);
}

}  // namespace

CTestWindow_t::CTestWindow_t(int width, int height) {
    // The static registers the class once per process, however many windows follow.
    static ATOM atom = RegisterTestClass();
    (void)atom;
    RECT rc = {0, 0, width, height};
    AdjustWindowRect(&rc, WS_POPUP, FALSE);
    m_hWnd = CreateWindowW(kClassName, L"preview", WS_POPUP | WS_VISIBLE, 0, 0, rc.right - rc.left,
                           rc.bottom - rc.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    EXPECT_NE(m_hWnd, nullptr);
}

CTestWindow_t::~CTestWindow_t() {
    if (m_hWnd) DestroyWindow(m_hWnd);
}

void PreviewTest::SetUp() {
    ASSERT_EQ(RunRegsvr32(false), 0u);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
}

void PreviewTest::TearDown() {
    CoUninitialize();
    RunRegsvr32(true);
}

}  // namespace dlktest
