// The flash routine against the simulated card's register model, with the routine's clock
// running a hundred times faster and the card's erase scaled to match.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "cardapi/zrapi.h"
#include "outside/cardapi_sim/simcard_control.h"
#include "tests/support/test_process.h"
#include "tests/support/text_file.h"
#include "tools/flash/flash_writer.h"
#include "tools/tests/tool_sim_cards.h"

namespace {


// Integer division turns the 10 ms status polls into Sleep(0), which only yields, and the 100 ms
// erase polls into Sleep(1).
class CFastClock : public IFlashClock {
public:
    void Sleep(uint32_t ms) override { ::Sleep(ms / 100); }
};

// Stores each status as its own string, because the routine builds its progress lines in a local
// buffer that is gone after the call.
class CRecordedReport : public IFlashReport {
public:
    void Progress(int position) override { positions.push_back(position); }
    void Status(const wchar_t* text) override { statuses.push_back(text); }
    std::vector<int> positions;
    std::vector<std::wstring> statuses;
};

std::vector<uint8_t> Image(uint32_t size, uint32_t rounded) {
    std::vector<uint8_t> image(rounded, 0);
    // i * 7 alone would repeat every 256 bytes; adding i / 256 shifts each page by one, so byte 0
    // is 0 and byte 256 is 1, and swapped neighbouring pages show up.
    for (uint32_t i = 0; i < size; ++i) image[i] = uint8_t(i * 7 + i / 256);
    return image;
}

class FlashWriterTest : public ::testing::Test {
protected:
    FlashWriterTest() : m_folder(L"flash") {}
    ~FlashWriterTest() override {
        // The card object goes before the API that made it is shut down.
        if (m_card) m_card->Release();
        ZRApi_SystemUninit();
        SetEnvironmentVariableW(L"QCSIM_DESCRIPTION", nullptr);
    }

    // One card of type 6 (erase 45 s) with its erase scaled by percent.
    void Start(int percent) {
        ASSERT_TRUE(StartToolCards(m_folder.Path(), 1, percent));
        m_card = ZRMaintance_Create(0);
        ASSERT_TRUE(m_card);
    }

    // Opens the card first, as the routine requires. Reports add up in m_report, so a test that
    // writes more than once must reset it in between.
    FLASH_RESULT Write(const std::vector<uint8_t>& image) {
        EXPECT_TRUE(m_card->Open());
        CFastClock clock;
        return WriteFlashImage(m_card, image.data(), uint32_t(image.size()), &clock, &m_report);
    }

    std::string Flash() const { return qctest::ReadTextFile(m_folder.Path() + L"\\cards_card0_flash.bin"); }

    qctest::CTempFolder_t m_folder;
    IZRMaintance* m_card = nullptr;
    CRecordedReport m_report;
};

}  // namespace

TEST(FlashImageTest, SizesThatCanBeFlashed) {
    struct CASE {
        uint64_t size;
        bool ok;
        uint32_t rounded;
    };
    // The cases sit on the edges: one byte either side of a block, exactly the 32 MiB limit and
    // one byte over. The last three would look small or zero if the size were rounded or cut to 32
    // bits.
    const CASE kCases[] = {
        {0, false, 0},          {1, true, 64},          {64, true, 64},
        {65, true, 128},        {32u << 20, true, 32u << 20}, {(32u << 20) + 1, false, 0},
        {0xFFFFFFC1ull, false, 0}, {0xFFFFFFFFull, false, 0}, {0x100000000ull + 64, false, 0},
    };
    for (const CASE& c : kCases) {
        uint32_t rounded = 0;
        EXPECT_EQ(CheckImageSize(c.size, &rounded), c.ok) << c.size;
        if (c.ok) {
            EXPECT_EQ(rounded, c.rounded) << c.size;
        }
    }
}

