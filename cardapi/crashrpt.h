// The crash reporter as the service calls it. Its DLL (CrashRpt.dll) is imported by ordinal:
// 1 crInstallW, 2 crUninstall, 3 crGetLastErrorMsgW. Reports stay in the report folder and
// are never sent.
#pragma once

#include <cstdint>

#include "cardapi/layout_check.h"
#include "cardapi/platform_types.h"

// Install flags: every exception handler the library knows.
enum : uint32_t { CR_INST_ALL_POSSIBLE_HANDLERS = 0x1FFF };

// The install record; the caller zero-fills it and sets cb = sizeof.
struct CR_INSTALL_INFOW {
    uint32_t cb;
    const ZR_WCHAR* pszAppName;
    const ZR_WCHAR* pszAppVersion;
    const ZR_WCHAR* pszUrl;                 // upload address (reports are never sent)
    const ZR_WCHAR* pszPrivacyPolicyURL;
    const ZR_WCHAR* pszErrorReportSaveDir;  // folder of the minidumps; must exist
    uint32_t dwFlags;
    uint8_t reserved[132];
};

ZR_ASSERT_SIZE(CR_INSTALL_INFOW, 184, 160);
ZR_ASSERT_OFFSET(CR_INSTALL_INFOW, pszAppName, 8, 4);
ZR_ASSERT_OFFSET(CR_INSTALL_INFOW, pszErrorReportSaveDir, 40, 20);
ZR_ASSERT_OFFSET(CR_INSTALL_INFOW, dwFlags, 48, 24);

extern "C" {
// 0 on success; otherwise crGetLastErrorMsgW tells why.
int ZRAPI_CALL crInstallW(const CR_INSTALL_INFOW* info);
int ZRAPI_CALL crUninstall();
// Copies the last error text (at most size characters with the terminator); returns its length.
int ZRAPI_CALL crGetLastErrorMsgW(ZR_WCHAR* buffer, uint32_t size);
}
