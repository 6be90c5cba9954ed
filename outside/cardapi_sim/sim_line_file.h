// A text file that whole lines are appended to from several threads; other processes may
// read it meanwhile. Used for the log and for the send record.
#pragma once

#include <windows.h>

#include "service/lock.h"

class CLineFile {
public:
    CLineFile() : m_hFile(INVALID_HANDLE_VALUE) {}
    ~CLineFile() { Close(); }
    CLineFile(const CLineFile&) = delete;
    CLineFile& operator=(const CLineFile&) = delete;

    // Starts the file empty; false when it cannot be made.
    bool Open(const wchar_t* path);
    void Close();
    // Writes text as one line (a line break is added when it has none).
    void Write(const char* text);

private:
    TLock_t m_lock;
    HANDLE m_hFile;
};
