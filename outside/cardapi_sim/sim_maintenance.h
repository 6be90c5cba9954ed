// The maintenance object of one simulated card: a copy of the card's record and the calls
// passed to the library, which keeps the card's flash, serial and port byte.
#pragma once

#include "cardapi/zrapi_interfaces.h"

class CSimLibrary;

class CSimMaintenance : public IZRMaintance {
public:
    CSimMaintenance(CSimLibrary* library, int card, const ZRAPI_CARD_INFO& info)
        : m_pLibrary(library), m_nCard(card), m_info(info) {}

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

    CSimLibrary* const m_pLibrary;
    const int m_nCard;
    ZRAPI_CARD_INFO m_info;
};
