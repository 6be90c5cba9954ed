// Names of the service's named objects in the Global namespace. Plain C++: no Windows headers;
// on Windows ZR_WCHAR is wchar_t and the names go straight to the object calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardapi/platform_types.h"

enum SHARED_OBJECT {
    SHARED_DEVICE_TABLE,   // mapping "Global\QUORINCARD_SYS_DEVICE_SHAREMEM"
    SHARED_PORT_BLOCK,     // mapping per card and port
    SHARED_WRITE_DATA,     // mapping per card and send port
    SHARED_SIGNAL_EVENT,   // event per card, port and client process
    SHARED_VIDEO_EVENT,    // event per card, port and client process
    SHARED_AUDIO_EVENT,    // event per card, port and client process
    SHARED_INIT_DONE,      // the service's ready event
};

enum {
    SHARED_OBJECT_NAME_CHARS = 255,  // a buffer that holds every name with its NUL
    GUID_TEXT_CHARS = 38,            // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
};

// The braced upper-case text of a GUID, NUL-terminated; out holds GUID_TEXT_CHARS + 1.
void FormatGuidText(ZR_WCHAR* out, const GUID& guid);

// Writes the object's NUL-terminated name; card, port and pid are used where the kind has them.
// False (and an empty text when capacity allows) when the name does not fit.
bool BuildSharedObjectName(ZR_WCHAR* out, size_t capacity, SHARED_OBJECT kind, const GUID& card, uint16_t port,
                           uint32_t pid);
