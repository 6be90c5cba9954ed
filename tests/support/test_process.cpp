/*
 * Starts other programs for the tests and sees to it that they end. Both ways to run one, the
 * child object that its owner can wait for or kill and RunProgram, which collects the output, go
 * through StartTestProcess. That creates the process suspended, puts it into the one job this
 * program keeps for them and only then lets it run. Temporary folders, named apart by process id
 * and a counter, are made and removed here too.
 */
#include "tests/support/test_process.h"

#include <shellapi.h>

#include <cstdio>

namespace qctest {

namespace {

// Takes what the pipe holds now and returns without waiting. ReadFile on an empty pipe blocks
// while a write end is open somewhere, so the peek comes first; a peek that fails ends the loop as
// well.
void Drain(HANDLE pipe, std::string* out) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char chunk[4096];
        DWORD got = 0;
        // Never asks for more than the peek reported: 5000 waiting bytes are read as 4096 and then
        // 904.
        if (!ReadFile(pipe, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &got, nullptr) || got == 0)
            return;
        out->append(chunk, got);
    }
}

// The job of every process a test starts. Its one handle is this process's and is not
// inherited, so the job closes when this process ends, however it ends, and takes with it
// what it holds (with what those started in turn).
HANDLE TestJob() {
    // Made once, at the first start. A set-up that failed is kept as null, so later starts fail
    // too instead of running a process that nothing holds.
    static const HANDLE job = [] {
        HANDLE j = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (j && !SetInformationJobObject(j, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(j);
            j = nullptr;
        }
        return j;
    }();
    return job;
}

}  // namespace

BOOL StartTestProcess(const wchar_t* program, std::wstring& command, BOOL inherit, DWORD flags,
                      STARTUPINFOW* startup, PROCESS_INFORMATION* process) {
    const HANDLE job = TestJob();
    if (!job) return FALSE;
    // Four tries at most, with pauses of 100, 200 and 300 ms between them. Only
    // ERROR_INTERNAL_ERROR is worth another try; a missing program, for one, fails at once.
    for (int attempt = 1;; ++attempt) {
        // CreateProcessW may write into the command line it is given, which is why the string
        // comes in by non-const reference.
        if (CreateProcessW(program, &command[0], nullptr, nullptr, inherit, flags | CREATE_SUSPENDED, nullptr,
                           nullptr, startup, process))
            break;
        if (GetLastError() != ERROR_INTERNAL_ERROR || attempt == 4) return FALSE;
        Sleep(100 * attempt);
    }
    // Held before it runs a single instruction, so nothing it starts escapes the job either.
    if (!AssignProcessToJobObject(job, process->hProcess)) {
        // Kept across the clean-up, whose own calls could replace the error the caller is to see.
        const DWORD error = GetLastError();
        TerminateProcess(process->hProcess, 1);
        CloseHandle(process->hThread);
        CloseHandle(process->hProcess);
        *process = {};
        SetLastError(error);
        return FALSE;
    }
    // A caller that asked for a suspended process gets it still suspended and has to resume it
    // itself.
    if (!(flags & CREATE_SUSPENDED)) ResumeThread(process->hThread);
    return TRUE;
}

std::wstring BesideThisProgram(const std::wstring& file) {
    // The full path however long it is: a cut one would name another folder.
    std::wstring s(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, &s[0], DWORD(s.size()));
        if (n == 0) return file;
        // A path that fits returns its length without the terminator, so less than the buffer; a
        // cut one returns the buffer's size. With 260 characters, a path of 259 fits and one of
        // 260 doubles the buffer to 520.
        if (n < s.size()) {
            s.resize(n);
            break;
        }
        s.resize(s.size() * 2);
    }
    // Keeps the folder with its last backslash. Without a backslash, npos + 1 wraps to 0 and the
    // bare file name is returned.
    return s.substr(0, s.find_last_of(L'\\') + 1) + file;
}

CChildProcess_t::~CChildProcess_t() {
    Kill();
}

// Ends an earlier child first, so one object holds at most one process. The quotes keep a path
// with spaces together, as no separate program name is passed on.
bool CChildProcess_t::Start(const std::wstring& program, const std::wstring& args) {
    Kill();
    std::wstring cmd = L"\"" + program + L"\" " + args;
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    if (!StartTestProcess(nullptr, cmd, FALSE, 0, &si, &m_pi)) {
        // Null handles are how the other methods know that there is no process.
        m_pi = {};
        return false;
    }
    return true;
}

bool CChildProcess_t::Wait(DWORD timeout_ms) {
    return m_pi.hProcess && WaitForSingleObject(m_pi.hProcess, timeout_ms) == WAIT_OBJECT_0;
}

