// The driver INF as the installer reads it: class, catalog, models and install sections,
// hardware ids, the driver service, the destination folder and the files of the package.
#pragma once

#include <windows.h>
#include <setupapi.h>

#include "driverinstall/console_text.h"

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
    bool GetCatalogFile(wchar_t* buffer, DWORD size);
    bool LoadModelsSection();
    bool LoadInstallSections();
    // Number of ids, -1 when the models section cannot be read.
    int GetHardwareIds(NameList* ids);
    bool GetServiceName(wchar_t* buffer, DWORD size);
    // The package's folder; unknown (false) for a directory id other than 10, 11 and 12 and for
    // a subfolder that is not a plain name.
    bool GetDestinationDir(wchar_t* buffer, DWORD size);
    // The destination names of the file lists: a line's key, or its field 1 when it has none.
    // Number of names, -1 when the install sections cannot be read.
    int GetCopyFiles(NameList* names);

private:
    // A field of a line; an over-long text is reported and refused.
    bool ReadField(INFCONTEXT* line, DWORD index, wchar_t* buffer, DWORD size);
    bool ReadKeyField(const wchar_t* section, const wchar_t* key, DWORD index, wchar_t* buffer, DWORD size);
    bool SectionExists(const wchar_t* name);
    bool DirectoryOfId(const wchar_t* id, wchar_t* buffer, DWORD size);

    HINF m_inf = INVALID_HANDLE_VALUE;
    wchar_t m_models[kModelsNameChars] = L"";
    NameList m_install_sections;
};