TEST_F(FlashWriterTest, ImageLandsInOrderWithProgressThroughEraseAndProgramming) {
    Start(1);  // the erase takes 450 ms
    uint32_t size = 0;
    // 200001 bytes need 3126 blocks, so the buffer is 200064 bytes with 63 zeros at the end.
    ASSERT_TRUE(CheckImageSize(200001, &size));
    const std::vector<uint8_t> image = Image(200001, size);
    ASSERT_EQ(Write(image), FLASH_WRITTEN);
    EXPECT_EQ(Flash(), std::string(image.begin(), image.end())) << "words highest byte first, zero padding last";

    const std::vector<int>& p = m_report.positions;
    ASSERT_GE(p.size(), 6u);
    EXPECT_EQ(p.front(), 500);
    EXPECT_EQ(p[p.size() - 2], 9500);
    EXPECT_EQ(p.back(), 10000);
    int erase = 0, program = 0;
    for (size_t i = 1; i < p.size(); ++i) {
        EXPECT_GT(p[i], p[i - 1]) << "at " << i;
        // 2500 belongs to the erase. The first programming report comes later, at 2500 + 7000 *
        // 40960 / 200064 = 3933.
        erase += p[i] > 500 && p[i] <= 2500;
        program += p[i] > 2500 && p[i] < 9500;
    }
    // Kept far below the 450 polls that exact 1 ms sleeps would give: with a 15.6 ms timer tick,
    // 450 ms allows only about 28.
    EXPECT_GT(erase, 10) << "the erase moves the bar";
    // Reports fall at 40960, 81920, 122880 and 163840 bytes; a fifth would need 204800, more than
    // the image. With the erase and success lines that makes the six statuses below.
    EXPECT_EQ(program, 4) << "one line per 40960 bytes";
    ASSERT_EQ(m_report.statuses.size(), 6u);
    EXPECT_EQ(m_report.statuses.front(), L"Erasing FPGA Rom");
    EXPECT_EQ(m_report.statuses[1], L"bin Total 200064 Written 40960");
    EXPECT_EQ(m_report.statuses[4], L"bin Total 200064 Written 163840");
    EXPECT_EQ(m_report.statuses.back(), L"Write Succeed");
    EXPECT_TRUE(m_card->Open()) << "the routine closed the card";
}

TEST_F(FlashWriterTest, CardThatNeverShowsBusyTakesTheWholeImageInThePreFill) {
    // With no erase time busy is never seen, so no erase or programming position is posted,
    // although 128 KiB is well over one report interval.
    Start(0);
    const std::vector<uint8_t> image = Image(128 * 1024, 128 * 1024);
    ASSERT_EQ(Write(image), FLASH_WRITTEN);
    EXPECT_EQ(Flash(), std::string(image.begin(), image.end()));
    EXPECT_EQ(m_report.positions, (std::vector<int>{500, 9500, 10000}));
}

TEST_F(FlashWriterTest, StuckEraseAndFailedProgramEndInTimeOuts) {
    struct CASE {
        const char* fault;
        FLASH_RESULT result;
        int last_position;  // -1: wherever the erase got to
    };
    const CASE kCases[] = {
        {"fail erase 1 1", FLASH_ERASE_TIMEOUT, 2500},
        {"fail program 1 1", FLASH_BUSY_TIMEOUT, -1},
    };
    Start(1);
    // 4096 bytes are far below the 40960 of a report, so the last position comes from the erase
    // stage even where programming begins.
    const std::vector<uint8_t> image = Image(4096, 4096);
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.fault);
        m_report = CRecordedReport();
        // The fault is set before Write, so it is in place when the routine starts the card.
        ASSERT_EQ(SimCardCommand(ToolCardSerial(0), c.fault), 0);
        EXPECT_EQ(Write(image), c.result);
        ASSERT_FALSE(m_report.positions.empty());
        if (c.last_position >= 0) {
            EXPECT_EQ(m_report.positions.back(), c.last_position);
        }
        EXPECT_LE(m_report.positions.back(), 2500) << "no programming progress";
        EXPECT_NE(m_report.statuses.back(), L"Write Succeed");
        EXPECT_TRUE(m_card->Open()) << "closed after the time-out";
        m_card->WriteRegister(0x82C8, 0);
        m_card->Close();
    }
}
