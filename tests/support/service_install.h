// CServiceInstall_t: the card management service installed for a test from a folder of its
// own, with the simulated card API and its description, the crash reporter and the filter
// modules. The destructor stops and uninstalls it.
#pragma once

#include <windows.h>

#include <string>

#include "tests/support/test_process.h"

namespace qctest {

class CServiceInstall_t {
public:
    // description: the simulated cards' description file (simcard.ini) for this install.
    explicit CServiceInstall_t(const std::string& description);
    ~CServiceInstall_t();
    CServiceInstall_t(const CServiceInstall_t&) = delete;
    CServiceInstall_t& operator=(const CServiceInstall_t&) = delete;

    // Runs the service program with one switch; its exit code and printed line.
    CHILD_RESULT Switch(const char* sw);
    // "/install" and "/start" (which waits for the ready event); true when both succeed.
    bool Start();
    // "/stop", then waits until the service has stopped and its process has ended.
    bool Stop();

    const std::wstring& Folder() const { return m_folder.Path(); }
    std::wstring Service() const { return m_folder.Path() + L"\\QuorinCardManageService_x64.exe"; }
    // The 32-bit filter module's place in the folder; installed there only by x86 test programs,
    // beside which it is built.
    std::wstring X86Filter() const;
    bool HasX86Filter() const;
    // The service's port from its CardConfig.ini; 0 before it wrote one.
    uint16_t Port() const;
    // The simulated cards' send record and log.
    std::string ReadSendRecord() const;
    std::string ReadCardLog() const;
    DWORD ServicePid() const;

private:
    CTempFolder_t m_folder;
};

// The service's state in the service control manager; SERVICE_STOPPED when not installed.
DWORD QueryServiceState();

}  // namespace qctest
