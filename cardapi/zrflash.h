// The flash of a card as the maintenance object reaches it: its registers, and how long the
// flash of each card model takes to erase, in milliseconds.
#pragma once

#include <cstdint>

inline uint32_t GetExpectedEraseTime(uint32_t card_type) {
    struct ROW {
        uint32_t card_type;
        uint32_t ms;
    };
    static const ROW kRows[] = {{3, 11000}, {6, 45000}, {0x400, 45000}, {0x407, 10000}};
    for (const ROW& r : kRows) {
        if (r.card_type == card_type) return r.ms;
    }
    return 36000;
}

// The flash registers.
enum : uint32_t {
    FLASH_REG_CONTROL = 0x82C8,  // 0xAA starts erase and programming; 0 ends it
    FLASH_REG_STATUS = 0x82CC,   // FLASH_STATUS_ bits
    FLASH_REG_DATA = 0x82D0,     // one 32-bit image word per write
    FLASH_CONTROL_START = 0xAA,
    FLASH_STATUS_DONE = 0x1,
    FLASH_STATUS_BUSY = 0x2,
    // The largest ROM of any model; an image must fit into it.
    FLASH_ROM_BYTES = 32u << 20,
};
