/*
 * Brings the simulated card library up and takes it down. Init loads the description into the card
 * table, starts the callback thread and claims the card serials through the control channel; only
 * then does it empty the log and open the send record. An Init that fails leaves what it has
 * started to Uninit, which the destructor runs. Uninit stops the control channel and the cards
 * first, waits for the worker threads, and closes the log last.
 */
#include "outside/cardapi_sim/sim_library.h"

#include <cstring>
#include <new>

#include "cardapi/zrresult.h"
#include "outside/cardapi_sim/simcard_names.h"

// The pointers passed here go to members that the class declares earlier, so they are constructed
// before their users and destroyed after them; keep that order when adding a member.
CSimLibrary::CSimLibrary()
    : m_debug(),
      m_cards(&m_callbacks, &m_logger),
      m_api(&m_cards, &m_callbacks, &m_workers, &m_logger, &m_record),
      m_commands(&m_cards, &m_callbacks, &m_logger) {}

int CSimLibrary::Init(const ZRAPI_INIT_PARAM* param) {
    SIM_DESCRIPTION* description = new (std::nothrow) SIM_DESCRIPTION();
    if (!description) return ZR_ERR_MEMORY;
    m_logger.SetTag(param->log_tag);
    if (!m_file.Locate()) {
        m_logger.Printf("the description's path is longer than %d characters\n", MAX_PATH - 1);
        delete description;
        return ZR_ERR_DRIVER_NOT_LOADED;
    }
    // Appended to until the cards are claimed: it may be the log of the instance serving them.
    wchar_t path[MAX_PATH];
    m_file.Resolve(L"", L".log", path);
    m_logger.Open(path, true);
    int result = m_file.Load(description, &m_logger);
    if (result) {
        delete description;
        return result;
    }
    m_debug.log_level = description->log_level;
    m_debug.capture_log = description->capture_log;
    m_debug.send_log = description->send_log;
    // Init deletes the description itself only on the returns above; from here on the table works
    // with it, and StartControl reads it back from there.
    m_cards.Load(description, m_file);
    if (!m_callbacks.Start()) return ZR_ERR_MEMORY;
    result = StartControl();
    if (result) return result;
    // The cards are this instance's: their log and send record start empty.
    m_file.Resolve(description->log_file, L".log", path);
    m_logger.Open(path, false);
    m_file.Resolve(description->send_record, L"_send.txt", path);
    if (!m_record.Open(path)) {
        m_logger.Printf("send record %ls cannot be made (error %lu)\n", path, GetLastError());
        return ZR_ERR_DEVICE_INIT;
    }
    m_logger.Printf("init: %d cards from %ls (tag '%.64s', service %u, tool %u)\n", description->card_count,
                    m_file.Path(), param->log_tag, param->service_flag, param->tool_flag);
    return ZR_OK;
}

int CSimLibrary::StartControl() {
    const SIM_DESCRIPTION* description = m_cards.Description();
    GUID serials[ZRAPI_MAX_CARDS];
    int cards[ZRAPI_MAX_CARDS];
    int count = 0;
    for (int i = 0; i < description->card_count; ++i) {
        const GUID& s = description->cards[i].info.serial;
        bool seen = SimCardSerialIsZero(s);
        // Compares with the serials kept so far. Cards with serials A, A, zero, B give serials {A,
        // B} and cards {0, 3}: one entry per serial, naming its first card.
        for (int k = 0; k < count && !seen; ++k) seen = std::memcmp(&serials[k], &s, sizeof(GUID)) == 0;
        if (seen) continue;
        serials[count] = s;
        cards[count++] = i;
    }
    // Tells the two failures of Start apart: still -1 means that the channel could not be made,
    // otherwise it is an index into serials, not a card number.
    int taken = -1;
    if (m_control.Start(serials, cards, count, &CSimControlCommands::Handler, &m_commands, &taken)) return ZR_OK;
    if (taken < 0) {
        m_logger.Printf("control channel cannot be made (error %lu)\n", GetLastError());
        return ZR_ERR_MEMORY;
    }
    wchar_t text[SIMCARD_SERIAL_CHARS];
    SimCardSerialText(serials[taken], text);
    m_logger.Printf("card serial %ls is served by another process already\n", text);
    return ZR_ERR_INITIALISED;
}

// May run twice, or after an Init that stopped halfway, because the destructor calls it too; each
// step has to bear that.
void CSimLibrary::Uninit() {
    m_control.Stop();
    m_cards.CloseAll();
    m_callbacks.SetDeviceCallback(nullptr, nullptr);
    m_callbacks.Stop();
    // A stream stopped from its own callback ends when that callback returns: its thread uses
    // the library until then, however long the host keeps it.
    if (!m_workers.WaitIdle(5000)) {
        m_logger.Printf("uninit: a capture or send thread is still running, waiting for it\n");
        m_workers.WaitIdle(INFINITE);
    }
    // Only after the wait above, when no capture or send thread is running any more.
    m_cards.DropHandles();
    m_logger.Printf("uninit\n");
    m_record.Close();
    m_logger.Close();
}
