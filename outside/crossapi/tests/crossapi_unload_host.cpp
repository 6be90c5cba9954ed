// crossapi_unload_host {SERIAL} PORT LOG [exit]: loads crossapi_unload_probe.dll with the
// library's log going to LOG, lets it capture, then frees it (its teardown shuts the library
// down under the loader lock) and reports, one line each:
//   start R | frames 1 (callbacks came) | freed 1 (FreeLibrary returned) | unloaded 1 (the
//   library's module left once its threads had) | given-back 1 (the card no longer captures)
// A callback after the teardown would run code that is no longer mapped and end the process.
// With "exit" it returns from main after "frames" instead: the teardown then runs in the
// process's exit, after its other threads have ended.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/cardapi_sim/simcard_control.h"
#include "tests/support/arch_name.h"
#include "tests/support/wait_until.h"

namespace {

typedef int (*StartFn)(int);
typedef LONG (*FramesFn)();

DWORD WINAPI FreeThread(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
    return 0;
}

// The frames the card has captured on the port so far (its status line), or -1 once it no
// longer captures there.
long long CapturedFrames(const GUID& serial, int port) {
    std::string status;
    if (SimCardCommand(serial, "status", &status) != 0) return -1;
    const size_t at = status.find(" p" + std::to_string(port) + ":");
    if (at == std::string::npos || status.find("capturing=1", at) != status.find("capturing=", at)) return -1;
    return atoll(status.c_str() + status.find("frames=", at) + 7);
}

template <class T>
T Export(HMODULE module, const char* name) {
    return module ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    GUID serial;
    wchar_t text[MAX_PATH];
    if (argc < 4 || !MultiByteToWideChar(CP_ACP, 0, argv[1], -1, text, MAX_PATH) ||
        CLSIDFromString(text, &serial) != S_OK || !MultiByteToWideChar(CP_ACP, 0, argv[3], -1, text, MAX_PATH))
        return 2;
    SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_FILE", text);
    SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_LEVEL", L"3");
    HMODULE probe = LoadLibraryW(L"crossapi_unload_probe.dll");
    auto start = Export<StartFn>(probe, "ProbeStart");
    auto frames = Export<FramesFn>(probe, "ProbeFrames");
    if (!start || !frames) return 3;
    const int port = atoi(argv[2]);
    printf("start %d\n", start(port));
    printf("frames %d\n", qctest::WaitUntil([&] { return frames() >= 10; }, 20000) ? 1 : 0);
    if (argc > 4 && !strcmp(argv[4], "exit")) return 0;

    HANDLE freeing = CreateThread(nullptr, 0, &FreeThread, probe, 0, nullptr);
    printf("freed %d\n", WaitForSingleObject(freeing, 20000) == WAIT_OBJECT_0 ? 1 : 0);
    // Frames keep coming at the card until the port is given back; none may reach the probe's
    // unmapped code.
    const long long framesAtFree = CapturedFrames(serial, port);
    qctest::WaitUntil(
        [&] {
            const long long n = CapturedFrames(serial, port);
            return n < 0 || n >= framesAtFree + 10;
        },
        5000, 20);
    printf("unloaded %d\n",
           qctest::WaitUntil([] { return GetModuleHandleW(L"libZRCardCrossApi_" QC_ARCH_NAME L".dll") == nullptr; }, 10000, 20)
               ? 1
               : 0);
    int32_t result = -1;
    char status[SIMCARD_REPLY_CHARS] = "";
    SimCardControl(serial, "status", &result, status, sizeof status, 10000);
    printf("given-back %d\n", strstr(status, "capturing=0") ? 1 : 0);
    return 0;
}
