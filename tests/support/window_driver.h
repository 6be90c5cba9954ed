// Driving another process's windows from a test: waiting for a condition, reading texts and
// combo-box lines, and finding a process's dialogs and message boxes.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qctest {

// Polls every 50 ms until done() holds or timeout_ms passed; the last answer of done().
bool WaitFor(const std::function<bool()>& done, DWORD timeout_ms = 20000);

std::wstring WindowText(HWND w);
std::wstring WindowClass(HWND w);

// The visible top-level dialogs of a process.
std::vector<HWND> ProcessDialogs(DWORD pid);

// The first visible dialog of the process that has a control of that id; NULL when none.
HWND FindProcessDialog(DWORD pid, int control_id);

// The text of a message box (its static 0xFFFF), or empty when w is none.
std::wstring MessageBoxText(HWND w);

std::vector<std::wstring> ComboLines(HWND combo);

// Selects the line with exactly that text and tells the combo box's owner, as a choice of the
// operator does; false when no line has it.
bool ChooseComboLine(HWND combo, const std::wstring& line);

}  // namespace qctest
