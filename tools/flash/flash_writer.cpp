/*
 * Streams an image into a card's data register in 64-byte blocks, with the status register
 * deciding when each stage may go on. Blocks are first sent without waiting until busy rises, then
 * the erase is waited out, and the rest follow one per busy-clear. The stages share the data
 * pointer and block count, so pre-filled blocks are not sent again.
 */
#include "tools/flash/flash_writer.h"

#include <cwchar>

#include "cardapi/zrflash.h"

namespace {

// Drops a position equal to the last one posted; -1 lies outside the range, so the first always
// passes.
class CProgress_t {
public:
    explicit CProgress_t(IFlashReport* report) : m_pReport(report) {}
    void Post(int position) {
        if (position == m_nLast) return;
        m_nLast = position;
        m_pReport->Progress(position);
    }

private:
    IFlashReport* m_pReport;
    int m_nLast = -1;
};

bool Busy(IZRMaintance* card) { return (card->ReadRegister(FLASH_REG_STATUS) & FLASH_STATUS_BUSY) != 0; }

// Polls until the status bit is in the wanted state; false after limit_ms of sleeps.
bool WaitStatus(IZRMaintance* card, IFlashClock* clock, uint32_t bit, bool set, uint32_t limit_ms) {
    // The bit is read before the limit is tested, so it gets one last look after the final sleep:
    // 5000 ms means 500 sleeps and 501 reads.
    for (uint32_t waited = 0;; waited += FLASH_POLL_MS) {
        if (((card->ReadRegister(FLASH_REG_STATUS) & bit) != 0) == set) return true;
        if (waited >= limit_ms) return false;
        clock->Sleep(FLASH_POLL_MS);
    }
}

// One block: sixteen words, each four image bytes read highest first.
void WriteBlock(IZRMaintance* card, const uint8_t* block) {
    for (uint32_t i = 0; i < FLASH_BLOCK_BYTES; i += 4) {
        const uint32_t word = uint32_t(block[i]) << 24 | uint32_t(block[i + 1]) << 16 |
                              uint32_t(block[i + 2]) << 8 | uint32_t(block[i + 3]);
        card->WriteRegister(FLASH_REG_DATA, word);
    }
}

FLASH_RESULT Fail(IZRMaintance* card, FLASH_RESULT result) {
    card->Close();
    return result;
}

}  // namespace

bool CheckImageSize(uint64_t file_size, uint32_t* rounded) {
    // The sum is 64-bit: 0xFFFFFFC1 + 63 would wrap to 0 in 32 bits and pass the ROM check.
    const uint64_t blocks = (file_size + FLASH_BLOCK_BYTES - 1) / FLASH_BLOCK_BYTES;
    if (file_size == 0 || blocks * FLASH_BLOCK_BYTES > FLASH_ROM_BYTES) return false;
    *rounded = uint32_t(blocks * FLASH_BLOCK_BYTES);
    return true;
}

FLASH_RESULT WriteFlashImage(IZRMaintance* card, const uint8_t* image, uint32_t size, IFlashClock* clock,
                             IFlashReport* report) {
    CProgress_t progress(report);
    progress.Post(500);
    const uint32_t card_type = card->GetDeviceInfo()->card_type;
    uint32_t blocks = size / FLASH_BLOCK_BYTES;
    uint64_t written = 0;
    const uint8_t* data = image;

    card->WriteRegister(FLASH_REG_CONTROL, FLASH_CONTROL_START);
    report->Status(L"Erasing FPGA Rom");
    if (!WaitStatus(card, clock, FLASH_STATUS_BUSY, false, FLASH_BUSY_LIMIT_MS)) return Fail(card, FLASH_BUSY_TIMEOUT);

    // Pre-fill until the card starts its erase.
    bool erasing = false;
    // If busy never rises, the whole image goes out here and both later loops are skipped.
    while (blocks > 0 && !erasing) {
        WriteBlock(card, data);
        data += FLASH_BLOCK_BYTES;
        written += FLASH_BLOCK_BYTES;
        --blocks;
        erasing = Busy(card);
    }
    if (erasing) {
        const uint32_t expected = GetExpectedEraseTime(card_type);
        for (uint32_t elapsed = 0; Busy(card);) {
            clock->Sleep(FLASH_ERASE_POLL_MS);
            elapsed += FLASH_ERASE_POLL_MS;
            // With 45000 ms expected, 4500 ms elapsed gives 700. Past the expected time the bar
            // stays put.
            if (elapsed <= expected) progress.Post(int(500 + 2000ull * elapsed / expected));
            // Both bounds must be passed, so a card expected to take longer than the fixed limit
            // still gets its full time.
            if (elapsed > expected && elapsed >= FLASH_ERASE_LIMIT_MS) return Fail(card, FLASH_ERASE_TIMEOUT);
        }
    }

    uint64_t reported = 0;
    for (; blocks > 0; --blocks) {
        if (!WaitStatus(card, clock, FLASH_STATUS_BUSY, false, FLASH_BUSY_LIMIT_MS))
            return Fail(card, FLASH_BUSY_TIMEOUT);
        WriteBlock(card, data);
        data += FLASH_BLOCK_BYTES;
        written += FLASH_BLOCK_BYTES;
        if (written - reported >= FLASH_REPORT_BYTES) {
            progress.Post(int(2500 + 7000 * written / size));
            wchar_t text[96];
            _snwprintf(text, 96, L"bin Total %u Written %I64u", size, static_cast<unsigned long long>(written));
            // _snwprintf writes no terminator when the text fills the buffer.
            text[95] = 0;
            report->Status(text);
            reported = written;
        }
    }
    progress.Post(9500);
    if (!WaitStatus(card, clock, FLASH_STATUS_DONE, true, FLASH_DONE_LIMIT_MS)) return Fail(card, FLASH_DONE_TIMEOUT);
    card->WriteRegister(FLASH_REG_CONTROL, 0);
    card->Close();
    report->Status(L"Write Succeed");
    progress.Post(10000);
    return FLASH_WRITTEN;
}
