/*
 * Finds a process's dialogs by polling: WaitForDialog takes a fresh list from ProcessDialogs on
 * each pass and tests every dialog's direct children by id and text. ProcessDialogs and
 * FindDescendant pass a local struct through the LPARAM of an enumeration that finishes before it
 * returns, so the pointer stays valid in the callbacks. PostClick only queues its message and
 * returns before the dialog has handled it.
 */
#include "tests/support/process_windows.h"

namespace qctest {

std::wstring WindowText(HWND window) {
    // Holds 511 characters and the terminator; longer texts are cut, and a window without text
    // gives "".
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return text;
}

std::vector<HWND> ProcessDialogs(DWORD pid) {
    struct FIND {
        DWORD pid;
        std::vector<HWND> found;
    } find = {pid, {}};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<FIND*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t cls[16] = L"";
            GetClassNameW(w, cls, 16);
            if (owner == f->pid && lstrcmpW(cls, L"#32770") == 0 && IsWindowVisible(w)) f->found.push_back(w);
            return TRUE;
        },
        LPARAM(&find));
    return find.found;
}

HWND FindDescendant(HWND parent, int id) {
    struct FIND {
        int id;
        HWND found;
    } find = {id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) -> BOOL {
            auto* f = reinterpret_cast<FIND*>(p);
            // TRUE moves on to the next window and FALSE ends the enumeration, so the first match
            // is kept. EnumChildWindows descends into grandchildren by itself.
            if (GetDlgCtrlID(w) != f->id) return TRUE;
            f->found = w;
            return FALSE;
        },
        LPARAM(&find));
    return find.found;
}

namespace {

bool ShowsText(HWND dialog, const std::wstring& text) {
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (WindowText(c) == text) return true;
    }
    return false;
}

}  // namespace

HWND WaitForDialog(DWORD pid, int child_id, const std::wstring& text, DWORD timeout_ms) {
    for (ULONGLONG end = GetTickCount64() + timeout_ms;;) {
        for (HWND d : ProcessDialogs(pid)) {
            if (GetDlgItem(d, child_id) && (text.empty() || ShowsText(d, text))) return d;
        }
        // The deadline is tested after a full pass, so a timeout of 0 still looks once.
        if (GetTickCount64() > end) return nullptr;
        Sleep(50);
    }
}

void PostClick(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

}  // namespace qctest
