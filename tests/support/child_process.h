// Runs a helper program of the build from a test and collects what it prints.
#pragma once

#include <windows.h>

#include <string>

struct CHILD_RESULT {
    bool ran;            // the program started and ended within the time-out
    DWORD exit_code;
    std::string output;  // standard output and standard error
};

// Runs `program` (a file name in the folder of the running test program) with `arguments`,
// waits up to timeout_ms and ends it by its handle when it is still running then.
CHILD_RESULT RunBesideTest(const wchar_t* program, const std::wstring& arguments, DWORD timeout_ms);
