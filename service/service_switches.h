// The service program's command-line switches "/install", "/uninstall", "/start" and "/stop",
// compared without case over at most 10 characters. Each prints one result line.
#pragma once

// False when `arg` is no switch; else runs it and sets *exit_code (0 success, 1 failure).
bool RunServiceSwitch(const char* arg, int* exit_code);
