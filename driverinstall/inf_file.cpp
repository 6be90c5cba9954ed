/*
 * Reads from an INF, through SetupAPI, what installing and removing need. The path runs from
 * [Manufacturer] to the models section for this system (LoadModelsSection), from its lines to the
 * install sections (LoadInstallSections), and from those to the service name and the CopyFiles
 * lists. Both loaders run on first use and keep their result until Close or another Open, so Open
 * has to succeed before anything is read. Each copied file carries its destination folder or the
 * reason why it has none.
 */
#include "driverinstall/inf_file.h"

#include <objbase.h>

#include <cwchar>

#include "driverinstall/inf_decoration.h"

bool InfFile::Open(const wchar_t* file_name) {
    // Also drops the cached sections, which belong to the INF opened before.
    Close();
    m_inf = SetupOpenInfFileW(file_name, nullptr, INF_STYLE_WIN4, nullptr);
    return m_inf != INVALID_HANDLE_VALUE;
}

void InfFile::Close() {
    if (m_inf != INVALID_HANDLE_VALUE) SetupCloseInfFile(m_inf);
    m_inf = INVALID_HANDLE_VALUE;
    m_models[0] = L'\0';
    m_install_sections.clear();
}

bool InfFile::ReadField(INFCONTEXT* line, DWORD index, wchar_t* buffer, DWORD size) {
    if (SetupGetStringFieldW(line, index, buffer, size, nullptr)) return true;
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        Say(L"INF text too long: line %lu, field %lu (at most %lu characters) \n", line->Line + 1, index, size - 1);
    // Emptied so that a caller can still use the buffer as text, as GetDestinationDir does in its
    // message.
    buffer[0] = L'\0';
    return false;
}

bool InfFile::ReadKeyField(const wchar_t* section, const wchar_t* key, DWORD index, wchar_t* buffer, DWORD size) {
    INFCONTEXT line;
    return m_inf != INVALID_HANDLE_VALUE && SetupFindFirstLineW(m_inf, section, key, &line) &&
           ReadField(&line, index, buffer, size);
}

bool InfFile::SectionExists(const wchar_t* name) {
    return SetupGetLineCountW(m_inf, name) >= 0;
}

bool InfFile::GetClassGuid(GUID* guid, wchar_t* class_name, DWORD size) {
    // A GUID in braces takes 38 characters, and the NUL makes 39.
    wchar_t text[39];
    if (!ReadKeyField(L"Version", L"ClassGUID", 1, text, 39) || FAILED(CLSIDFromString(text, guid))) return false;
    return !class_name || ReadKeyField(L"Version", L"Class", 1, class_name, size);
}

bool InfFile::GetCatalogFile(wchar_t* buffer, DWORD size) {
    for (const std::wstring& key : PlatformKeyNames(L"CatalogFile", RunningSystem().architecture)) {
        INFCONTEXT line;
        // The first key present decides: if its value cannot be read, the result is false and the
        // less specific keys are not tried.
        if (m_inf != INVALID_HANDLE_VALUE && SetupFindFirstLineW(m_inf, L"Version", key.c_str(), &line))
            return ReadField(&line, 1, buffer, size);
    }
    return false;
}

bool InfFile::LoadModelsSection() {
    if (m_models[0]) return true;
    INFCONTEXT line;
    if (m_inf == INVALID_HANDLE_VALUE || !SetupFindFirstLineW(m_inf, L"Version", L"Provider", &line) ||
        !SetupFindFirstLineW(m_inf, L"Manufacturer", nullptr, &line))
        return false;
    wchar_t name[kModelsNameChars];
    // Field 1 is the base name and the rest are decorations: "Vendor,NTx86,NTamd64.10.0" on amd64
    // Windows 10 selects Vendor.NTamd64.10.0. The first [Manufacturer] line is the one read; when
    // no decoration applies, the base name itself is used.
    if (!ReadField(&line, 1, name, kModelsNameChars)) return false;
    NameList decorations;
    DWORD fields = SetupGetFieldCount(&line);
    for (DWORD i = 2; i <= fields; ++i) {
        wchar_t decoration[kModelsNameChars];
        if (ReadField(&line, i, decoration, kModelsNameChars)) decorations.push_back(decoration);
    }
    int best = BestModelsDecoration(decorations, RunningSystem());
    if (best >= 0) return JoinName(m_models, kModelsNameChars, name, decorations[best].c_str());
    wcscpy(m_models, name);
    return true;
}

