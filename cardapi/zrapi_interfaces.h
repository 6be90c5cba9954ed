// Interface objects handed out by the card API library and the client library.
// Both are owned by the library; slots the system never calls are kept as placeholders so
// that every called slot sits at its fixed index.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_records.h"

// The library's logger (slots 7 to 9 are called; 0 to 6 are the library's own).
class IZRApiLogger {
public:
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void Reserved4() = 0;
    virtual void Reserved5() = 0;
    virtual void Reserved6() = 0;
    virtual void LogA(const char* tag, const char* format, ...) = 0;
    virtual void WriteA(const char* tag, const char* text) = 0;
    virtual void LogW(const ZR_WCHAR* tag, const ZR_WCHAR* format, ...) = 0;

protected:
    ~IZRApiLogger() = default;
};

// The maintenance object of one card (firmware and port settings tools).
class IZRMaintance {
public:
    virtual void Release() = 0;                                  // 0: destroys the object
    virtual bool Open() = 0;                                     // 1
    virtual void Close() = 0;                                    // 2
    virtual void ReadSerialNumber(GUID* serial) = 0;             // 3
    virtual void WriteSerialNumber(const GUID* serial) = 0;      // 4
    virtual void Reserved5() = 0;
    virtual int32_t SetPortConfig(uint8_t port_config) = 0;      // 6
    virtual void Reserved7() = 0;
    virtual void Reserved8() = 0;
    virtual void Reserved9() = 0;
    virtual uint32_t ReadRegister(uint32_t offset) = 0;          // 10
    virtual void Reserved11() = 0;
    virtual void WriteRegister(uint32_t offset, uint32_t value) = 0;  // 12
    virtual void Reserved13() = 0;
    virtual void Reserved14() = 0;
    virtual void Reserved15() = 0;
    virtual const ZRAPI_CARD_INFO* GetDeviceInfo() = 0;          // 16

protected:
    ~IZRMaintance() = default;
};
