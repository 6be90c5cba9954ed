// The maintenance object: the flash register model, serial and port byte, injected faults.
#include <cstring>
#include <string>

#include "outside/cardapi_sim/tests/simcard_fixture.h"
#include "tests/support/text_file.h"
#include "tests/support/wait_until.h"
#include "cardapi/zrflash.h"

namespace {

// Card 0: type 6, erase 45 s scaled to 450 ms; card 1: type 0x402 with port byte 0x13.
std::string Cards() { return TestCards().Library("flash_time_percent", 1).CardAt(1).PortConfig(0x13).Text(); }

// Owns the object for one scope and releases it at the end. Creation may give null, which the
// destructor allows for, so a test has to check p before using it.
struct MAINTENANCE_t {
    explicit MAINTENANCE_t(int index) : p(ZRMaintance_Create(index)) {}
    ~MAINTENANCE_t() {
        if (p) p->Release();
    }
    IZRMaintance* const p;
};

uint32_t Status(IZRMaintance* m) { return m->ReadRegister(FLASH_REG_STATUS); }

}  // namespace

class MaintenanceTest : public SimCardTest {
protected:
    // Builds names such as cards_card1.txt or cards_card0_flash.bin in the test's folder. The
    // suffix is widened byte by byte, which is right for ASCII only.
    std::string CardFile(int card, const char* suffix) const {
        return qctest::ReadTextFile(m_folder + L"cards_card" + std::to_wstring(card) + std::wstring(suffix, suffix + std::strlen(suffix)));
    }
};

TEST_F(MaintenanceTest, FlashTakesTheImageWordByWordAfterTheErase) {
    Start(Cards());
    ASSERT_EQ(ZRMaintance_GetDeviceCount(), 2);
    MAINTENANCE_t m(0);
    ASSERT_TRUE(m.p);
    EXPECT_EQ(m.p->GetDeviceInfo()->card_type, 6u);
    EXPECT_EQ(Status(m.p), 0u) << "a card not opened answers nothing";
    ASSERT_TRUE(m.p->Open());
    // This arms the flash only; the erase begins with the first data word, so the time taken below
    // starts just before that word.
    m.p->WriteRegister(FLASH_REG_CONTROL, FLASH_CONTROL_START);
    EXPECT_EQ(Status(m.p), 0u) << "not busy until the first word";

    const int kWords = 100;
    std::string expected;
    const double start = Seconds();
    for (int i = 0; i < kWords; ++i) {
        // The multiplication comes before the exclusive or, so the first word is 0xA4020304. The
        // words differ from each other, and a lost or swapped one changes the file.
        const uint32_t word = 0x01020304u * uint32_t(i + 1) ^ 0xA5000000u;
        if (i == 16) {  // the FIFO is full: wait out the erase
            EXPECT_EQ(Status(m.p), uint32_t(FLASH_STATUS_BUSY));
            ASSERT_TRUE(qctest::WaitUntil([&] { return (Status(m.p) & FLASH_STATUS_BUSY) == 0; }, 5000));
            const double erase = Seconds() - start;
            // The erase is meant to take 0.45 s. The lower bound leaves a little for timer steps,
            // the upper one a lot for a loaded machine.
            EXPECT_GE(erase, 0.40);
            EXPECT_LT(erase, 2.0);
        }
        m.p->WriteRegister(FLASH_REG_DATA, word);
        // The file holds each word with its highest byte first: 0xA4020304 becomes A4 02 03 04.
        for (int shift = 24; shift >= 0; shift -= 8) expected.push_back(char(word >> shift));
    }
    // Compared as a whole, so busy must be clear as well as done set.
    EXPECT_EQ(Status(m.p), uint32_t(FLASH_STATUS_DONE));
    m.p->WriteRegister(FLASH_REG_CONTROL, 0);
    m.p->Close();
    EXPECT_EQ(CardFile(0, "_flash.bin"), expected);
    // Waiting out the erase at word 16 kept the FIFO from overrunning; a word lost on the way
    // would be in the log.
    EXPECT_EQ(ReadLog().find("lost"), std::string::npos) << ReadLog();
}

