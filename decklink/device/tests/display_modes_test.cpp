#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "decklink/device/display_modes.h"
#include "decklink/modes/display_mode_table.h"
#include "decklink/device/output_mode.h"
#include "decklink/tests/port_table_fixture.h"

namespace {

struct MODE_CASE {
    BMDDisplayMode mode;
    const wchar_t* name;
    long width, height;
    BMDTimeValue duration;
    BMDTimeScale scale;
    BMDFieldDominance dominance;
    BMDDisplayModeFlags flags;
};

TEST(DisplayModes, AModeObjectDescribesTheCardStandardOfItsDisplayMode) {
    const MODE_CASE cases[] = {
        {bmdModeHD1080i50, L"1080I 50", 1920, 1080, 1000, 25000, bmdUpperFieldFirst, bmdDisplayModeColorspaceRec709},
        {bmdModeHD1080p2997, L"1080P 29.97", 1920, 1080, 1001, 30000, bmdProgressiveFrame,
         bmdDisplayModeColorspaceRec709},
        {bmdModeHD720p5994, L"720P 59.94", 1280, 720, 1001, 60000, bmdProgressiveFrame, bmdDisplayModeColorspaceRec709},
        {bmdModeNTSC, L"486I 59.94", 720, 486, 1001, 30000, bmdUpperFieldFirst, bmdDisplayModeColorspaceRec601},
        {bmdModePAL, L"576I 50", 720, 576, 1000, 25000, bmdUpperFieldFirst, bmdDisplayModeColorspaceRec601},
        {bmdMode2kDCI25, L"1080P 25 DCI", 2048, 1080, 1000, 25000, bmdProgressiveFrame, bmdDisplayModeColorspaceRec709},
        {bmdMode4K2160p25, L"2160P 25", 3840, 2160, 1000, 25000, bmdProgressiveFrame,
         bmdDisplayModeColorspaceRec2020},
    };
    for (const MODE_CASE& c : cases) {
        CZROutputMode* mode = CreateOutputModeByDisplayMode(c.mode);
        ASSERT_NE(mode, nullptr) << std::hex << c.mode;
        BSTR name = nullptr;
        ASSERT_EQ(mode->GetName(&name), S_OK);
        EXPECT_EQ(std::wstring(name), c.name);
        SysFreeString(name);
        EXPECT_EQ(mode->GetDisplayMode(), c.mode);
        EXPECT_EQ(mode->GetWidth(), c.width) << c.name;
        EXPECT_EQ(mode->GetHeight(), c.height) << c.name;
        BMDTimeValue duration = 0;
        BMDTimeScale scale = 0;
        EXPECT_EQ(mode->GetFrameRate(&duration, &scale), S_OK);
        EXPECT_EQ(duration, c.duration) << c.name;
        EXPECT_EQ(scale, c.scale) << c.name;
        EXPECT_EQ(mode->GetFieldDominance(), c.dominance) << c.name;
        EXPECT_EQ(mode->GetFlags(), c.flags) << c.name;
        mode->Release();
    }
}

TEST(DisplayModes, ModesOutsideTheMapAndQueriesOfAModeObject) {
    EXPECT_EQ(CreateOutputModeByDisplayMode(bmdModeUnknown), nullptr);
    EXPECT_EQ(CreateOutputModeByDisplayMode(bmdMode8K4320p25), nullptr);
    EXPECT_EQ(CreateOutputModeByVideoStandard(4097), nullptr);
    EXPECT_STREQ(DisplayModeName(bmdModeHD1080i50), "bmdModeHD1080i50");
    EXPECT_STREQ(DisplayModeName(bmdModeUnknown), "bmdModeUnknown");
    EXPECT_STREQ(PixelFormatName(bmdFormat10BitYUV), "10BitYUV");
    EXPECT_EQ(PixelFormatName(bmdFormat8BitARGB), nullptr);

    CZROutputMode* mode = CreateOutputModeByVideoStandard(17);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->GetDisplayMode(), bmdModeHD1080i50);
    EXPECT_EQ(mode->GetFrameRate(nullptr, nullptr), S_OK);
    EXPECT_EQ(mode->GetName(nullptr), E_FAIL);
    void* out = mode;
    EXPECT_EQ(mode->QueryInterface(IID_IDeckLinkDisplayMode_v7_6, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mode->QueryInterface(IID_IDeckLinkDisplayMode, &out), S_OK);
    EXPECT_EQ(out, static_cast<IDeckLinkDisplayMode*>(mode));
    mode->Release();
    EXPECT_EQ(mode->Release(), 0u);
}

// The modes a port's iterator lists: the card's send standards that have a display mode, in the
// client library's order (by standard id).
std::string ListModes(CZRDeviceBasePort* port) {
    CZROutputModeIterator* iterator = new CZROutputModeIterator(port);
    std::string modes;
    IDeckLinkDisplayMode* mode = nullptr;
    while (iterator->Next(&mode) == S_OK) {
        uint32_t code = mode->GetDisplayMode();
        for (int i = 0; i < 4; ++i) modes += char(code >> (24 - 8 * i));
        modes += ' ';
        mode->Release();
    }
    EXPECT_EQ(iterator->Next(&mode), E_FAIL) << "the end stays the end";
    EXPECT_EQ(iterator->Next(nullptr), E_FAIL);
    iterator->Release();
    return modes;
}

class DisplayModeIteratorTest : public PortTableTest {};

TEST_F(DisplayModeIteratorTest, ListsTheSendStandardsOfThePortsCardThatHaveADisplayMode) {
    // Card 1 is of type 6: it sends standards 1 to 38.
    EXPECT_EQ(ListModes(Port(1, 0)),
              "ntsc pal  hp50 hp59 hp60 Hi50 Hi59 Hi60 23ps 24ps Hp25 Hp29 Hp30 Hp50 Hp59 Hp60 "
              "2d23 2d24 2d25 2d29 2d30 2d50 2d59 2d60 ");
    EXPECT_EQ(DisplayModeToSendStandard(bmdModeHD1080p25, Port(1, 0)->CardInfo()), 25u);
    EXPECT_EQ(DisplayModeToSendStandard(bmdMode4K2160p50, Port(1, 0)->CardInfo()), 0u);
    EXPECT_EQ(DisplayModeToSendStandard(bmdModeUnknown, Port(1, 0)->CardInfo()), 0u);
    g_DeviceInfo.cards[1].card_type = 0x402;  // up to "2160P 60 DCI"
    std::string uhd = ListModes(Port(1, 0));
    EXPECT_EQ(uhd.substr(uhd.size() - 10), "4d59 4d60 ");
    EXPECT_EQ(uhd.size(), 40u * 5);
}

}  // namespace
