// The few Windows types that the outside libraries' records use, also for native builds of
// the plain-C++ wire code (fuzzing on the build machine).
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <guiddef.h>
// Every exported function and callback of the card API, the client library and the image
// library uses the C calling convention (it matters only in 32-bit code). Methods of their
// interface objects use the compiler's member-function convention (thiscall in 32-bit code);
// variadic methods are cdecl.
#define ZRAPI_CALL __cdecl
typedef wchar_t ZR_WCHAR;
#else
#define ZRAPI_CALL
typedef char16_t ZR_WCHAR;
#ifndef GUID_DEFINED
#define GUID_DEFINED
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
#endif
#endif

static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
static_assert(sizeof(ZR_WCHAR) == 2, "wide text crosses as UTF-16");
