// Test helpers: paths beside the test program, programs run to their end with their output,
// child processes that are always ended and never outlive the test process, and temporary
// folders that are removed.
#pragma once

#include <windows.h>

#include <string>

namespace qctest {

// A file beside the running test program (the build's bin folder).
std::wstring BesideThisProgram(const std::wstring& file);

// CreateProcessW for a test: the process is held in a job that ends it when this process ends,
// however that ends (a crash, a kill, an exit without clean-up), and it is tried again a few
// times when Wine loses the start under load. FALSE, with the last error set, when it could not
// start or could not be held.
BOOL StartTestProcess(const wchar_t* program, std::wstring& command, BOOL inherit, DWORD flags,
                      STARTUPINFOW* startup, PROCESS_INFORMATION* process);

// A child process; the destructor ends it (by its id) when it still runs.
class CChildProcess_t {
public:
    CChildProcess_t() = default;
    ~CChildProcess_t();
    CChildProcess_t(const CChildProcess_t&) = delete;
    CChildProcess_t& operator=(const CChildProcess_t&) = delete;

    // Starts "program" args; false when it could not start.
    bool Start(const std::wstring& program, const std::wstring& args = L"");
    // Waits up to timeout_ms; true when the process has ended.
    bool Wait(DWORD timeout_ms);
    DWORD ExitCode() const;
    DWORD Id() const { return m_pi.dwProcessId; }
    void Kill();

private:
    PROCESS_INFORMATION m_pi = {};
};

// The exit code of a program that could not start or did not end in time: never a success.
const DWORD kNoExitCode = DWORD(-1);

struct CHILD_RESULT {
    bool ran;            // the program started and ended within the time-out
    DWORD exit_code;     // kNoExitCode unless it ran
    std::string output;  // standard output and standard error, lines ending in "\n"
};

// Runs `program` (a full path) with `arguments`, collects what it prints, waits up to
// timeout_ms and ends it when it is still running then; a program ended so is also named on
// standard error, since callers that look only at the exit code drop the output.
CHILD_RESULT RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeout_ms = 20000);
// The same for a program beside the running test program.
CHILD_RESULT RunBesideTest(const wchar_t* program, const std::wstring& arguments, DWORD timeout_ms = 20000);

// Removes a folder with everything in it.
void RemoveFolder(const std::wstring& path);

// A fresh folder under the temporary folder, removed with its files by the destructor.
class CTempFolder_t {
public:
    explicit CTempFolder_t(const std::wstring& tag);
    ~CTempFolder_t();
    CTempFolder_t(const CTempFolder_t&) = delete;
    CTempFolder_t& operator=(const CTempFolder_t&) = delete;
    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

}  // namespace qctest
