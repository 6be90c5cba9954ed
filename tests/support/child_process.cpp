/*
 * Runs a program from the test's own folder with its output sent into a pipe, and polls until it
 * ends or the time is up. The pipe is emptied on each turn, because a child that fills it would
 * block in its write and not end.
 */
#include "tests/support/child_process.h"

namespace {

// Keeps the last separator, so that a file name can be appended directly.
std::wstring FolderOfThisProgram() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Peeks before each read, since ReadFile on an empty pipe would block and the time-out could not
// strike.
void Drain(HANDLE pipe, std::string* out) {
    DWORD available = 0;
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char chunk[4096];
        DWORD got = 0;
        if (!ReadFile(pipe, chunk, available < sizeof(chunk) ? available : sizeof(chunk), &got, nullptr) || got == 0)
            return;
        out->append(chunk, got);
    }
}

}  // namespace

CHILD_RESULT RunBesideTest(const wchar_t* program, const std::wstring& arguments, DWORD timeout_ms) {
    CHILD_RESULT result = {false, 0, std::string()};
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
    // The child needs the write end only; both were created inheritable.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

    std::wstring path = FolderOfThisProgram() + program;
    std::wstring command = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, so it gets the string's own buffer and not a
    // constant.
    BOOL started = CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  nullptr, &startup, &process);
    CloseHandle(write_end);
    if (started) {
        CloseHandle(process.hThread);
        DWORD start = GetTickCount();
        for (;;) {
            Drain(read_end, &result.output);
            if (WaitForSingleObject(process.hProcess, 10) == WAIT_OBJECT_0) {
                // Collects what the child wrote between the last Drain and its end.
                Drain(read_end, &result.output);
                result.ran = GetExitCodeProcess(process.hProcess, &result.exit_code) != FALSE;
                break;
            }
            // The unsigned difference stays right when the tick count wraps. After a time-out, ran
            // stays false and the output so far is kept.
            if (GetTickCount() - start > timeout_ms) {
                TerminateProcess(process.hProcess, 1);
                WaitForSingleObject(process.hProcess, 1000);
                break;
            }
        }
        CloseHandle(process.hProcess);
    }
    CloseHandle(read_end);
    return result;
}
