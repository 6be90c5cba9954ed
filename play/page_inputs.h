// Inputs of the output test's source pages: file paths typed or browsed into an edit.
#pragma once

#include <windows.h>

enum { PAGE_PATH_CHARS = MAX_PATH };

// The text of the edit when it fits a path buffer; otherwise a message box with `message`
// over the page and false.
bool ReadEditPath(HWND page, int edit_id, wchar_t (&path)[PAGE_PATH_CHARS], const wchar_t* message);

// An open-file dialog for an existing file (filter parts separated by '|'); the chosen path
// goes into the edit.
void BrowseForFile(HWND page, int edit_id, const wchar_t* filter, const wchar_t* title);
