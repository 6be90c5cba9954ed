#include "driverinstall/link_check.h"

bool LinkOnTheWay(const PACKAGE_FILE& file, ISetupCalls& calls, std::wstring* link) {
    std::wstring path = file.folder + L"\\" + file.name;
    // Each folder below the directory id's ends before a separator; the file ends the path.
    for (size_t end = file.id_chars + 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != L'\\') continue;
        std::wstring part = path.substr(0, end);
        DWORD attributes = calls.FileAttributes(part.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            *link = part;
            return true;
        }
    }
    return false;
}
