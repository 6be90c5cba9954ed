// A Win32 file with a tracked position, the file layer of the WAV reader.
#pragma once

#include <windows.h>

#include <cstdint>

class IRiffFile {
public:
    IRiffFile() : m_hFile(nullptr), m_nPosition(0), m_bReadOnly(true) {}
    virtual ~IRiffFile() { Close(); }
    IRiffFile(const IRiffFile&) = delete;
    IRiffFile& operator=(const IRiffFile&) = delete;

    virtual bool IsOpen() const { return m_hFile != nullptr; }
    // An existing file, shared for reading; buffered false opens it without system buffering.
    virtual bool OpenRead(const wchar_t* path, bool buffered);
    // create true creates or truncates the file, false opens an existing one.
    virtual bool OpenWrite(const wchar_t* path, bool create, bool buffered);
    virtual bool Close();
    virtual int64_t Tell() const { return m_nPosition; }
    // origin 0: from the start; 1: from the position; 2: offset bytes before the end.
    virtual bool Seek(int64_t offset, int origin);
    virtual int64_t GetSize() const;
    virtual bool Truncate();
    // Bytes read; on failure 0 before the end of the file and -1 at or after it.
    virtual int Read(void* buf, int n);
    // Bytes written; 0 when closed, read-only or failing.
    virtual int Write(const void* buf, int n);

private:
    bool Open(const wchar_t* path, DWORD access, DWORD disposition, bool buffered);

    HANDLE m_hFile;
    int64_t m_nPosition;
    bool m_bReadOnly;
};
