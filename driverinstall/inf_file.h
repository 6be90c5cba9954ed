// The driver INF as the installer reads it: class, catalog, models and install sections,
// hardware ids, the driver service, the destination folder and the files of the package.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "driverinstall/console_text.h"

// A file of the package's copy lists and the folder it is copied to: the folder of its
// directory id (its first id_chars characters) and plain subfolders below it. Without a folder
// (empty), no_folder says why; refused: the INF puts the file below directory id 10, 11 or 12,
// by a path that is not followed.
struct PACKAGE_FILE {
    std::wstring folder;
    size_t id_chars = 0;
    std::wstring name;
    std::wstring no_folder;
    bool refused = false;
};
using PackageFiles = std::vector<PACKAGE_FILE>;

// Field limits, in characters with the NUL.
constexpr DWORD kModelsNameChars = 101;
constexpr DWORD kSectionNameChars = 256;
constexpr DWORD kHardwareIdChars = 255;
constexpr DWORD kCatalogChars = 256;
constexpr DWORD kServiceNameChars = 256;

class InfFile {
public:
    InfFile() = default;
    ~InfFile() { Close(); }
    InfFile(const InfFile&) = delete;
    InfFile& operator=(const InfFile&) = delete;

    // A bare name is looked for in the Windows INF folder.
    bool Open(const wchar_t* file_name);
    void Close();
    // class_name may be NULL; true when every line asked for exists.
    bool GetClassGuid(GUID* guid, wchar_t* class_name, DWORD size);
    // [Version] CatalogFile as Windows reads it: decorated for this machine first.
    bool GetCatalogFile(wchar_t* buffer, DWORD size);
    bool LoadModelsSection();
    bool LoadInstallSections();
    // Number of ids, -1 when the models section cannot be read.
    int GetHardwareIds(NameList* ids);
    bool GetServiceName(wchar_t* buffer, DWORD size);
    // The folder of a copy list (NULL: of a "CopyFiles=@file"): its own [DestinationDirs] entry,
    // else DefaultDestDir, each further field a subfolder path. Unknown (false) without either,
    // for a directory id other than 10, 11 and 12, and (refused) for a subfolder path with a
    // part that is not a plain name (a parent, a drive, a root) and for a path too long.
    bool GetDestinationDir(const wchar_t* list, PACKAGE_FILE* file);
    // The files of every CopyFiles line of the install sections, each list's and each "@file",
    // named by their destination names (a list line's key, or its field 1 when it has none).
    // Number of files, -1 when the install sections cannot be read.
    int GetCopyFiles(PackageFiles* files);

private:
    // A field of a line; an over-long text is reported and refused.
    bool ReadField(INFCONTEXT* line, DWORD index, wchar_t* buffer, DWORD size);
    bool ReadKeyField(const wchar_t* section, const wchar_t* key, DWORD index, wchar_t* buffer, DWORD size);
    bool SectionExists(const wchar_t* name);
    void AddListFiles(const wchar_t* list, PackageFiles* files);

    HINF m_inf = INVALID_HANDLE_VALUE;
    wchar_t m_models[kModelsNameChars] = L"";
    NameList m_install_sections;
};
