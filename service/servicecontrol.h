// CServiceControl: installs, removes, starts, stops and queries a Windows service by name
// through the service control manager. Every operation returns FALSE when the manager could
// not be opened (no administrator rights).
#pragma once

#include <windows.h>

class CServiceControl {
public:
    CServiceControl();
    ~CServiceControl();
    CServiceControl(const CServiceControl&) = delete;
    CServiceControl& operator=(const CServiceControl&) = delete;

    BOOL Exists(const wchar_t* name);
    BOOL IsRunning(const wchar_t* name);
    BOOL Start(const wchar_t* name);
    // Sends the stop control when the service runs; does not wait for it to stop.
    BOOL Stop(const wchar_t* name);
    // TRUE also when the service exists already (it is left unchanged).
    BOOL Create(const wchar_t* path, const wchar_t* name, const wchar_t* display_name, DWORD start_type);
    BOOL SetDescription(const wchar_t* name, const wchar_t* text);
    // Asks the service to stop, then marks it for deletion.
    BOOL Delete(const wchar_t* name);

private:
    SC_HANDLE m_hSCManager;
};
