// Entering and removing the server's classes, ProgIDs and type library in the registry.
#pragma once

#include <windows.h>

// Every row of the class table gets its class key (in-process server, threading model, ProgID,
// type library) and its ProgID key under HKEY_CLASSES_ROOT and HKLM\SOFTWARE\Classes, then
// the module's type library is registered. A failing row stops the registration there.
HRESULT RegisterServer();
// Removes every row's keys, also after a failing row, and unregisters the type library; the
// first failure is the result.
HRESULT UnregisterServer();