bool InfFile::LoadInstallSections() {
    if (!m_install_sections.empty()) return true;
    if (!LoadModelsSection()) return false;
    INFCONTEXT line;
    for (BOOL more = SetupFindFirstLineW(m_inf, m_models, nullptr, &line); more; more = SetupFindNextLine(&line, &line)) {
        wchar_t given[kSectionNameChars];
        wchar_t name[kSectionNameChars];
        if (SetupGetFieldCount(&line) < 1 || !ReadField(&line, 1, given, kSectionNameChars)) continue;
        // X.NTamd64 (the running platform's), else X.NT, else X, as Windows installs it.
        if (!SetupDiGetActualSectionToInstallW(m_inf, given, name, kSectionNameChars, nullptr, nullptr)) {
            if (GetLastError() == ERROR_INSUFFICIENT_BUFFER) Say(L"INF name too long: %ls \n", given);
            continue;
        }
        // Names without a section are skipped, so that the first entry, from which GetServiceName
        // reads, is a section that exists.
        if (!SectionExists(name)) continue;
        // Several models can share one install section; listed twice, its files would be collected
        // twice.
        if (!ListHas(m_install_sections, name)) m_install_sections.push_back(name);
    }
    return true;
}

int InfFile::GetHardwareIds(NameList* ids) {
    ids->clear();
    if (!LoadModelsSection()) return -1;
    INFCONTEXT line;
    for (BOOL more = SetupFindFirstLineW(m_inf, m_models, nullptr, &line); more; more = SetupFindNextLine(&line, &line)) {
        // Field 1 is the install section and field 2 the hardware id; compatible ids in later
        // fields are not read. Repeated ids stay in the list, and InstallDevices skips them.
        if (SetupGetFieldCount(&line) < 2) continue;
        wchar_t id[kHardwareIdChars];
        // An id that does not fit is refused with the whole list: no device gets part of an id.
        if (!ReadField(&line, 2, id, kHardwareIdChars)) {
            ids->clear();
            return -1;
        }
        ids->push_back(id);
    }
    return int(ids->size());
}

bool InfFile::GetServiceName(wchar_t* buffer, DWORD size) {
    wchar_t section[kSectionNameChars];
    // The service comes from the first install section alone, even when further models have
    // sections of their own.
    return LoadInstallSections() && !m_install_sections.empty() &&
           JoinName(section, kSectionNameChars, m_install_sections[0].c_str(), L"Services") &&
           ReadKeyField(section, L"AddService", 1, buffer, size);
}

namespace {

struct DIRECTORY_ID {
    const wchar_t* id;
    bool system;
    const wchar_t* below;
};

const DIRECTORY_ID kDirectoryIds[] = {{L"10", false, L""}, {L"11", true, L""}, {L"12", true, L"\\Drivers"}};

const DIRECTORY_ID* FindDirectoryId(const wchar_t* id) {
    for (const DIRECTORY_ID& d : kDirectoryIds)
        if (wcscmp(id, d.id) == 0) return &d;
    return nullptr;
}

// The folder of the directory id into folder (MAX_PATH characters).
bool DirectoryOf(const DIRECTORY_ID& d, wchar_t* folder) {
    wchar_t base[MAX_PATH];
    UINT length = d.system ? GetSystemDirectoryW(base, MAX_PATH) : GetWindowsDirectoryW(base, MAX_PATH);
    // A length of MAX_PATH or more means that the buffer was too small and holds no path.
    return length > 0 && length < MAX_PATH && FormatChecked(folder, MAX_PATH, L"%ls%ls", base, d.below);
}

// Returns false so that a caller can fail in one statement. The folder stays empty, which is how
// RemoveFilesOption knows that there is none.
bool NoFolder(PACKAGE_FILE* file, bool refused, const std::wstring& why) {
    file->no_folder = why;
    file->refused = refused;
    return false;
}

}  // namespace

