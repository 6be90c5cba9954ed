/*
 * Brings the card library up on the first object creation and takes it down when the static
 * g_GlobalState is destroyed. GlobalInit sets the logger, reads the device information and the
 * host's identity, and builds the port table last. The teardown releases the port table before it
 * shuts the library down. Both run under m_cs, and m_bInited records whether there is anything to
 * undo.
 */
#include "decklink/module/global_state.h"

#include <cstdio>
#include <cwchar>
#include <new>

#include "cardapi/zrresult.h"
#include "decklink/device/device_port.h"
#include "decklink/module/dlk_log.h"
#include "decklink/module/host_identity.h"

IZRApiLogger* g_pLogger = nullptr;
int32_t g_nLogLevel = 2;
ZRAPI_DEVICE_INFO g_DeviceInfo;
PORT_LIST* g_PortTable = nullptr;
wchar_t g_szHostName[50];
uint16_t g_HostFileVersion[4];
uint16_t g_HostProductVersion[4];
int32_t HostCompatibilityFlag = 0;

namespace {

CGlobalState g_GlobalState;

// Lines of the teardown go to the debugger only: the logger belongs to the library that the
// teardown shuts down.
void DebugLine(const wchar_t* format) {
    wchar_t text[256];
    _snwprintf(text, 255, format, int(GetCurrentProcessId()));
    text[255] = 0;
    OutputDebugStringW(text);
}

}  // namespace

// The cap keeps card indexes within the range that the port table and the card array are used
// with.
int CardCount() { return g_DeviceInfo.card_count > ZRAPI_MAX_CARDS ? ZRAPI_MAX_CARDS : g_DeviceInfo.card_count; }

void MakePortTable() {
    int cards = CardCount();
    // The trailing parentheses zero the lists, so count starts at 0 for the appends below.
    g_PortTable = new (std::nothrow) PORT_LIST[cards]();
    if (!g_PortTable) return;
    for (int c = 0; c < cards; ++c) {
        uint32_t ports = g_DeviceInfo.cards[c].port_count;
        if (ports > ZRAPI_MAX_PORTS) ports = ZRAPI_MAX_PORTS;
        for (uint32_t p = 0; p < ports; ++p) {
            CZRDeviceBasePort* port = new (std::nothrow) CZRDeviceBasePort(c, int(p));
            // A port whose object cannot be allocated is skipped and the list stays dense: if port
            // 1 of 3 fails, ports 0 and 2 sit at indexes 0 and 1 and count is 2. An index is
            // therefore not always the port number.
            if (port) g_PortTable[c].ports[g_PortTable[c].count++] = port;
        }
    }
}

void FreePortTable() {
    if (!g_PortTable) return;
    for (int c = 0; c < CardCount(); ++c)
        for (int p = 0; p < g_PortTable[c].count; ++p) g_PortTable[c].ports[p]->ReleaseModuleReference();
    delete[] g_PortTable;
    g_PortTable = nullptr;
}

void EnsureGlobalInit() { g_GlobalState.Init(); }

CGlobalState::CGlobalState() : m_bInited(0) { InitializeCriticalSection(&m_cs); }

CGlobalState::~CGlobalState() {
    GlobalUninit();
    DeleteCriticalSection(&m_cs);
}

void CGlobalState::Init() {
    EnterCriticalSection(&m_cs);
    // Tested inside the lock, so a second thread waits for a running initialisation instead of
    // using half-filled globals.
    if (!m_bInited) GlobalInit();
    LeaveCriticalSection(&m_cs);
}

void CGlobalState::GlobalInit() {
    ZRCrossApi_SystemInit(nullptr);
    g_pLogger = ZRCrossApi_GetLogger();
    // Without debug information the default level 2 stays, which passes error lines (threshold 1)
    // but not API lines (3).
    if (const ZRAPI_DEBUG_INFO* debug = ZRCrossApi_GetDebugInfo()) g_nLogLevel = debug->log_level;
    if (g_nLogLevel == 0) g_pLogger = nullptr;
    char pid[256];
    snprintf(pid, sizeof pid, "pid=%d \n", int(GetCurrentProcessId()));
    DlkWriteA(DLK_LOG_FRAME, pid);

    // Having no card still counts as initialised: later creations do not try again, g_PortTable
    // stays NULL, and the teardown still shuts the library down.
    if (ZRCrossApi_GetDeviceinfo(&g_DeviceInfo, sizeof g_DeviceInfo) != ZR_OK || g_DeviceInfo.card_count < 1) {
        m_bInited = 1;
        return;
    }
    ReadHostIdentity();
    DlkLogW(DLK_LOG_API, L"caller %ls, file_ver: %d.%d.%d.%d, product_ver: %d.%d.%d.%d \n", g_szHostName,
            g_HostFileVersion[0], g_HostFileVersion[1], g_HostFileVersion[2], g_HostFileVersion[3],
            g_HostProductVersion[0], g_HostProductVersion[1], g_HostProductVersion[2], g_HostProductVersion[3]);
    // Needs the name and product version that ReadHostIdentity has just filled.
    HostCompatibilityFlag = HostNeedsCompatibility(g_szHostName, g_HostProductVersion) ? 1 : 0;
    DlkLogA(DLK_LOG_API, "HostCompatibilityFlag %d \n", HostCompatibilityFlag);
    MakePortTable();
    m_bInited = 1;
}

void CGlobalState::GlobalUninit() {
    EnterCriticalSection(&m_cs);
    if (m_bInited) {
        DebugLine(L"@ZR_BMD_86@  <<<<<<<< pid=%d Global Uninit \n");
        FreePortTable();
        ZRCrossApi_SystemUninit(nullptr);
        m_bInited = 0;
        DebugLine(L"@ZR_BMD_86@  pid=%d Global Uninit done >>>>>>>\n");
    }
    LeaveCriticalSection(&m_cs);
}
