/*
 * Keeps one append-only file handle behind a lock, so that threads can write lines while another
 * opens or closes the file. Without an open file, Write drops the line silently.
 */
#include "outside/logging/line_file.h"

#include <cstring>

bool CLineFile::Open(const wchar_t* path, bool append) {
    Close();
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    // Emptying needs its own short-lived handle: the lasting one has only FILE_APPEND_DATA, which
    // makes the system place each write at the end.
    if (!append) {
        HANDLE empty = CreateFileW(path, GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (empty == INVALID_HANDLE_VALUE) return false;
        CloseHandle(empty);
    }
    // Every line goes to the end, after any other writer's lines.
    HANDLE h = CreateFileW(path, FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ATLock_t hold(&m_lock);
    m_hFile = h;
    return h != INVALID_HANDLE_VALUE;
}

void CLineFile::Close() {
    ATLock_t hold(&m_lock);
    if (m_hFile != INVALID_HANDLE_VALUE) CloseHandle(m_hFile);
    m_hFile = INVALID_HANDLE_VALUE;
}

void CLineFile::Write(const char* text) {
    size_t len = std::strlen(text);
    bool newline = len == 0 || text[len - 1] != '\n';
    // Held across both writes, so another thread's text cannot land between a line and its line
    // break.
    ATLock_t hold(&m_lock);
    if (m_hFile == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(m_hFile, text, DWORD(len), &written, nullptr);
    if (newline) WriteFile(m_hFile, "\n", 1, &written, nullptr);
}
