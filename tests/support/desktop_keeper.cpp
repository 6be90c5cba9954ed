// Keeps the Wine desktop of the test prefix alive: one hidden window and a message loop until
// the harness ends the prefix. Without it the desktop process ends when the last window goes,
// and the next program that opens a window starts a new one that inherits that program's
// standard streams and holds the test runner's output open.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t*, int) {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = L"QcDesktopKeeper";
    RegisterClassW(&wc);
    if (!CreateWindowW(wc.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr))
        return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
