// The windows of a program under test: its visible top-level dialogs (message boxes among
// them), found by a control they hold or a text they show, and their controls' texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qctest {

std::wstring WindowText(HWND window);
// Visible top-level dialogs (class #32770) of the process.
std::vector<HWND> ProcessDialogs(DWORD pid);
// A visible dialog of the process that has a child with this id (and, when text is not
// empty, a child showing exactly that text), waited for up to timeout_ms; NULL when none came.
HWND WaitForDialog(DWORD pid, int child_id, const std::wstring& text, DWORD timeout_ms);
// The first descendant window with the id, at any depth.
HWND FindDescendant(HWND parent, int id);
// Clicks a control of a dialog by posting its command, so that a box it opens does not block.
void PostClick(HWND dialog, int id);

}  // namespace qctest
