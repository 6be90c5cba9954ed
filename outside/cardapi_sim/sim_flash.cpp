/*
 * Models the flash as a state machine driven by register writes and the clock. No timer runs:
 * status reads and all writes call Advance first, so an erase ends at the first such access after
 * its time is over. Until then words wait in m_fifo; afterwards their bytes gather in m_contents,
 * which Save writes out whole.
 */
#include "outside/cardapi_sim/sim_flash.h"

#include <cwchar>

#include "cardapi/zrflash.h"

void CSimFlash::Setup(uint32_t erase_ms, const wchar_t* path) {
    m_nEraseMs = erase_ms;
    wcsncpy(m_szPath, path, MAX_PATH - 1);
}

void CSimFlash::Advance() {
    if (m_state != STATE_ERASING || m_bFailErase || GetTickCount64() < m_nEraseEnd) return;
    m_contents.clear();
    m_state = STATE_PROGRAMMING;
    // The waiting words go in before the caller's new word, which keeps them in the order they
    // were written.
    for (uint32_t i = 0; i < m_nFifo; ++i) Program(m_fifo[i]);
    m_nFifo = 0;
    Save();
}

uint32_t CSimFlash::Read(uint32_t offset) {
    if (offset != FLASH_REG_STATUS) return 0;
    Advance();
    switch (m_state) {
    case STATE_ERASING:
    case STATE_STUCK:
        return FLASH_STATUS_BUSY;
    case STATE_PROGRAMMING:
        return FLASH_STATUS_DONE;
    default:
        return 0;
    }
}

void CSimFlash::Program(uint32_t word) {
    if (m_contents.size() + 4 > FLASH_ROM_BYTES) {
        ++m_nLost;
        return;
    }
    // The highest byte goes first: 0x11223344 is stored as 11 22 33 44.
    for (int shift = 24; shift >= 0; shift -= 8) m_contents.push_back(uint8_t(word >> shift));
}

void CSimFlash::Write(uint32_t offset, uint32_t value) {
    Advance();
    if (offset == FLASH_REG_CONTROL) {
        if (value == FLASH_CONTROL_START && m_state == STATE_IDLE) {
            m_state = STATE_WAITING;
            m_nFifo = 0;
            m_nLost = 0;
        } else if (value == 0 && m_state != STATE_IDLE) {
            // Ending a session during the erase leaves both the old contents and the file as they
            // were.
            if (m_state == STATE_PROGRAMMING) Save();
            m_state = STATE_IDLE;
        }
        return;
    }
    if (offset != FLASH_REG_DATA) return;
    switch (m_state) {
    // The word that starts the erase is data too, so it falls through and is queued.
    case STATE_WAITING:
        m_state = STATE_ERASING;
        m_nEraseEnd = GetTickCount64() + m_nEraseMs;
        [[fallthrough]];
    case STATE_ERASING:
        if (m_nFifo < kFifoWords) {
            m_fifo[m_nFifo++] = value;
        } else {
            ++m_nLost;
        }
        break;
    case STATE_PROGRAMMING:
        if (m_bFailProgram) {
            m_state = STATE_STUCK;
        } else {
            Program(value);
        }
        break;
    default:
        ++m_nLost;
        break;
    }
}

void CSimFlash::Save() const {
    HANDLE h = CreateFileW(m_szPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    if (!m_contents.empty()) WriteFile(h, m_contents.data(), DWORD(m_contents.size()), &put, nullptr);
    CloseHandle(h);
}
