// Simulated cards for the tools' in-process tests: cards of type 6 described in a folder of the
// test's own, serials carrying the process id (test cases run side by side), the card API
// initialised in tool mode.
#pragma once

#include <windows.h>

#include <string>

// Card i's serial.
GUID ToolCardSerial(int card);
// Writes "cards.ini" into folder with count cards and the erase scaled by percent, points the
// card API at it and initialises it; false when any step fails.
bool StartToolCards(const std::wstring& folder, int count, int percent);
