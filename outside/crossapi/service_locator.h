// How a client finds the card management service: the service control manager names the
// service's executable (the configured binary path of QUORINCARD_MANAGE_SERVICE, in double
// quotes); once ready, the service sets "Global\QUORINCARD_CROSS_SERVICE_INIT_DONE_EVENT";
// and it has written its UDP port on 127.0.0.1 into "CardConfig.ini" beside that executable,
// section COMM_PARAM, key server_listen_port.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// The folder of the executable that a service's configured command line starts: the quoted
// path, or the text up to the first blank when it is not quoted. False when there is none.
bool ExecutableFolderOfCommand(const wchar_t* command, wchar_t* folder, size_t capacity);

// Waits up to ready_ms for the installed, started service to be ready and reads its port and
// its process id. False when it is not installed, is stopped or stopping, does not get ready in
// time, or has written no port.
bool LocateService(DWORD ready_ms, uint16_t* port, uint32_t* pid);
// Whether the service runs as that process now.
bool ServiceRunsAs(uint32_t pid);
