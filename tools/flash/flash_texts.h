// The texts that the flash tool and its start-up show in message boxes: their place in the
// dictionary (window and text id) and the program's own simplified-Chinese text, shown when the
// dictionary has none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/langdictionary.h"

// Window of the flash dialog's texts; the start-up's are under LANG_DICT_GLOBAL.
enum { FLASH_TEXT_WINDOW = 102 };

enum FLASH_TEXT_ID {
    // LANG_DICT_GLOBAL
    FLASH_START_CARDS_HELD = 100,  // the card API cannot be initialised
    FLASH_START_TAKE_CARDS = 101,  // whether to take the cards from the running service
    // FLASH_TEXT_WINDOW
    FLASH_MSG_BUSY = 100,
    FLASH_MSG_NO_CARD = 101,
    FLASH_MSG_OPEN_FILE = 102,
    FLASH_MSG_READ_FILE = 103,
    FLASH_MSG_OPEN_CARD = 104,
    FLASH_MSG_POWER_OFF = 105,
    FLASH_MSG_UPDATED_CAPTION = 106,
    FLASH_MSG_POWER_OFF_BY_HAND = 107,
    FLASH_MSG_SERIAL_WRITTEN = 108,
    FLASH_MSG_SERIAL_FAILED = 109,
    FLASH_MSG_RESTART_WARNING = 110,
    FLASH_MSG_FAILED_CAPTION = 111,
    FLASH_MSG_RESTART_BY_HAND = 112,
    FLASH_MSG_IMAGE_SIZE = 113,
};

struct FLASH_TEXT {
    int32_t window;
    int32_t id;
    const wchar_t* fallback;
};

// Every text of the tool.
extern const FLASH_TEXT kFlashTexts[];
extern const size_t kFlashTextCount;

// The dictionary's text, or the program's own (empty for an id not in the table).
const wchar_t* FlashText(const CLangDictionary& dictionary, int32_t window, int32_t id);
