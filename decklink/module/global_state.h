// The module's globals, filled once by GlobalInit at the first object creation of any class
// and released by GlobalUninit when the module unloads.
#pragma once

#include <windows.h>

#include <cstdint>

#include "cardapi/zrcrossapi.h"

class CZRDeviceBasePort;

// The device objects of one card, in port order.
struct PORT_LIST {
    CZRDeviceBasePort* ports[ZRAPI_MAX_PORTS];
    int count;
};

extern IZRApiLogger* g_pLogger;
extern int32_t g_nLogLevel;
extern ZRAPI_DEVICE_INFO g_DeviceInfo;
// NULL, or one list per card of g_DeviceInfo; the module holds one reference on each object.
extern PORT_LIST* g_PortTable;
extern wchar_t g_szHostName[50];
extern uint16_t g_HostFileVersion[4];
extern uint16_t g_HostProductVersion[4];
extern int32_t HostCompatibilityFlag;

// The cards of g_DeviceInfo, at most ZRAPI_MAX_CARDS.
int CardCount();
// One device object per port of every card of g_DeviceInfo, and their release.
void MakePortTable();
void FreePortTable();

// Runs GlobalInit once, under the global lock; every creation of every class calls it first.
void EnsureGlobalInit();

class CGlobalState {
public:
    CGlobalState();
    ~CGlobalState();  // GlobalUninit
    CGlobalState(const CGlobalState&) = delete;
    CGlobalState& operator=(const CGlobalState&) = delete;

    void Init();

private:
    void GlobalInit();
    void GlobalUninit();

    CRITICAL_SECTION m_cs;
    int32_t m_bInited;
};
