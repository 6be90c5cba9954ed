// A text file that whole lines are appended to from several threads; other processes may
// read it meanwhile. The stand-ins' logs and the simulated card's send record.
#pragma once

#include <windows.h>

#include "service/lock.h"

class CLineFile {
public:
    CLineFile() : m_hFile(INVALID_HANDLE_VALUE) {}
    ~CLineFile() { Close(); }
    CLineFile(const CLineFile&) = delete;
    CLineFile& operator=(const CLineFile&) = delete;

    // Starts the file empty, or with append adds to what it holds; either way every line is
    // appended at the file's end, so that another process's lines are never overwritten. False
    // when it cannot be opened.
    bool Open(const wchar_t* path, bool append = false);
    void Close();
    // Writes text as one line (a line break is added when it has none).
    void Write(const char* text);

private:
    TLock_t m_lock;
    HANDLE m_hFile;
};
