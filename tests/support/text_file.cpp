/*
 * Reads and writes whole files as raw bytes, with no translation of line ends.
 */
#include "tests/support/text_file.h"

#include <windows.h>

#include <cstdio>

namespace qctest {

std::string ReadTextFile(const std::wstring& path) {
    // Shares everything, so a file that its writer still has open can be read.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string text;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(h, buffer, sizeof(buffer), &got, nullptr) && got) text.append(buffer, got);
    CloseHandle(h);
    return text;
}

bool WriteTextFile(const std::wstring& path, const std::string& text) {
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) return false;
    // Buffered bytes may reach the disk only in fclose, so its result counts too; it is called
    // first so that a short write also closes the file.
    const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
    return fclose(f) == 0 && written;
}

}  // namespace qctest