// DWORD(-1) when nothing was started. A process that still runs gives STILL_ACTIVE (259), so Wait
// has to succeed before the code means anything.
DWORD CChildProcess_t::ExitCode() const {
    DWORD code = DWORD(-1);
    if (m_pi.hProcess) GetExitCodeProcess(m_pi.hProcess, &code);
    return code;
}

// Can be called at any time and repeatedly: the handles are closed once and cleared, and without a
// process it does nothing.
void CChildProcess_t::Kill() {
    if (!m_pi.hProcess) return;
    if (WaitForSingleObject(m_pi.hProcess, 0) != WAIT_OBJECT_0) {
        // The id still names this child, because Windows does not reuse an id while a handle to
        // its process is open.
        HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, m_pi.dwProcessId);
        if (h) {
            TerminateProcess(h, 1);
            CloseHandle(h);
        }
        // TerminateProcess only begins the end; the wait lets the process be gone before the
        // caller goes on, within 5 seconds.
        WaitForSingleObject(m_pi.hProcess, 5000);
    }
    CloseHandle(m_pi.hThread);
    CloseHandle(m_pi.hProcess);
    m_pi = {};
}

CHILD_RESULT RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeout_ms) {
    // Starts out as a failure, so a way out that never sees the program end reports one.
    CHILD_RESULT result = {false, kNoExitCode, std::string()};
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    // CreatePipe made both ends inheritable; the child is to get only the write end.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // Only the pipe goes to the child: a grandchild that outlives it (Wine starts some) must
    // not hold the test runner's own output open.
    for (DWORD std : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
        SetHandleInformation(GetStdHandle(std), HANDLE_FLAG_INHERIT, 0);

    std::wstring command = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    BOOL started = StartTestProcess(program.c_str(), command, TRUE, CREATE_NO_WINDOW, &startup, &process);
    CloseHandle(write_end);
    char why[64] = "";
    if (!started) {
        snprintf(why, sizeof why, "[could not start: error %lu]\n", GetLastError());
    } else {
        CloseHandle(process.hThread);
        DWORD start = GetTickCount();
        for (;;) {
            // Emptied on each round, since a program that fills the pipe blocks in its write and
            // would never end.
            Drain(read_end, &result.output);
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
                // Once more, for what was printed between the last drain and the end.
                Drain(read_end, &result.output);
                DWORD code = kNoExitCode;
                result.ran = GetExitCodeProcess(process.hProcess, &code) != FALSE;
                if (result.ran) result.exit_code = code;
                // An exception code: the program crashed (or Wine failed to start it).
                if (result.ran && result.exit_code >= 0xC0000000u)
                    snprintf(why, sizeof why, "[ended by 0x%08lX]\n", result.exit_code);
                break;
            }
            // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
            // 0x10 is 32 ms.
            if (GetTickCount() - start > timeout_ms) {
                // result.ran stays false here and the exit code stays kNoExitCode, so the 1 given
                // to the ended process never reaches the caller.
                TerminateProcess(process.hProcess, 1);
                WaitForSingleObject(process.hProcess, 1000);
                snprintf(why, sizeof why, "[ended after %lu ms]\n", timeout_ms);
                fprintf(stderr, "[test] %ls %ls did not end within %lu ms: ended\n", program.c_str(),
                        arguments.c_str(), timeout_ms);
                break;
            }
        }
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    // Console programs write text-mode "\r\n".
    size_t w = 0;
    // Packs the text in place; w never passes r. "a\r\nb" becomes "a\nb" with w at 3, while a '\r'
    // without '\n' after it stays.
    for (size_t r = 0; r < result.output.size(); ++r) {
        if (result.output[r] == '\r' && r + 1 < result.output.size() && result.output[r + 1] == '\n') continue;
        result.output[w++] = result.output[r];
    }
    result.output.resize(w);
    // What went wrong shows in the output that the caller compares.
    result.output += why;
    return result;
}

CHILD_RESULT RunBesideTest(const wchar_t* program, const std::wstring& arguments, DWORD timeout_ms) {
    return RunProgram(BesideThisProgram(program), arguments, timeout_ms);
}

CTempFolder_t::CTempFolder_t(const std::wstring& tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Shared by all folders of this process and raised atomically, so two with the same tag
    // differ: in process 1234, tag "log" gives qc_log_1234_1, then qc_log_1234_2 if no other was
    // made between.
    static LONG counter = 0;
    m_path = std::wstring(temp) + L"qc_" + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
             std::to_wstring(InterlockedIncrement(&counter));
    CreateDirectoryW(m_path.c_str(), nullptr);
}

CTempFolder_t::~CTempFolder_t() {
    RemoveFolder(m_path);
}

void RemoveFolder(const std::wstring& path) {
    // SHFileOperation wants a double-terminated list.
    std::wstring from = path + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No prompt and no error box, either of which would hold up a test that nobody watches.
    op.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    SHFileOperationW(&op);
}

}  // namespace qctest
