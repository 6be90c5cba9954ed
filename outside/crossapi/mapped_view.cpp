/*
 * Measures views with VirtualQuery and opens named mappings read-only, keeping a view only when
 * its size could be measured.
 */
#include "outside/crossapi/mapped_view.h"

size_t ViewBytes(const void* view) {
    MEMORY_BASIC_INFORMATION info;
    if (!view || VirtualQuery(view, &info, sizeof info) != sizeof info) return 0;
    // RegionSize counts whole pages: with 4 KB pages, a 100-byte mapping gives 4096.
    return info.State == MEM_COMMIT ? info.RegionSize : 0;
}

bool CReadOnlyView_t::Open(const wchar_t* name) {
    Close();
    m_hMapping = OpenFileMappingW(FILE_MAP_READ, FALSE, name);
    if (m_hMapping) m_pView = MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0);
    m_nBytes = ViewBytes(m_pView);
    if (m_nBytes != 0) return true;
    Close();
    return false;
}

void CReadOnlyView_t::Close() {
    if (m_pView) UnmapViewOfFile(m_pView);
    if (m_hMapping) CloseHandle(m_hMapping);
    m_hMapping = nullptr;
    m_pView = nullptr;
    m_nBytes = 0;
}
