/*
 * Moves file paths between an edit control and fixed buffers of PAGE_PATH_CHARS characters.
 */
#include "play/page_inputs.h"

#include <commdlg.h>

#include <string>

#include "play/play_app.h"

bool ReadEditPath(HWND page, int edit_id, wchar_t (&path)[PAGE_PATH_CHARS], const wchar_t* message) {
    path[0] = 0;
    HWND edit = GetDlgItem(page, edit_id);
    // The terminating NUL needs a place, so at most PAGE_PATH_CHARS - 1 characters pass. An empty
    // edit succeeds with an empty path.
    if (GetWindowTextLengthW(edit) >= PAGE_PATH_CHARS) {
        MessageBoxW(page, message, kAppName, MB_OK | MB_ICONWARNING);
        return false;
    }
    GetWindowTextW(edit, path, PAGE_PATH_CHARS);
    return true;
}

void BrowseForFile(HWND page, int edit_id, const wchar_t* filter, const wchar_t* title) {
    // The filter's '|' separators become the NULs that the open-file dialog expects.
    std::wstring f(filter);
    // A filter ending in '|' gets its closing double NUL from this one and the string's own.
    for (wchar_t& c : f)
        if (c == L'|') c = 0;
    wchar_t path[PAGE_PATH_CHARS] = {};
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = page;
    ofn.lpstrFilter = f.c_str();
    ofn.lpstrFile = path;
    ofn.nMaxFile = PAGE_PATH_CHARS;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    // Cancelling leaves the edit unchanged.
    if (GetOpenFileNameW(&ofn)) SetWindowTextW(GetDlgItem(page, edit_id), path);
}
