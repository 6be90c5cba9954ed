// The simulated card library between ZRApi_SystemInit and _SystemUninit: the card table and
// the three front ends over it (the card API, the control channel, maintenance), with the
// log, the callback thread, the send record and the control channel's server that they use.
#pragma once

#include <windows.h>

#include "cardapi/zrapi_interfaces.h"
#include "cardapi/zrapi_records.h"
#include "outside/cardapi_sim/sim_callbacks.h"
#include "outside/cardapi_sim/sim_card_api.h"
#include "outside/cardapi_sim/sim_card_table.h"
#include "outside/cardapi_sim/sim_control_commands.h"
#include "outside/cardapi_sim/sim_control_server.h"
#include "outside/cardapi_sim/sim_description_file.h"
#include "outside/cardapi_sim/sim_logger.h"
#include "outside/cardapi_sim/sim_maintenance.h"
#include "outside/cardapi_sim/sim_workers.h"
#include "outside/logging/line_file.h"

class CSimLibrary {
public:
    CSimLibrary();
    ~CSimLibrary() { Uninit(); }
    CSimLibrary(const CSimLibrary&) = delete;
    CSimLibrary& operator=(const CSimLibrary&) = delete;

    int Init(const ZRAPI_INIT_PARAM* param);
    // Ends every capture, send and callback and closes every card and named object.
    void Uninit();

    CSimCardApi* Api() { return &m_api; }
    IZRApiLogger* Logger() { return &m_logger; }
    const ZRAPI_DEBUG_INFO* DebugInfo() const { return &m_debug; }
    // Maintenance: the objects must be released before Uninit.
    int MaintenanceCount() { return m_cards.PresentCount(); }
    IZRMaintance* CreateMaintenance(int index) { return CreateSimMaintenance(&m_cards, &m_logger, index); }

private:
    // One control channel for each distinct serial; a repeated serial belongs to its first card.
    int StartControl();

    CSimDescriptionFile m_file;
    CSimLogger m_logger;
    ZRAPI_DEBUG_INFO m_debug;
    CLineFile m_record;
    CSimCallbacks m_callbacks;
    CSimWorkers m_workers;
    CSimCardTable m_cards;
    CSimCardApi m_api;
    CSimControlCommands m_commands;
    CSimControlServer m_control;
};
