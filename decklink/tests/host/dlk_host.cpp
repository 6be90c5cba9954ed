// dlk_host: a DeckLink host of the tests, built against our DeckLink API headers the way any
// host is (DeckLinkAPI.h, DeckLinkAPIVersion.h and the identifiers of DeckLinkAPI_i.c), that
// takes the road of a playout up to the device queries and prints what it sees.
//   dlk_host list                 every device the iterator lists, with its answers
//   dlk_host discovery {SERIAL}   arrivals of a discovery; then the card leaves and comes back
//                                 through the simulated card's control channel
//   dlk_host unload N             uses the client library alone N times, then loads, uses and
//                                 frees the server N times; the process's handle and thread
//                                 counts after the first and the last time of each
//   dlk_host canunload            DllCanUnloadNow and CoFreeUnusedLibraries around live objects
//   dlk_host version              the API information and the version these headers name
//   dlk_host engine               two outputs of one device enable video and queue frames
//   dlk_host playout|sync|stopfull|release ...   playout through an output (host_playout.h)
//   dlk_host older                an output of each older interface version uses video
//   dlk_host older-playout DEVICE a short playout through each older interface version
#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <cwchar>

#include "DeckLinkAPI.h"
#include "DeckLinkAPIVersion.h"
#include "decklink/tests/host/host_counts.h"
#include "decklink/tests/host/host_devices.h"
#include "decklink/tests/host/host_engine.h"
#include "decklink/tests/host/host_older.h"
#include "decklink/tests/host/host_playout.h"
#include "decklink/tests/host/host_print.h"
#include "outside/cardapi_sim/simcard_control.h"
#include "tests/support/arch_name.h"

namespace {

const wchar_t kServerModule[] = L"ZRDeckLink." QC_ARCH_NAME L".dll";
const wchar_t kLibraryModule[] = L"libZRCardCrossApi_" QC_ARCH_NAME L".dll";

int List() {
    IDeckLinkIterator* iterator = NewIterator();
    if (!iterator) return 3;
    IDeckLink* device = nullptr;
    for (int n = 0; iterator->Next(&device) == S_OK; ++n) {
        PrintDevice(n, device);
        device->Release();
    }
    printf("end %s\n", iterator->Next(&device) == S_FALSE ? "S_FALSE" : "other");
    iterator->Release();
    return 0;
}

// Prints each arrival and removal; counts them.
class CNotifications : public IDeckLinkDeviceNotificationCallback {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDeckLinkDeviceNotificationCallback)) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }
    HRESULT STDMETHODCALLTYPE DeckLinkDeviceArrived(IDeckLink* device) override {
        InterlockedIncrement(&m_nArrived);
        BSTR name = nullptr;
        if (device->GetDisplayName(&name) == S_OK) printf("arrived %ls\n", name);
        SysFreeString(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeckLinkDeviceRemoved(IDeckLink*) override {
        InterlockedIncrement(&m_nRemoved);
        printf("removed\n");
        return S_OK;
    }
    LONG Arrived() const { return m_nArrived; }
    LONG Removed() const { return m_nRemoved; }
    LONG References() const { return m_nRef; }

private:
    volatile LONG m_nRef = 1;
    volatile LONG m_nArrived = 0;
    volatile LONG m_nRemoved = 0;
};

int Discovery(const char* serial_text) {
    GUID serial;
    wchar_t text[64];
    if (!MultiByteToWideChar(CP_ACP, 0, serial_text, -1, text, 64) || CLSIDFromString(text, &serial) != S_OK)
        return 2;
    IDeckLinkDiscovery* discovery = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_CDeckLinkDiscovery, nullptr, CLSCTX_ALL, IID_IDeckLinkDiscovery,
                                  reinterpret_cast<void**>(&discovery));
    if (FAILED(hr)) return 3;
    CNotifications notifications;
    printf("install 0x%08lX\n", static_cast<unsigned long>(discovery->InstallDeviceNotifications(&notifications)));
    Sleep(1000);
    for (const char* command : {"remove", "add"}) {
        LONG arrived = notifications.Arrived();
        printf("%s %d\n", command, SimCardCommand(serial, command));
        Sleep(1500);
        printf("after %s removed=%ld arrived=%ld\n", command, notifications.Removed(),
               notifications.Arrived() - arrived);
    }
    discovery->UninstallDeviceNotifications();
    printf("callback references %ld\n", notifications.References());
    discovery->Release();
    return 0;
}

// The server beside this program, where the tests' registration names it.
const wchar_t* ServerPath() {
    static wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    wchar_t* slash = wcsrchr(path, L'\\');
    wcscpy(slash ? slash + 1 : path, kServerModule);
    return path;
}

