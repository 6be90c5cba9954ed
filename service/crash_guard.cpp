#include "service/crash_guard.h"

#include <windows.h>

#include <cwchar>

#include "cardapi/crashrpt.h"
#include "service/service_log.h"
#include "service/service_names.h"

namespace {

// The upload and privacy-policy addresses point at a placeholder host: reports are not sent.
const wchar_t kPlaceholderUrl[] = L"http://crash-reports.invalid/";
const wchar_t kPlaceholderPolicy[] = L"http://crash-reports.invalid/privacy";
// Every exception handler, keep reports local and never send them.
const uint32_t kCrashFlags = 0x1889FFF;

// Creates the folder and any missing parent.
bool CreateFolderTree(wchar_t* path) {
    for (wchar_t* p = path + 3; *p; ++p) {
        if (*p != L'\\') continue;
        *p = L'\0';
        CreateDirectoryW(path, nullptr);
        *p = L'\\';
    }
    return CreateDirectoryW(path, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

CCrashGuard_t::CCrashGuard_t() : m_bInstalled(false) {
    wchar_t folder[MAX_PATH], crash[MAX_PATH + 8];
    ExecutableFolder(folder);
    swprintf(crash, MAX_PATH + 8, L"%ls\\Crash", folder);
    CreateFolderTree(crash);

    CR_INSTALL_INFOW info = {};
    info.cb = sizeof info;
    info.pszAppName = L"VoviroRev";
    info.pszAppVersion = L"1.0.0.0";
    info.pszUrl = kPlaceholderUrl;
    info.pszPrivacyPolicyURL = kPlaceholderPolicy;
    info.pszErrorReportSaveDir = crash;
    info.dwFlags = kCrashFlags;
    if (crInstallW(&info) == 0) {
        m_bInstalled = true;
        return;
    }
    wchar_t text[256] = L"";
    crGetLastErrorMsgW(text, 256);
    ServiceLog("Crash Install failed:%ls\n", text);
}

CCrashGuard_t::~CCrashGuard_t() {
    if (m_bInstalled) crUninstall();
}
