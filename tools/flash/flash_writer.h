// The register-level flash routine of the flash tool, over a card's maintenance object: erase,
// pre-fill, program and the done wait, every wait bounded. Time passes only through
// IFlashClock, and progress and status go to IFlashReport, so the routine runs in tests.
#pragma once

#include <cstdint>

#include "cardapi/zrapi_interfaces.h"

class IFlashClock {
public:
    virtual void Sleep(uint32_t ms) = 0;

protected:
    ~IFlashClock() = default;
};

class IFlashReport {
public:
    virtual void Progress(int position) = 0;       // 0 to 10000, each value once
    virtual void Status(const wchar_t* text) = 0;  // copied by the receiver

protected:
    ~IFlashReport() = default;
};

enum FLASH_RESULT {
    FLASH_WRITTEN,
    FLASH_ERASE_TIMEOUT,  // busy stayed set through the erase
    FLASH_BUSY_TIMEOUT,   // busy did not clear while programming
    FLASH_DONE_TIMEOUT,   // done never came after the last word
};

enum : uint32_t {
    FLASH_POLL_MS = 10,           // busy-clear and done waits
    FLASH_ERASE_POLL_MS = 100,
    FLASH_ERASE_LIMIT_MS = 120000,
    FLASH_BUSY_LIMIT_MS = 5000,   // one block's programming
    FLASH_DONE_LIMIT_MS = 30000,
    FLASH_BLOCK_BYTES = 64,
    FLASH_REPORT_BYTES = 0xA000,  // bytes between status lines while programming
};

// Whether a file of this size can be flashed: not empty, and rounded up to whole blocks no
// larger than the ROM (cardapi/zrflash.h). *rounded receives the buffer size.
bool CheckImageSize(uint64_t file_size, uint32_t* rounded);

// Writes the image (size a multiple of FLASH_BLOCK_BYTES) into the card, which the caller has
// opened; the card is closed before it returns.
FLASH_RESULT WriteFlashImage(IZRMaintance* card, const uint8_t* image, uint32_t size, IFlashClock* clock,
                             IFlashReport* report);
