/*
 * Finds the server DLL beside the running program by its per-architecture name and runs the system
 * directory's regsvr32 on it, allowing 30 seconds.
 */
#include "decklink/tests/server_registration.h"

#include "tests/support/arch_name.h"
#include "tests/support/test_process.h"

namespace dlktest {

std::wstring ServerPath() { return qctest::BesideThisProgram(L"ZRDeckLink." QC_ARCH_NAME L".dll"); }

DWORD RunRegsvr32(bool unregister) {
    wchar_t system[MAX_PATH];
    GetSystemDirectoryW(system, MAX_PATH);
    // The quotes keep a path with blanks as one argument.
    std::wstring args = std::wstring(unregister ? L"/s /u \"" : L"/s \"") + ServerPath() + L"\"";
    qctest::CHILD_RESULT run = qctest::RunProgram(std::wstring(system) + L"\\regsvr32.exe", args, 30000);
    return run.exit_code;
}

}  // namespace dlktest
