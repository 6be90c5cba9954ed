// CShareMem: one named file mapping with its view and, when asked, its companion mutex;
// CreateGlobalEvent and CreateGlobalMutex: a named event and mutex. All carry the shared
// security, so that processes of every user may open and use them.
#pragma once

#include <windows.h>

#include <cstdint>

class CShareMem {
public:
    CShareMem() : m_hMapping(nullptr), m_pView(nullptr), m_nSize(0), m_hMutex(nullptr) {}
    virtual ~CShareMem() { Close(); }
    CShareMem(const CShareMem&) = delete;
    CShareMem& operator=(const CShareMem&) = delete;

    // size not 0: creates the mapping of that size, or takes the existing one of that name with
    // its contents (false when it is smaller). size 0: opens an existing mapping by name for
    // reading and writing, as a client. withMutex adds the companion mutex "NAME_MUTEX".
    // True when the view is mapped.
    virtual bool Open(const wchar_t* name, uint32_t size, bool withMutex);
    // As Open without the mutex, for a mapping that only its maker writes: other users may map
    // it for reading only, and size 0 opens it for reading.
    bool OpenForReaders(const wchar_t* name, uint32_t size);
    // Unmaps and closes; safe on a closed object.
    virtual void Close();

    HANDLE m_hMapping;
    void* m_pView;     // NULL when closed
    uint32_t m_nSize;  // the size asked at creation; 0 when opened by name or closed
    HANDLE m_hMutex;

private:
    // userAccess: what every user may do with the mapping, and how a client (size 0) opens it.
    bool OpenWith(const wchar_t* name, uint32_t size, bool withMutex, DWORD userAccess);
    bool _CreateShareMem(const wchar_t* name, uint32_t size, DWORD userAccess);
    bool _OpenShareMem(const wchar_t* name, DWORD access);
    void Unmap();
};

// The named event with the shared security; NULL on failure.
HANDLE CreateGlobalEvent(BOOL manualReset, BOOL initialState, const wchar_t* name);
// The named mutex with the shared security, not owned; NULL on failure.
HANDLE CreateGlobalMutex(const wchar_t* name);
