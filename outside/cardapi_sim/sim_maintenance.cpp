#include "outside/cardapi_sim/sim_maintenance.h"

#include "outside/cardapi_sim/sim_library.h"

bool CSimMaintenance::Open() { return m_pLibrary->MaintenanceOpen(m_nCard, true); }

void CSimMaintenance::Close() { m_pLibrary->MaintenanceOpen(m_nCard, false); }

void CSimMaintenance::ReadSerialNumber(GUID* serial) {
    if (serial) *serial = m_pLibrary->MaintenanceSerial(m_nCard, nullptr);
}

void CSimMaintenance::WriteSerialNumber(const GUID* serial) {
    if (serial) m_info.serial = m_pLibrary->MaintenanceSerial(m_nCard, serial);
}

int32_t CSimMaintenance::SetPortConfig(uint8_t port_config) {
    int32_t result = m_pLibrary->MaintenancePortConfig(m_nCard, port_config);
    if (result == 0) m_info.port_config = port_config;
    return result;
}

uint32_t CSimMaintenance::ReadRegister(uint32_t offset) { return m_pLibrary->MaintenanceRegister(m_nCard, offset, nullptr); }

void CSimMaintenance::WriteRegister(uint32_t offset, uint32_t value) {
    m_pLibrary->MaintenanceRegister(m_nCard, offset, &value);
}
