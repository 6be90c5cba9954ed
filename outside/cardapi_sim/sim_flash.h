// The flash ROM of one simulated card behind its three registers (cardapi/zrflash.h).
// 0xAA to control starts a session: the first data word starts the erase (busy for the
// model's erase time scaled by the description), words that arrive while it erases wait in a
// FIFO of 16 and are programmed when it ends; later words are programmed at once. Done is set
// while a session runs with the erase over and no word waiting. 0 to control ends the session.
// The contents are kept in a file (each word as its four bytes, highest first), written when
// the erase ends and when the session ends. Words past the ROM's end are counted as lost.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class CSimFlash {
public:
    enum { kFifoWords = 16 };

    // erase_ms: how long an erase takes; path: the contents file.
    void Setup(uint32_t erase_ms, const wchar_t* path);
    uint32_t Read(uint32_t offset);
    void Write(uint32_t offset, uint32_t value);
    // From the next session: an erase that never ends, and a first word written after the erase
    // that leaves busy set for good.
    void FailErase(bool on) { m_bFailErase = on; }
    void FailProgram(bool on) { m_bFailProgram = on; }
    uint32_t Lost() const { return m_nLost; }
    bool Active() const { return m_state != STATE_IDLE; }

private:
    enum STATE { STATE_IDLE, STATE_WAITING, STATE_ERASING, STATE_PROGRAMMING, STATE_STUCK };
    void Advance();  // the erase ends when its time is over
    void Program(uint32_t word);
    void Save() const;

    STATE m_state = STATE_IDLE;
    uint32_t m_nEraseMs = 0;
    ULONGLONG m_nEraseEnd = 0;
    std::vector<uint8_t> m_contents;
    uint32_t m_fifo[kFifoWords] = {};
    uint32_t m_nFifo = 0;
    uint32_t m_nLost = 0;
    bool m_bFailErase = false;
    bool m_bFailProgram = false;
    wchar_t m_szPath[MAX_PATH] = {};
};
