// The maintenance objects (ZRMaintance_) over the card table: each holds a copy of its card's
// record and acts on the card's flash, serial and port byte in steps of the table.
#pragma once

#include "cardapi/zrapi_interfaces.h"
#include "outside/cardapi_sim/sim_card_table.h"
#include "outside/cardapi_sim/sim_logger.h"

// The object for the index-th present card (as ZRMaintance_GetDeviceCount counts them), or
// NULL: no such card, or the control channel made creation fail.
IZRMaintance* CreateSimMaintenance(CSimCardTable* cards, CSimLogger* logger, int index);

class CSimMaintenance : public IZRMaintance {
public:
    CSimMaintenance(CSimCardTable* cards, CSimLogger* logger, int card, const ZRAPI_CARD_INFO& info)
        : m_pCards(cards), m_pLogger(logger), m_nCard(card), m_info(info) {}

    void Release() override { delete this; }
    bool Open() override;
    void Close() override;
    void ReadSerialNumber(GUID* serial) override;
    void WriteSerialNumber(const GUID* serial) override;
    int32_t SetPortConfig(uint8_t port_config) override;
    uint32_t ReadRegister(uint32_t offset) override;
    void WriteRegister(uint32_t offset, uint32_t value) override;
    const ZRAPI_CARD_INFO* GetDeviceInfo() override { return &m_info; }
    void Reserved5() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    void Reserved9() override {}
    void Reserved11() override {}
    void Reserved13() override {}
    void Reserved14() override {}
    void Reserved15() override {}

private:
    virtual ~CSimMaintenance() = default;

    CSimCardTable* const m_pCards;
    CSimLogger* const m_pLogger;
    const int m_nCard;
    ZRAPI_CARD_INFO m_info;
};
