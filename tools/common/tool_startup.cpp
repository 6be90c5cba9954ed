/*
 * Takes the cards over from the service for the time a tool runs. RunTool calls Begin, which stops
 * a running service and initialises the card API, then the dialog, then End, which undoes both in
 * reverse order. What Begin found is kept in members for End.
 */
#include "tools/common/tool_startup.h"

#include <objbase.h>
#include <commctrl.h>

#include "cardapi/zrapi.h"
#include "service/servicecontrol.h"

const wchar_t kToolServiceName[] = L"QUORINCARD_MANAGE_SERVICE";

bool WaitServiceStopped(const wchar_t* name, DWORD timeout_ms) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceW(manager, name, SERVICE_QUERY_STATUS);
    bool stopped = service == nullptr;  // gone counts as stopped
    // The state is queried before the time is checked, so even a timeout of 0 gets one query;
    // after that it polls every 100 ms.
    for (ULONGLONG end = GetTickCount64() + timeout_ms; service;) {
        SERVICE_STATUS status = {};
        stopped = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
        if (stopped || GetTickCount64() >= end) break;
        Sleep(100);
    }
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return stopped;
}

TOOL_START CToolHandOver_t::Begin(const TOOL_TEXTS& texts, IToolPrompt* prompt) {
    {
        CServiceControl control;
        m_bServiceExisted = control.Exists(kToolServiceName) != FALSE;
        if (m_bServiceExisted && control.IsRunning(kToolServiceName)) {
            if (prompt->Show(texts.question, MB_YESNO | MB_ICONQUESTION) != IDYES) return TOOL_START_DECLINED;
            control.Stop(kToolServiceName);
            // The result is not used: after a timeout ZRApi_SystemInit still decides whether the
            // tool can run.
            WaitServiceStopped(kToolServiceName, m_nStopWaitMs);
        }
    }
    ZRAPI_INIT_PARAM init = {};
    init.size = ZRAPI_INIT_PARAM_SIZE;
    init.tool_flag = 1;
    if (ZRApi_SystemInit(&init) != 0) {
        prompt->Show(texts.init_failed, MB_OK | MB_ICONERROR);
        return TOOL_START_INIT_FAILED;
    }
    m_bRunning = true;
    return TOOL_START_RUN;
}

// m_bRunning is cleared first, so the destructor's call after an explicit End does nothing. The
// API lets go of the cards before the service starts.
void CToolHandOver_t::End() {
    if (!m_bRunning) return;
    m_bRunning = false;
    ZRApi_SystemUninit();
    if (m_bServiceExisted) CServiceControl().Start(kToolServiceName);
}

void RunTool(const TOOL_TEXTS& texts, IToolPrompt* prompt, void (*run_dialog)(void* ctx), void* ctx) {
    const bool com = SUCCEEDED(CoInitialize(nullptr));
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    CToolHandOver_t handover;
    if (handover.Begin(texts, prompt) == TOOL_START_RUN) {
        run_dialog(ctx);
        // Called here because the destructor runs only after CoUninitialize.
        handover.End();
    }
    if (com) CoUninitialize();
}