bool InfFile::GetDestinationDir(const wchar_t* list, PACKAGE_FILE* file) {
    *file = PACKAGE_FILE();
    INFCONTEXT line;
    // The list's own entry wins over DefaultDestDir; a null list, used for "CopyFiles=@file", goes
    // straight to the default.
    if (m_inf == INVALID_HANDLE_VALUE ||
        !((list && SetupFindFirstLineW(m_inf, L"DestinationDirs", list, &line)) ||
          SetupFindFirstLineW(m_inf, L"DestinationDirs", L"DefaultDestDir", &line)))
        return NoFolder(file, false, L"the INF gives it no destination folder");
    wchar_t id[16];
    const DIRECTORY_ID* directory = ReadField(&line, 1, id, 16) ? FindDirectoryId(id) : nullptr;
    if (!directory) return NoFolder(file, false, L"its directory id " + std::wstring(id) + L" is not 10, 11 or 12");
    const wchar_t kTooLong[] = L"its destination folder is too long";
    wchar_t folder[MAX_PATH];
    if (!DirectoryOf(*directory, folder)) return NoFolder(file, true, kTooLong);
    // Taken before a subfolder is added, so it marks where the INF's own part starts: with
    // C:\Windows\System32\Drivers and the subfolder vendor, id_chars is 27 and the finished folder
    // has 34 characters.
    size_t id_chars = wcslen(folder);
    DWORD fields = SetupGetFieldCount(&line);
    for (DWORD i = 2; i <= fields; ++i) {
        wchar_t sub[MAX_PATH];
        if (!ReadField(&line, i, sub, MAX_PATH)) return NoFolder(file, true, kTooLong);
        // A subfolder path ("vendor\\x64"): each part a plain name, so that the path stays below
        // the directory id's folder (no parent, drive or root).
        for (const wchar_t* part = sub;; part = wcschr(part, L'\\') + 1) {
            const wchar_t* end = part + wcscspn(part, L"\\");
            std::wstring name(part, end);
            if (!IsPlainName(name.c_str()))
                return NoFolder(file, true, L"its destination subfolder " + std::wstring(sub) + L" is refused: \"" + name +
                                                L"\" is not a plain folder name");
            wchar_t joined[MAX_PATH];
            if (!JoinPath(joined, folder, name.c_str())) return NoFolder(file, true, kTooLong);
            wcscpy(folder, joined);
            // Past this test end points at a backslash, so the wcschr in the loop's step finds
            // one.
            if (!*end) break;
        }
    }
    // Set after all parts have passed, so a refused path leaves no partial folder behind.
    file->folder = folder;
    file->id_chars = id_chars;
    return true;
}

void InfFile::AddListFiles(const wchar_t* list, PackageFiles* files) {
    PACKAGE_FILE file;
    // The result is not tested: a list without a folder still yields its files, each with
    // no_folder filled, so RemoveFilesOption can name what it leaves.
    GetDestinationDir(list, &file);
    INFCONTEXT line;
    for (BOOL more = SetupFindFirstLineW(m_inf, list, nullptr, &line); more; more = SetupFindNextLine(&line, &line)) {
        // "dest.sys,source.sys,,flags" has no key: its destination name is field 1.
        DWORD key_chars = 0;
        // key_chars counts the NUL, so an empty key gives 1 and field 1 is used.
        DWORD field = SetupGetStringFieldW(&line, 0, nullptr, 0, &key_chars) && key_chars > 1 ? 0 : 1;
        wchar_t name[MAX_PATH];
        if (!ReadField(&line, field, name, MAX_PATH)) continue;
        file.name = name;
        files->push_back(file);
    }
}

int InfFile::GetCopyFiles(PackageFiles* files) {
    files->clear();
    if (!LoadInstallSections()) return -1;
    for (const std::wstring& section : m_install_sections) {
        INFCONTEXT line;
        // A section may have several CopyFiles lines, and each line may name several lists, hence
        // the two nested loops.
        for (BOOL more = SetupFindFirstLineW(m_inf, section.c_str(), L"CopyFiles", &line); more;
             more = SetupFindNextMatchLineW(&line, L"CopyFiles", &line)) {
            DWORD fields = SetupGetFieldCount(&line);
            for (DWORD i = 1; i <= fields; ++i) {
                wchar_t list[kSectionNameChars];
                if (!ReadField(&line, i, list, kSectionNameChars) || !list[0]) continue;
                if (list[0] != L'@') {
                    AddListFiles(list, files);
                    continue;
                }
                // "CopyFiles=@file": one file, to the default folder.
                PACKAGE_FILE file;
                GetDestinationDir(nullptr, &file);
                file.name = list + 1;
                files->push_back(file);
            }
        }
    }
    return int(files->size());
}
