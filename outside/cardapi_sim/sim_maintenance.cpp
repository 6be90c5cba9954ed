/*
 * Carries out maintenance calls on one card of the shared table. Each operation on the card runs
 * as a function inside WithCard, which finds the card by its number, so the state lives in the
 * table and the object keeps only a copy of the card's record for GetDeviceInfo. Changes of serial
 * and port byte go to the table, to the settings file and to that copy. Register access needs a
 * successful Open first; the serial and the port byte do not.
 */
#include "outside/cardapi_sim/sim_maintenance.h"

#include <cstdio>
#include <new>

#include "cardapi/zrflash.h"
#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/simcard_names.h"

namespace {

// The serial the card now holds: the written one, else the description's.
GUID CardSerial(const SIM_CARD_REF& c) { return c.state.serial_written ? c.state.written_serial : c.info.serial; }

// Rewrites the card's settings file: "serial={...} port_config=0xNN".
void SaveSettings(const SIM_CARD_REF& c) {
    wchar_t serial[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(CardSerial(c), serial);
    char text[128];
    // Both values are written each time, since the file is made anew: port byte 5 gives
    // "port_config=0x05" beside the serial that CardSerial picks.
    const int n = std::snprintf(text, sizeof(text), "serial=%ls port_config=0x%02X\n", serial, c.info.port_config);
    HANDLE h = CreateFileW(c.state.settings_file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // The new value then holds in the card table alone.
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD put = 0;
    WriteFile(h, text, DWORD(n), &put, nullptr);
    CloseHandle(h);
}

}  // namespace

// The result code of the step is dropped, so a caller sees each failure as NULL. The index counts
// present cards only, while the object keeps c.index, the card's number in the table: with card 0
// absent, index 0 gives the object for card 1.
IZRMaintance* CreateSimMaintenance(CSimCardTable* cards, CSimLogger* logger, int index) {
    IZRMaintance* object = nullptr;
    cards->WithPresentCard(index, [&](SIM_CARD_REF& c) -> int {
        const int failure = cards->TakeFailure(c.index, SIM_FAIL_CREATE);
        if (failure) return failure;
        ZRAPI_CARD_INFO info = c.info;
        info.serial = CardSerial(c);
        object = new (std::nothrow) CSimMaintenance(cards, logger, c.index, info);
        return object ? ZR_OK : ZR_ERR_MEMORY;
    });
    return object;
}

// The tests and the setting of the flag are one step of the table. A card that is open for normal
// use or for maintenance is refused, and the caller gets false whatever the reason.
bool CSimMaintenance::Open() {
    return m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        if (!c.state.present) return ZR_ERR_DEVICE_REMOVED;
        if (c.state.open || c.state.maintenance_open) return ZR_ERR_CARD_OPEN;
        const int failure = m_pCards->TakeFailure(c.index, SIM_FAIL_OPEN);
        if (failure) return failure;
        c.state.maintenance_open = true;
        m_pLogger->Printf("card %d opened for maintenance\n", c.index);
        return ZR_OK;
    }) == ZR_OK;
}

// Call it before Release, which only deletes the object: the flag belongs to the card's state and
// outlasts the object.
void CSimMaintenance::Close() {
    m_pCards->WithCard(m_nCard, [](SIM_CARD_REF& c) -> int {
        c.state.maintenance_open = false;
        return ZR_OK;
    });
}

void CSimMaintenance::ReadSerialNumber(GUID* serial) {
    if (!serial) return;
    m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        *serial = CardSerial(c);
        return ZR_OK;
    });
}

void CSimMaintenance::WriteSerialNumber(const GUID* serial) {
    if (!serial) return;
    m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        // Value and flag are set before SaveSettings, which reads the serial back through
        // CardSerial and would otherwise write the old one. The description's serial in c.info
        // stays as it was.
        c.state.written_serial = *serial;
        c.state.serial_written = true;
        SaveSettings(c);
        m_info.serial = c.state.written_serial;
        return ZR_OK;
    });
}

int32_t CSimMaintenance::SetPortConfig(uint8_t port_config) {
    const int result = m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        // Taken before anything changes, so a failure that was asked for leaves the port byte and
        // the file as they were.
        const int failure = m_pCards->TakeFailure(c.index, SIM_FAIL_CONFIG);
        if (failure) return failure;
        c.info.port_config = port_config;  // what the device table and later objects report
        SaveSettings(c);
        return ZR_OK;
    });
    // Only this object's copy follows; maintenance objects made earlier for the same card keep the
    // port byte they were created with.
    if (result == ZR_OK) m_info.port_config = port_config;
    return result;
}

// A card not opened for maintenance reads 0 and ignores writes.
uint32_t CSimMaintenance::ReadRegister(uint32_t offset) {
    // Stays 0 when the step fails, so a caller cannot tell a refused read from a register that
    // holds 0.
    uint32_t value = 0;
    m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        if (!c.state.maintenance_open) return ZR_ERR_PORT_CLOSED;
        value = c.state.flash.Read(offset);
        return ZR_OK;
    });
    return value;
}

void CSimMaintenance::WriteRegister(uint32_t offset, uint32_t value) {
    m_pCards->WithCard(m_nCard, [&](SIM_CARD_REF& c) -> int {
        if (!c.state.maintenance_open) return ZR_ERR_PORT_CLOSED;
        CSimFlash& flash = c.state.flash;
        // Failures are taken only by the write that starts a session, not by a start while one is
        // active. Both settings are passed each time, false included, and before the write reaches
        // the flash, so they are in place when it handles the start.
        if (offset == FLASH_REG_CONTROL && value == FLASH_CONTROL_START && !flash.Active()) {
            flash.FailErase(m_pCards->TakeFailure(c.index, SIM_FAIL_ERASE) != 0);
            flash.FailProgram(m_pCards->TakeFailure(c.index, SIM_FAIL_PROGRAM) != 0);
        }
        flash.Write(offset, value);
        // Looked at after the write of 0 to the control register has been passed on; the loss is
        // only logged and the write still counts as done.
        if (offset == FLASH_REG_CONTROL && value == 0 && flash.Lost()) {
            m_pLogger->Printf("card %d: flash session lost %u words\n", c.index, flash.Lost());
        }
        return ZR_OK;
    });
}