HRESULT CanUnloadNow() {
    HMODULE server = GetModuleHandleW(kServerModule);
    typedef HRESULT(__stdcall * CanUnloadFn)();
    auto can_unload = server ? reinterpret_cast<CanUnloadFn>(
                                   reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")))
                             : nullptr;
    return can_unload ? can_unload() : E_UNEXPECTED;
}

void PrintUnload(const char* step) {
    HRESULT can = CanUnloadNow();
    CoFreeUnusedLibrariesEx(0, 0);
    printf("%s can=%s loaded=%d\n", step, can == S_OK ? "S_OK" : can == S_FALSE ? "S_FALSE" : "other",
           GetModuleHandleW(kServerModule) ? 1 : 0);
}

int CanUnload() {
    IDeckLinkIterator* iterator = NewIterator();
    if (!iterator) return 3;
    PrintUnload("iterator");
    IDeckLink* device = nullptr;
    iterator->Next(&device);
    iterator->Release();
    PrintUnload("device");
    IDeckLinkStatus* status = nullptr;
    device->QueryInterface(IID_IDeckLinkStatus, reinterpret_cast<void**>(&status));
    device->Release();
    PrintUnload("status");
    status->Release();
    PrintUnload("released");
    IClassFactory* factory = nullptr;
    CoGetClassObject(CLSID_CDeckLinkIterator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                     reinterpret_cast<void**>(&factory));
    factory->LockServer(TRUE);
    factory->Release();
    PrintUnload("locked");
    factory = nullptr;
    CoGetClassObject(CLSID_CDeckLinkIterator, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                     reinterpret_cast<void**>(&factory));
    factory->LockServer(FALSE);
    factory->Release();
    PrintUnload("unlocked");
    return 0;
}

// The handle and thread counts after the first and the last of `rounds` uses.
template <class USE>
bool MeasureRounds(const char* what, int rounds, USE use) {
    PROCESS_COUNTS first = {}, last = {};
    for (int round = 0; round < rounds; ++round) {
        printf("%s round %d\n", what, round);
        if (!use()) return false;
        if (!WaitUntilUnloaded(kServerModule, kLibraryModule, 10000)) {
            printf("%s still loaded after round %d\n", what, round);
            return false;
        }
        (round == 0 ? first : last) = CountProcess();
    }
    printf("%s first handles=%ld threads=%ld last handles=%ld threads=%ld\n", what, first.handles, first.threads,
           last.handles, last.threads);
    return true;
}

// The client library alone, with the calls that the server's initialisation and teardown make.
bool UseLibrary() {
    HMODULE library = LoadLibraryW(kLibraryModule);
    typedef int32_t(__cdecl * StartFn)(void*);
    typedef int32_t(__cdecl * DevicesFn)(void*, uint32_t);
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(library, "ZRCrossApi_SystemInit")));
    auto stop = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(library, "ZRCrossApi_SystemUninit")));
    auto devices =
        reinterpret_cast<DevicesFn>(reinterpret_cast<void*>(GetProcAddress(library, "ZRCrossApi_GetDeviceinfo")));
    if (!start || !stop || !devices) return false;
    static unsigned char table[18756];
    start(nullptr);
    devices(table, sizeof table);
    stop(nullptr);
    FreeLibrary(library);
    return true;
}

// The server loaded as COM loads it, used through its class object, asked whether it can
// unload and freed. (COM's own load and free keep handles of their own under Wine.)
bool UseServerModule() {
    HMODULE server = LoadLibraryExW(ServerPath(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    typedef HRESULT(__stdcall * GetClassObjectFn)(REFCLSID, REFIID, void**);
    auto get_class_object =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get_class_object ||
        get_class_object(CLSID_CDeckLinkIterator, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK)
        return false;
    IDeckLinkIterator* iterator = nullptr;
    factory->CreateInstance(nullptr, IID_IDeckLinkIterator, reinterpret_cast<void**>(&iterator));
    factory->Release();
    if (!iterator) return false;
    IDeckLink* device = nullptr;
    while (iterator->Next(&device) == S_OK) {
        CountDevice(device);
        device->Release();
    }
    iterator->Release();
    bool can_unload = CanUnloadNow() == S_OK;
    FreeLibrary(server);
    return can_unload;
}

int Unload(int rounds) {
    bool ok = MeasureRounds("library", rounds, &UseLibrary) && MeasureRounds("server", rounds, &UseServerModule);
    return ok ? 0 : 4;
}

int Version() {
    IDeckLinkIterator* iterator = NewIterator();
    if (!iterator) return 3;
    IDeckLinkAPIInformation* info = nullptr;
    if (iterator->QueryInterface(IID_IDeckLinkAPIInformation, reinterpret_cast<void**>(&info)) == S_OK) {
        LONGLONG version = 0;
        BSTR text = nullptr;
        info->GetInt(BMDDeckLinkAPIVersion, &version);
        info->GetString(BMDDeckLinkAPIVersion, &text);
        printf("api 0x%08llX %ls headers %s 0x%08X\n", static_cast<unsigned long long>(version), text,
               BLACKMAGIC_DECKLINK_API_VERSION_STRING, BLACKMAGIC_DECKLINK_API_VERSION);
        SysFreeString(text);
        info->Release();
    }
    iterator->Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2) return 2;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 2;
    int result = 2;
    if (!strcmp(argv[1], "list")) result = List();
    if (!strcmp(argv[1], "discovery") && argc > 2) result = Discovery(argv[2]);
    if (!strcmp(argv[1], "unload") && argc > 2) result = Unload(atoi(argv[2]));
    if (!strcmp(argv[1], "canunload")) result = CanUnload();
    if (!strcmp(argv[1], "version")) result = Version();
    if (!strcmp(argv[1], "engine")) result = Engine();
    if (!strcmp(argv[1], "playout")) result = Playout(argc, argv);
    if (!strcmp(argv[1], "sync")) result = SyncPlayout(argc, argv);
    if (!strcmp(argv[1], "stopfull")) result = StopFull(argc, argv);
    if (!strcmp(argv[1], "release")) result = ReleaseMidStream(argc, argv);
    if (!strcmp(argv[1], "older")) result = Older();
    if (!strcmp(argv[1], "older-playout")) result = OlderPlayout(argc, argv);
    CoUninitialize();
    return result;
}
