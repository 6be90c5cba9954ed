/*
 * Lets a test read and operate the windows of another process through window messages and
 * enumeration. Dialogs are found by process id and then told apart by a control they contain or a
 * text they show. Lookups that find nothing return null or an empty result, so a test can poll
 * them until a window appears.
 */
#include "tests/support/window_driver.h"

namespace qctest {

std::wstring WindowText(HWND w) {
    wchar_t buf[512] = {};
    // The time limit keeps a hung window from stalling the test; the zeroed buffer then reads as
    // empty text.
    SendMessageTimeoutW(w, WM_GETTEXT, 512, LPARAM(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buf;
}

std::wstring WindowClass(HWND w) {
    wchar_t buf[64] = {};
    GetClassNameW(w, buf, 64);
    return buf;
}

bool ScreenRect(HWND w, RECT* r) {
    if (GetWindowRect(w, r)) return true;
    SetRectEmpty(r);
    return false;
}

// Maps the screen rectangle's two corners into the parent's client coordinates; on failure the
// rectangle is left empty.
bool RectIn(HWND w, HWND parent, RECT* r) {
    SetLastError(ERROR_SUCCESS);
    // 0 is also the answer of a mapping that moves nothing: the last error tells them apart.
    if (ScreenRect(w, r) && (MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(r), 2) != 0 ||
                             GetLastError() == ERROR_SUCCESS))
        return true;
    SetRectEmpty(r);
    return false;
}

std::vector<HWND> ProcessDialogs(DWORD pid) {
    struct FIND {
        DWORD pid;
        std::vector<HWND> found;
    } find = {pid, {}};
    EnumWindows(
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* f = reinterpret_cast<FIND*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            // #32770 is the window class of standard dialogs, message boxes included. Hidden ones
            // are passed over.
            if (owner == f->pid && WindowClass(w) == L"#32770" && IsWindowVisible(w)) f->found.push_back(w);
            return TRUE;
        },
        LPARAM(&find));
    return find.found;
}

HWND FindProcessDialog(DWORD pid, int control_id) {
    for (HWND w : ProcessDialogs(pid)) {
        if (GetDlgItem(w, control_id)) return w;
    }
    return nullptr;
}

std::wstring MessageBoxText(HWND w) { return w ? WindowText(GetDlgItem(w, 0xFFFF)) : std::wstring(); }

std::vector<std::wstring> ComboLines(HWND combo) {
    std::vector<std::wstring> lines;
    const int n = int(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        // The box may change between the calls: a line that has gone ends the list.
        const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, i, 0);
        if (length == CB_ERR) break;
        // One more than the length, for the terminator that CB_GETLBTEXT writes; the resize below
        // drops it again.
        std::wstring line(size_t(length) + 1, L'\0');
        const LRESULT got = SendMessageW(combo, CB_GETLBTEXT, i, LPARAM(&line[0]));
        if (got == CB_ERR) break;
        line.resize(size_t(got < length ? got : length));
        lines.push_back(line);
    }
    return lines;
}

// Picks the first line that matches exactly; false, with the selection untouched, when there is
// none.
bool ChooseComboLine(HWND combo, const std::wstring& line) {
    std::vector<std::wstring> lines = ComboLines(combo);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != line) continue;
        SendMessageW(combo, CB_SETCURSEL, i, 0);
        // CB_SETCURSEL does not notify the parent as a user's choice does, so the notification is
        // sent by hand; without it the dialog would not react.
        SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE), LPARAM(combo));
        return true;
    }
    return false;
}

// Searches all levels below the parent, where GetDlgItem sees only direct children. The first
// match stops the enumeration.
HWND FindDescendant(HWND parent, int id) {
    struct FIND {
        int id;
        HWND found;
    } find = {id, nullptr};
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM p) CALLBACK -> BOOL {
            auto* f = reinterpret_cast<FIND*>(p);
            if (GetDlgCtrlID(w) != f->id) return TRUE;
            f->found = w;
            return FALSE;
        },
        LPARAM(&find));
    return find.found;
}

// Polls until a visible dialog of the process has the control and, unless text is empty, a direct
// child with exactly that text. Null after the time-out.
HWND WaitForDialog(DWORD pid, int child_id, const std::wstring& text, DWORD timeout_ms) {
    auto shows_text = [&](HWND dialog) {
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            if (WindowText(c) == text) return true;
        }
        return false;
    };
    HWND found = nullptr;
    WaitFor(
        [&] {
            for (HWND d : ProcessDialogs(pid)) {
                if (GetDlgItem(d, child_id) && (text.empty() || shows_text(d))) {
                    found = d;
                    return true;
                }
            }
            return false;
        },
        timeout_ms);
    return found;
}

void PostClick(HWND dialog, int id) {
    // Posted, not sent: a click whose handler opens a modal dialog would keep a sender waiting
    // until that dialog closes.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(dialog, id)));
}

}  // namespace qctest
