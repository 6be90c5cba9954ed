// Named objects of the library in Global\, made with a security descriptor that lets every
// user of the machine open and use them and only the system and the administrators change them.
#pragma once

#include <windows.h>

#include <cstdint>

// A mapping of size bytes, mapped for reading and writing; an existing one of that name is
// reused with its contents (*existed tells). NULL on failure (no view then).
HANDLE CreateNamedMapping(const wchar_t* name, uint32_t size, void** view, bool* existed);
// An auto-reset or manual-reset event, not set (an existing one keeps its state).
HANDLE CreateNamedEvent(const wchar_t* name, bool manual_reset);
// A mutex, not owned; *existed tells whether the name was taken already.
HANDLE CreateNamedMutex(const wchar_t* name, bool* existed);
// Unmaps and closes what CreateNamedMapping gave; NULLs both.
void CloseNamedMapping(HANDLE* mapping, void** view);
