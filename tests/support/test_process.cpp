#include "tests/support/test_process.h"

#include <shellapi.h>

namespace qctest {

std::wstring BesideThisProgram(const std::wstring& file) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s(path);
    return s.substr(0, s.find_last_of(L'\\') + 1) + file;
}

CChildProcess_t::~CChildProcess_t() {
    Kill();
}

bool CChildProcess_t::Start(const std::wstring& program, const std::wstring& args) {
    Kill();
    std::wstring cmd = L"\"" + program + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &m_pi)) {
        m_pi = {};
        return false;
    }
    return true;
}

bool CChildProcess_t::Wait(DWORD timeout_ms) {
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, timeout_ms) == WAIT_OBJECT_0;
}

DWORD CChildProcess_t::ExitCode() const {
    DWORD code = DWORD(-1);
    if (m_pi.hProcess) GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

void CChildProcess_t::Kill() {
    if (!m_pi.hProcess) return;
    if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0) {
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, m_pi.dwProcessId);
        if (h) {
            TerminateProcess(h, 1);
            CloseHandle(h);
        }
        WaitForSingleObject(m_pi.hProcess, 5000);
    }
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
    m_pi = {};
}

long RunProgram(const std::wstring& program, const std::wstring& args, DWORD timeout_ms) {
    CChildProcess_t child;
    if (!child.Start(program, args) || !child.Wait(timeout_ms)) return -1;
    return long(child.ExitCode());
}

CTempFolder_t::CTempFolder_t(const std::wstring& tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    m_path = std::wstring(temp) + L"qc_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&counter));
    CreateDirectoryW(m_path.c_str(), nullptr);
}

CTempFolder_t::~CTempFolder_t() {
    // SHFileOperation wants a double-terminated list.
    std::wstring from = m_path + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

}  // namespace qctest
