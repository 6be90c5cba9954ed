/*
 * Wraps a Win32 file handle and keeps its own copy of the file position. Both open calls go
 * through Open, which closes any earlier file first; Seek, Read and Write then move the handle and
 * m_nPosition together. A null handle means closed.
 */
#include "testsignal/riff_file.h"

bool IRiffFile::Open(const wchar_t* path, DWORD access, DWORD disposition, bool buffered) {
    Close();
    const DWORD flags = FILE_ATTRIBUTE_NORMAL | (buffered ? 0 : FILE_FLAG_NO_BUFFERING);
    HANDLE h = CreateFileW(path, access, FILE_SHARE_READ, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    m_hFile = h;
    m_nPosition = 0;
    return true;
}

bool IRiffFile::OpenRead(const wchar_t* path, bool buffered) {
    if (!Open(path, GENERIC_READ, OPEN_EXISTING, buffered)) return false;
    // Set after Open, because the Close inside it clears the flag.
    m_bReadOnly = true;
    return true;
}

bool IRiffFile::OpenWrite(const wchar_t* path, bool create, bool buffered) {
    // CREATE_ALWAYS empties an existing file, whereas OPEN_EXISTING fails when there is none.
    if (!Open(path, GENERIC_READ | GENERIC_WRITE, create ? CREATE_ALWAYS : OPEN_EXISTING, buffered)) return false;
    m_bReadOnly = false;
    return true;
}

bool IRiffFile::Close() {
    if (!m_hFile) return false;
    CloseHandle(m_hFile);
    m_hFile = nullptr;
    m_nPosition = 0;
    m_bReadOnly = false;
    return true;
}

bool IRiffFile::Seek(int64_t offset, int origin) {
    int64_t target = 0;
    if (origin == 0)
        target = offset;
    else if (origin == 1)
        target = m_nPosition + offset;
    else if (origin == 2)
        target = GetSize() - offset;
    // Skips the system call when already there, so this succeeds even without an open file.
    if (target == m_nPosition) return true;
    LARGE_INTEGER to;
    to.QuadPart = target;
    if (!m_hFile || !SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN)) return false;
    m_nPosition = target;
    return true;
}

int64_t IRiffFile::GetSize() const {
    LARGE_INTEGER size;
    if (!m_hFile || !GetFileSizeEx(m_hFile, &size)) return 0;
    return size.QuadPart;
}

// Cuts or extends the file at the current position, so Seek comes first.
bool IRiffFile::Truncate() { return m_hFile && SetEndOfFile(m_hFile); }

int IRiffFile::Read(void* buf, int n) {
    DWORD got = 0;
    if (!m_hFile || n < 0 || !ReadFile(m_hFile, buf, DWORD(n), &got, nullptr))
        return m_nPosition < GetSize() ? 0 : -1;
    m_nPosition += got;
    return int(got);
}

int IRiffFile::Write(const void* buf, int n) {
    DWORD put = 0;
    if (!m_hFile || m_bReadOnly || n < 0 || !WriteFile(m_hFile, buf, DWORD(n), &put, nullptr)) return 0;
    m_nPosition += put;
    return int(put);
}
