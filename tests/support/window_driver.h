// Driving another process's windows from a test: waiting for a condition, reading texts and
// combo-box lines, and finding a process's dialogs and message boxes.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/wait_until.h"

namespace qctest {

// How long a program under test is given to show what a test waits for.
const DWORD kShowMs = 20000;

// WaitUntil at a window's pace.
template <class F>
bool WaitFor(F shown, DWORD limit_ms = kShowMs) {
    return WaitUntil(shown, limit_ms, 50);
}

std::wstring WindowText(HWND w);
std::wstring WindowClass(HWND w);

// A window's rectangle on the screen, or in the client area of `parent`; false when it could
// not be read (the window is gone), and r is then empty. A window of another process can move
// between two reads: read each rectangle once and compare the copies.
bool ScreenRect(HWND w, RECT* r);
bool RectIn(HWND w, HWND parent, RECT* r);

// The visible top-level dialogs of a process.
std::vector<HWND> ProcessDialogs(DWORD pid);

// The first visible dialog of the process that has a control of that id; NULL when none.
HWND FindProcessDialog(DWORD pid, int control_id);

// A visible dialog of the process that has a child with this id (and, when text is not
// empty, a child showing exactly that text), waited for up to timeout_ms; NULL when none came.
HWND WaitForDialog(DWORD pid, int child_id, const std::wstring& text, DWORD timeout_ms);
// The first descendant window with the id, at any depth.
HWND FindDescendant(HWND parent, int id);
// Clicks a control of a dialog by posting its command, so that a box it opens does not block.
void PostClick(HWND dialog, int id);

// The text of a message box (its static 0xFFFF), or empty when w is none.
std::wstring MessageBoxText(HWND w);

std::vector<std::wstring> ComboLines(HWND combo);

// Selects the line with exactly that text and tells the combo box's owner, as a choice of the
// operator does; false when no line has it.
bool ChooseComboLine(HWND combo, const std::wstring& line);

}  // namespace qctest
