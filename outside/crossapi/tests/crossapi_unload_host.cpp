// crossapi_unload_host {SERIAL} PORT: loads crossapi_unload_probe.dll, lets it capture, frees
// it (its teardown shuts the library down under the loader lock) and reports, one line each:
//   start R | frames 1 (callbacks came) | freed 1 (FreeLibrary returned) | unloaded 1 (the
//   library's module left once its threads had) | given-back 1 (the card no longer captures)
//   | clean 1 (the library's log shows a shut-down in which every thread stopped in time)
// A callback after the teardown would run code that is no longer mapped and end the process.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "outside/cardapi_sim/simcard_control.h"

namespace {

typedef int (*StartFn)(int);
typedef LONG (*FramesFn)();

DWORD WINAPI FreeThread(void* module) {
    FreeLibrary(static_cast<HMODULE>(module));
    return 0;
}

template <class F>
bool WaitFor(F done, DWORD timeout_ms) {
    for (DWORD start = GetTickCount(); !done(); Sleep(20)) {
        if (GetTickCount() - start > timeout_ms) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    GUID serial;
    wchar_t text[64];
    if (argc != 3 || !MultiByteToWideChar(CP_ACP, 0, argv[1], -1, text, 64) || CLSIDFromString(text, &serial) != S_OK)
        return 2;
    wchar_t log[MAX_PATH];
    GetTempPathW(MAX_PATH, log);
    std::wstring logPath = std::wstring(log) + L"qc_crossapi_unload_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_FILE", logPath.c_str());
    SetEnvironmentVariableW(L"QUORINCARD_CROSSAPI_LOG_LEVEL", L"3");
    HMODULE probe = LoadLibraryW(L"crossapi_unload_probe.dll");
    auto start = probe ? reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeStart"))) : nullptr;
    auto frames = probe ? reinterpret_cast<FramesFn>(reinterpret_cast<void*>(GetProcAddress(probe, "ProbeFrames"))) : nullptr;
    if (!start || !frames) return 3;
    printf("start %d\n", start(atoi(argv[2])));
    printf("frames %d\n", WaitFor([&] { return frames() >= 10; }, 20000) ? 1 : 0);

    HANDLE freeing = CreateThread(nullptr, 0, &FreeThread, probe, 0, nullptr);
    printf("freed %d\n", WaitForSingleObject(freeing, 20000) == WAIT_OBJECT_0 ? 1 : 0);
    Sleep(500);  // frames keep coming at the card; none may reach the probe's unmapped code
    printf("unloaded %d\n",
           WaitFor([] { return GetModuleHandleW(L"libZRCardCrossApi_x64.dll") == nullptr; }, 10000) ? 1 : 0);
    int32_t result = -1;
    char status[SIMCARD_REPLY_CHARS] = "";
    SimCardControl(serial, "status", &result, status, sizeof status, 10000);
    printf("given-back %d\n", strstr(status, "capturing=0") ? 1 : 0);
    std::ostringstream logText;
    logText << std::ifstream(logPath.c_str()).rdbuf();
    std::string lines = logText.str();
    printf("clean %d\n", lines.find("SystemUninit done") != std::string::npos && lines.find("did not stop") == std::string::npos);
    if (lines.find("did not stop") != std::string::npos) fputs(lines.c_str(), stdout);
    DeleteFileW(logPath.c_str());
    return 0;
}
