// The demo's output test: starts QuorinPlay beside this program, opens its output test with the
// dialog's own choices (test signals), sends for three seconds and stops, then prints what the
// simulated card received of it.
//   demo_play_output [SCREENSHOT.png]   with a path, the screen is grabbed while it sends
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

#include "demo/send_record.h"
#include "tests/support/test_process.h"
#include "tests/support/window_driver.h"

namespace {

using qctest::WindowText;

enum {
    ID_OUTPUT_TEST = 1005, ID_PATTERN = 1141, ID_SIGNAL = 1146, ID_TONE = 1153,
    ID_START = 1210, ID_STOP = 1211, ID_STANDARD = 1213, ID_DEPTH = 1215, ID_TIMECODE = 1216, ID_PORT = 1222,
    SEND_FRAMES = 75, WAIT_MS = 30000,
};

// The generator page: the child dialog of the output test that holds the pattern's combo box.
HWND GeneratorPage(HWND output) {
    HWND pattern = qctest::FindDescendant(output, ID_PATTERN);
    return pattern ? GetParent(pattern) : nullptr;
}

bool WaitForEnabled(HWND w) {
    return qctest::WaitFor([w] { return IsWindowEnabled(w) != FALSE; }, WAIT_MS);
}

// The send record once its last send holds `frames` frames (or after the wait's limit).
LAST_SEND WaitForFrames(size_t frames) {
    LAST_SEND send;
    qctest::WaitUntil([&] { return ReadLastSend(&send) && send.frames.size() >= frames; }, WAIT_MS, 100);
    return send;
}

void Grab(const wchar_t* shot) {
    qctest::RunProgram(qctest::BesideThisProgram(L"screen_grab.exe"), L"\"" + std::wstring(shot) + L"\"", WAIT_MS);
}

void PrintReceived(const LAST_SEND& send, const std::wstring& label) {
    size_t in_order = 0;
    while (in_order < send.frames.size() && send.frames[in_order].index == int(in_order)) ++in_order;
    std::set<std::string> pictures;
    for (const RECORD_FRAME& f : send.frames) pictures.insert(f.sums.substr(0, f.sums.find(' ')));
    const RECORD_FRAME* last = send.frames.empty() ? nullptr : &send.frames.back();
    printf("  the dialog's timecode label at the stop: %ls\n", label.c_str());
    printf("\nWhat the simulated card received of it (its send record):\n  %s\n", send.begin.c_str());
    printf("  %zu frames over %.2f s, the first %zu with block indexes 0, 1, 2, ... in order; %zu different pictures\n"
           "  (the burnt-in time changes every frame); %lld bytes of video and 2 x %lld bytes of audio each\n  %s\n",
           send.frames.size(), last ? double(last->time_us - send.frames.front().time_us) / 1e6 : 0.0, in_order,
           pictures.size(), last ? last->video_bytes : 0, last ? last->audio_bytes : 0, send.stop.c_str());
}

int Run(DWORD pid, const wchar_t* shot) {
    HWND main = qctest::WaitForDialog(pid, ID_OUTPUT_TEST, L"", WAIT_MS);
    if (main == nullptr) return printf("QuorinPlay's main dialog did not come\n"), 1;
    PostMessageW(main, WM_COMMAND, ID_OUTPUT_TEST, 0);
    HWND question = qctest::WaitForDialog(pid, IDYES, L"", WAIT_MS);
    if (question == nullptr) return printf("the output test's question did not come\n"), 1;
    PostMessageW(question, WM_COMMAND, IDYES, 0);
    HWND output = qctest::WaitForDialog(pid, ID_START, L"", WAIT_MS);
    HWND page = output ? GeneratorPage(output) : nullptr;
    if (page == nullptr) return printf("the output test dialog did not come\n"), 1;
    printf("QuorinPlay's output test, as the dialog offers it: %ls, %ls, %ls; %ls with %ls at %ls Hz and the\n"
           "burnt-in date and time, until the card has taken %d frames\n",
           WindowText(GetDlgItem(output, ID_PORT)).c_str(), WindowText(GetDlgItem(output, ID_STANDARD)).c_str(),
           WindowText(GetDlgItem(output, ID_DEPTH)).c_str(), WindowText(GetDlgItem(page, ID_PATTERN)).c_str(),
           WindowText(GetDlgItem(page, ID_SIGNAL)).c_str(), WindowText(GetDlgItem(page, ID_TONE)).c_str(), SEND_FRAMES);
    PostMessageW(output, WM_COMMAND, ID_START, 0);
    if (!WaitForEnabled(GetDlgItem(output, ID_STOP))) return printf("the output test did not start\n"), 1;
    WaitForFrames(SEND_FRAMES);
    if (shot) Grab(shot);
    PostMessageW(output, WM_COMMAND, ID_STOP, 0);
    if (!WaitForEnabled(GetDlgItem(output, ID_START))) return printf("the output test did not stop\n"), 1;
    LAST_SEND send;
    ReadLastSend(&send);
    PrintReceived(send, WindowText(GetDlgItem(output, ID_TIMECODE)));
    PostMessageW(output, WM_CLOSE, 0, 0);
    PostMessageW(main, WM_CLOSE, 0, 0);
    return send.frames.size() >= SEND_FRAMES && !send.stop.empty() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::wstring cmd = L"\"" + qctest::BesideThisProgram(L"QuorinPlay.exe") + L"\"";
    // Whatever the program and the libraries it loads print stays out of the demo's output.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi;
    const BOOL started = CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    if (!started) return printf("QuorinPlay.exe could not start (%lu)\n", GetLastError()), 1;
    // After a failed step the program is ended at once, else it is given time to close.
    int r = Run(pi.dwProcessId, argc > 1 ? argv[1] : nullptr);
    if (WaitForSingleObject(pi.hProcess, r == 0 ? WAIT_MS : 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 1);
        WaitForSingleObject(pi.hProcess, WAIT_MS);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return r;
}