TEST_F(MaintenanceTest, SerialAndPortByteAreKeptByTheCard) {
    Start(Cards());
    const GUID serial = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    {
        MAINTENANCE_t m(1);
        ASSERT_TRUE(m.p);
        // The serial and the port byte work without Open, unlike the registers.
        m.p->WriteSerialNumber(&serial);
        GUID back = {};
        m.p->ReadSerialNumber(&back);
        EXPECT_EQ(std::memcmp(&back, &serial, sizeof(GUID)), 0);
        EXPECT_EQ(m.p->GetDeviceInfo()->port_config, 0x13);
        EXPECT_EQ(m.p->SetPortConfig(0x01), 0);
        EXPECT_EQ(m.p->GetDeviceInfo()->port_config, 0x01);
    }
    EXPECT_EQ(CardFile(1, ".txt"), "serial={12345678-9ABC-DEF0-0102-030405060708} port_config=0x01\n");
    // The first object was released at the end of its block, so what this one reports was kept
    // outside it. The device table below must agree.
    MAINTENANCE_t again(1);
    ASSERT_TRUE(again.p);
    EXPECT_EQ(std::memcmp(&again.p->GetDeviceInfo()->serial, &serial, sizeof(GUID)), 0);
    ASSERT_EQ(ZRApi_GetDeviceinfo(&m_devices, ZRAPI_DEVICE_INFO_SIZE), ZR_OK);
    EXPECT_EQ(m_devices.cards[1].port_config, 0x01);

    ASSERT_EQ(Control(0, "remove"), 0);
    EXPECT_EQ(ZRMaintance_GetDeviceCount(), 1);
    // With card 0 gone, index 0 means the card described second, and index 1 no longer exists.
    MAINTENANCE_t first(0);
    ASSERT_TRUE(first.p);
    EXPECT_EQ(first.p->GetDeviceInfo()->card_type, 0x402u) << "indices count the present cards";
    EXPECT_EQ(ZRMaintance_Create(1), nullptr);
}

TEST_F(MaintenanceTest, InjectedFaults) {
    Start(Cards());
    ASSERT_EQ(Control(1, "fail create 4 1"), 0);
    // The injected fault is used up by this call, so creating the same card just below succeeds.
    // The other faults in this test work alike.
    EXPECT_EQ(ZRMaintance_Create(1), nullptr);
    MAINTENANCE_t m(0), g(1);
    ASSERT_TRUE(m.p && g.p);

    ASSERT_EQ(Control(1, "fail config 21 1"), 0);
    EXPECT_EQ(g.p->SetPortConfig(0x00), 21);
    EXPECT_EQ(g.p->GetDeviceInfo()->port_config, 0x13) << "a failed write keeps the byte";
    // The refused write must not reach the card's file either.
    EXPECT_EQ(CardFile(1, ".txt"), "");

    ASSERT_EQ(Control(0, "fail open 6 1"), 0);
    // Three answers in a row: the injected failure, then a real open, then a refusal because the
    // object is open.
    EXPECT_FALSE(m.p->Open());
    ASSERT_TRUE(m.p->Open());
    EXPECT_FALSE(m.p->Open()) << "open already";

    // An erase that never ends stays busy well past its time.
    ASSERT_EQ(Control(0, "fail erase 1 1"), 0);
    m.p->WriteRegister(FLASH_REG_CONTROL, FLASH_CONTROL_START);
    m.p->WriteRegister(FLASH_REG_DATA, 1);
    // Twice the 450 ms an erase takes here, so a normal one would have ended long before.
    Sleep(900);
    EXPECT_EQ(Status(m.p), uint32_t(FLASH_STATUS_BUSY));
    // Writing zero ends the stuck round; the next start then begins with a new erase.
    m.p->WriteRegister(FLASH_REG_CONTROL, 0);

    // A failed program: the first word after the erase leaves busy set, and done never comes.
    ASSERT_EQ(Control(0, "fail program 1 1"), 0);
    m.p->WriteRegister(FLASH_REG_CONTROL, FLASH_CONTROL_START);
    m.p->WriteRegister(FLASH_REG_DATA, 1);
    // Word 1 starts the erase and is programmed after it, so done does appear once. The fault
    // strikes word 2.
    ASSERT_TRUE(qctest::WaitUntil([&] { return Status(m.p) == FLASH_STATUS_DONE; }, 5000));
    m.p->WriteRegister(FLASH_REG_DATA, 2);
    Sleep(100);
    EXPECT_EQ(Status(m.p), uint32_t(FLASH_STATUS_BUSY));
    m.p->WriteRegister(FLASH_REG_CONTROL, 0);
    m.p->Close();
}
