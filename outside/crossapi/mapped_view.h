// Views of named mappings that another process made, with the size that is really mapped, so
// that nothing is read or written past a view whatever the other side wrote into it.
#pragma once

#include <windows.h>

#include <cstddef>

// Bytes mapped from view on (0 for NULL).
size_t ViewBytes(const void* view);
inline bool ViewHolds(const void* view, size_t bytes) { return view && ViewBytes(view) >= bytes; }

// A read-only view of a whole named mapping.
class CReadOnlyView_t {
public:
    CReadOnlyView_t() : m_hMapping(nullptr), m_pView(nullptr), m_nBytes(0) {}
    ~CReadOnlyView_t() { Close(); }
    CReadOnlyView_t(const CReadOnlyView_t&) = delete;
    CReadOnlyView_t& operator=(const CReadOnlyView_t&) = delete;

    bool Open(const wchar_t* name);
    void Close();
    const void* Data() const { return m_pView; }
    size_t Bytes() const { return m_nBytes; }

private:
    HANDLE m_hMapping;
    const void* m_pView;
    size_t m_nBytes;
};
