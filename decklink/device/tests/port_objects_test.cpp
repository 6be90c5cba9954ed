/*
 * Checks the port objects inside the test process, against the table of cards and ports that the
 * fixture sets up. A test takes a port by card and port index, queries it for an interface and
 * compares results, error codes and reference counts. The counts matter as much as the values:
 * objects made by a query belong to the caller alone, while ports are also held by the module.
 * Many out parameters start with a value that no correct answer leaves behind, so that a test can
 * tell written from untouched.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "decklink/device/api_information.h"
#include "decklink/device/device_iterator.h"
#include "decklink/module/dlk_module.h"
#include "decklink/tests/port_table_fixture.h"
#include "decklink/module/v7_interface_ids.h"

namespace {

// A pointer that is neither null nor valid and must not be dereferenced or freed. Put into an out
// parameter, it shows whether the call wrote there.
void* const kJunk = reinterpret_cast<void*>(0x1);

// Takes over the string: it is copied, then freed, so the caller must not use the BSTR again. Null
// gives an empty string, and SysFreeString accepts null.
std::wstring Take(BSTR text) {
    std::wstring out = text ? text : L"";
    SysFreeString(text);
    return out;
}

// The id holds the first four hexadecimal digits after "subsys_" in its upper half, then a byte
// for the card and one for the port: abcd1234 with card 1, port 2 gives 0xABCD0102.
TEST(PersistentId, PortCardAndTheSubsystemOfTheDevicePath) {
    // The cases also cover a path in capitals, one with no subsystem, whose upper half is 0, and
    // digits cut short: "1g34" counts as 1, and "0x12" as 0 because reading stops at the x.
    struct CASE {
        const wchar_t* path;
        int card, port;
        uint32_t id;
    } cases[] = {
        {L"\\\\?\\pci#ven_5143&dev_0402&subsys_abcd1234&rev_02", 1, 2, 0xABCD0102},
        {L"\\\\?\\PCI#VEN_5143&DEV_0006&SUBSYS_00E75143", 0, 1, 0x00E70001},
        {L"\\\\?\\pci#ven_5143&dev_0006", 3, 4, 0x00000304},
        {L"pci#&subsys_1g34", 0, 0, 0x00010000},  // the digits end at the first that is not hexadecimal
        {L"pci#&subsys_0x12", 0, 0, 0x00000000},
    };
    // Compared as unsigned, since an id with its top bit set is negative as a signed 32-bit
    // number.
    for (const CASE& c : cases) EXPECT_EQ(uint32_t(MakePersistentId(c.path, c.card, c.port)), c.id) << c.path;
}

// Listed are the ports that play out: those that send and cannot capture (the service serves a
// port that can capture as a capture port), with a send capability that admits the output
// interfaces.
TEST_F(PortTableTest, IteratorsListThePortsThatPlayOutInCardAndPortOrderOnce) {
    IDeckLinkIterator* iterator = nullptr;
    // The listing starts at the first card. Of this table only ports 0:0 and 1:1 qualify, and the
    // iterator must hand out those very objects, not copies.
    ASSERT_EQ(CZRDeviceIterator::CreateInstance(IID_IDeckLinkIterator, reinterpret_cast<void**>(&iterator)), S_OK);
    for (CZRDeviceBasePort* expected : {Port(0, 0), Port(1, 1)}) {
        IDeckLink* device = nullptr;
        ASSERT_EQ(iterator->Next(&device), S_OK);
        EXPECT_EQ(device, expected);
        // One reference remains after the caller's release, the one that keeps the port alive in
        // the table.
        EXPECT_EQ(device->Release(), 1u) << "the caller's reference was added";
    }
    IDeckLink* device = static_cast<IDeckLink*>(kJunk);
    EXPECT_EQ(iterator->Next(&device), S_FALSE);
    // Asked again, so that the end is shown to be a lasting state and not a single answer.
    EXPECT_EQ(iterator->Next(&device), S_FALSE);
    EXPECT_EQ(device, kJunk) << "nothing written at the end";
    // A null pointer is refused even when the iterator has nothing left to give.
    EXPECT_EQ(iterator->Next(nullptr), E_POINTER);
    iterator->Release();

    // An iterator from a device starts at that device, or at the next listed one.
    for (CZRDeviceBasePort* start : {Port(1, 1), Port(0, 2), Port(1, 0)}) {
        // Only the first start is itself listed: 0:2 sends without the output interfaces, and 1:0
        // can capture. All three must lead to 1:1 and then to the end.
        iterator = Query<IDeckLinkIterator>(start, IID_IDeckLinkIterator);
        ASSERT_NE(iterator, nullptr);
        ASSERT_EQ(iterator->Next(&device), S_OK);
        EXPECT_EQ(device, Port(1, 1));
        device->Release();
        EXPECT_EQ(iterator->Next(&device), S_FALSE);
        iterator->Release();
    }
}

// A refused query must set the out pointer to null, as COM requires, so that a caller who tests
// only the pointer is not misled.
TEST_F(PortTableTest, EachQueryOfADeviceMakesTheObjectOfItsRowOrRefusesWithNull) {
    // Port 0:0 gives an output but neither input interface nor the v7_6 output. Port 0:1 gives
    // configuration, attributes, status and notification, but no keyer.
    struct CASE {
        int card, port;
        const IID* iid;
        HRESULT hr;
    } cases[] = {
        {0, 0, &IID_IDeckLinkOutput, S_OK},
        {0, 2, &IID_IDeckLinkOutput, E_NOINTERFACE},  // send_caps 1: no output
        {0, 3, &IID_IDeckLinkOutput_v11_4, E_NOINTERFACE},
        {0, 0, &IID_IDeckLinkOutput_v7_6, E_NOINTERFACE},
        {0, 0, &IID_IDeckLinkInput, E_NOINTERFACE},
        {0, 0, &IID_IDeckLinkInput_v7_1, E_NOINTERFACE},
        {0, 1, &IID_IDeckLinkConfiguration_v10_2, S_OK},
        {0, 1, &IID_IDeckLinkAttributes_v10_11, S_OK},
        {0, 1, &IID_IDeckLinkStatus, S_OK},
        {0, 1, &IID_IDeckLinkNotification_v10_11, S_OK},
        {0, 1, &IID_IDeckLinkKeyer, E_NOINTERFACE},
        {0, 1, &IID_IClassFactory, E_NOINTERFACE},
    };
    for (const CASE& c : cases) {
        void* out = kJunk;
        EXPECT_EQ(Port(c.card, c.port)->QueryInterface(*c.iid, &out), c.hr) << c.card << ":" << c.port;
        if (c.hr == S_OK) {
            ASSERT_NE(out, nullptr);
            // A count of 0 shows that the object counts for itself and is gone now. A port
            // answering with its own pointer would still be held by the table.
            EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 0u) << "the caller's reference is the only one";
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
    EXPECT_EQ(Port(0, 0)->QueryInterface(IID_IDeckLink, nullptr), E_POINTER);

    IDeckLinkOutput* first = Query<IDeckLinkOutput>(Port(0, 0), IID_IDeckLinkOutput);
    IDeckLinkOutput* second = Query<IDeckLinkOutput>(Port(0, 0), IID_IDeckLinkOutput);
    EXPECT_NE(first, second) << "every query makes an output engine of its own";
    IDeckLink* device = nullptr;
    // The way back from an output leads to the very port it came from and adds a reference to it,
    // which has to be released separately.
    EXPECT_EQ(first->QueryInterface(IID_IDeckLink, reinterpret_cast<void**>(&device)), S_OK);
    EXPECT_EQ(device, Port(0, 0));
    device->Release();
    first->Release();
    second->Release();

    // One object serves the current interface and four older ones through the same pointer, so a
    // caller may hold it under any of the five.
    IDeckLinkConfiguration* configuration = Query<IDeckLinkConfiguration>(Port(0, 0), IID_IDeckLinkConfiguration);
    for (const IID* iid : {&IID_IDeckLinkConfiguration_v10_11, &IID_IDeckLinkConfiguration_v10_9,
                           &IID_IDeckLinkConfiguration_v10_4, &IID_IDeckLinkConfiguration_v10_2}) {
        void* out = nullptr;
        EXPECT_EQ(configuration->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, configuration) << "the first interface pointer for all five";
        // Gives back the reference this query added. The first one stays, so the object lives
        // through the loop and the refused query below.
        configuration->Release();
    }
    void* out = kJunk;
    EXPECT_EQ(configuration->QueryInterface(IID_IDeckLinkStatus, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    configuration->Release();
}

// A name is the card index, the model and the port index: card 1, port 0 reads "[1]QuorinCard
// Q3[0]". For an unknown card type the model part shrinks to the bare product name.
TEST_F(PortTableTest, ModelAndDisplayNamesCarryTheCardAndPortIndices) {
    BSTR name = nullptr;
    ASSERT_EQ(Port(1, 0)->GetModelName(&name), S_OK);
    EXPECT_EQ(Take(name), L"[1]QuorinCard Q3[0]");
    ASSERT_EQ(Port(0, 2)->GetDisplayName(&name), S_OK);
    EXPECT_EQ(Take(name), L"[0]QuorinCard[2]") << "a card type the library does not know";
    EXPECT_EQ(Port(0, 0)->GetModelName(nullptr), E_POINTER);
}

// An attribute id and the number that the port at this card and port index must report for it.
struct INT_CASE {
    int card, port;
    BMDDeckLinkAttributeID id;
    LONGLONG value;
};

TEST_F(PortTableTest, AttributesDescribeThePortFromItsRecords) {
    // The first case pins the sign: 0xABCD0100 has its top bit set, so widening it to 64 bits
    // gives 0xFFFFFFFFABCD0100 and not a positive number.
    const INT_CASE ints[] = {
        {1, 0, BMDDeckLinkPersistentID, LONGLONG(int32_t(0xABCD0100))},  // negative as 64 bits
        {0, 2, BMDDeckLinkPersistentID, 0x00E70002},
        {1, 0, BMDDeckLinkTopologicalID, 1},
        {0, 0, BMDDeckLinkVideoIOSupport, bmdDeviceSupportsPlayback},
        {0, 1, BMDDeckLinkVideoIOSupport, bmdDeviceSupportsCapture},
        {0, 0, BMDDeckLinkVideoOutputConnections, bmdVideoConnectionSDI},
        {0, 1, BMDDeckLinkVideoOutputConnections, 0},
        {0, 0, BMDDeckLinkVideoInputConnections, 0},
        {0, 1, BMDDeckLinkVideoInputConnections, bmdVideoConnectionHDMI},
        {1, 0, BMDDeckLinkVideoInputConnections, bmdVideoConnectionSDI},
        {0, 0, BMDDeckLinkAudioInputConnections, bmdAudioConnectionHeadphones},  // card type 2, no capture
        {0, 1, BMDDeckLinkAudioInputConnections, bmdAudioConnectionEmbedded},
        {1, 0, BMDDeckLinkMaximumAudioChannels, 2},
        {1, 0, BMDDeckLinkDuplex, bmdDuplexSimplex},
        {1, 0, BMDDeckLinkProfileID, bmdProfileOneSubDeviceHalfDuplex},
    };
    for (const INT_CASE& c : ints) {
        IDeckLinkProfileAttributes* current =
            Query<IDeckLinkProfileAttributes>(Port(c.card, c.port), IID_IDeckLinkProfileAttributes);
        IDeckLinkAttributes_v10_11* older =
            Query<IDeckLinkAttributes_v10_11>(Port(c.card, c.port), IID_IDeckLinkAttributes_v10_11);
        // Two different start values that no case expects, so that an answer left unwritten
        // through either interface shows up as a mismatch.
        LONGLONG value = -1, older_value = -2;
        EXPECT_EQ(current->GetInt(c.id, &value), S_OK);
        EXPECT_EQ(older->GetInt(c.id, &older_value), S_OK);
        EXPECT_EQ(value, c.value) << c.card << ":" << c.port << " " << std::hex << c.id;
        EXPECT_EQ(older_value, c.value);
        current->Release();
        older->Release();
    }

    IDeckLinkProfileAttributes* attributes = Query<IDeckLinkProfileAttributes>(Port(0, 0), IID_IDeckLinkProfileAttributes);
    BOOL flag = TRUE;
    EXPECT_EQ(attributes->GetFlag(BMDDeckLinkSupportsInputFormatDetection, &flag), S_OK);
    EXPECT_FALSE(flag);
    // An id that no getter knows. The error differs by method: GetInt answers E_FAIL, the other
    // three E_INVALIDARG.
    const BMDDeckLinkAttributeID unknown = BMDDeckLinkAttributeID(0x7a7a7a7a);
    LONGLONG value = 0;
    double real = 0;
    BSTR text = nullptr;
    EXPECT_EQ(attributes->GetFlag(unknown, &flag), E_INVALIDARG);
    EXPECT_EQ(attributes->GetInt(unknown, &value), E_FAIL);
    EXPECT_EQ(attributes->GetFloat(unknown, &real), E_INVALIDARG);
    EXPECT_EQ(attributes->GetString(unknown, &text), E_INVALIDARG);
    // A null result pointer gives E_FAIL here, not the E_POINTER that the iterator and the name
    // methods return.
    EXPECT_EQ(attributes->GetInt(BMDDeckLinkPersistentID, nullptr), E_FAIL);
    ASSERT_EQ(attributes->GetString(BMDDeckLinkVendorName, &text), S_OK);
    EXPECT_EQ(Take(text), L"Blackmagic Design");
    ASSERT_EQ(attributes->GetString(BMDDeckLinkDeviceHandle, &text), S_OK);
    std::wstring handle = Take(text);
    // Released before the pointer is used again for port 0:2, otherwise the reference to the first
    // object would be lost.
    attributes->Release();
    attributes = Query<IDeckLinkProfileAttributes>(Port(0, 2), IID_IDeckLinkProfileAttributes);
    ASSERT_EQ(attributes->GetString(BMDDeckLinkDeviceHandle, &text), S_OK);
    EXPECT_EQ(Take(text), handle) << "every port of a card names its device";
    // The handle is the device path stored for the card, so the ports of one card cannot be told
    // apart by it.
    EXPECT_EQ(handle, g_DeviceInfo.cards[0].device_path);
    attributes->Release();
}

TEST_F(PortTableTest, ConfigurationStoresNothingAndAnswersForSendingPortsOnly) {
    IDeckLinkConfiguration* sending = Query<IDeckLinkConfiguration>(Port(0, 0), IID_IDeckLinkConfiguration);
    IDeckLinkConfiguration* capturing = Query<IDeckLinkConfiguration>(Port(0, 1), IID_IDeckLinkConfiguration);
    // The setters succeed without effect: HDMI is accepted here, and the getter below still
    // answers SDI. Hosts that insist on a successful set can carry on.
    EXPECT_EQ(sending->SetInt(bmdDeckLinkConfigVideoOutputConnection, bmdVideoConnectionHDMI), S_OK);
    EXPECT_EQ(sending->SetFlag(bmdDeckLinkConfigLowLatencyVideoOutput, TRUE), S_OK);
    LONGLONG value = 0;
    EXPECT_EQ(sending->GetInt(bmdDeckLinkConfigVideoOutputConnection, &value), S_OK);
    EXPECT_EQ(value, bmdVideoConnectionSDI);
    EXPECT_EQ(sending->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &value), S_OK);
    EXPECT_EQ(value, bmdLinkConfigurationSingleLink);
    // Starts as TRUE so that reading FALSE proves two things: the getter wrote it, and the TRUE
    // set above was not kept.
    BOOL flag = TRUE;
    EXPECT_EQ(sending->GetFlag(bmdDeckLinkConfigLowLatencyVideoOutput, &flag), S_OK);
    EXPECT_FALSE(flag);
    EXPECT_EQ(sending->GetFlag(bmdDeckLinkConfigFieldFlickerRemoval, &flag), E_NOTIMPL);
    // A capturing port has no output connection or link to report, so the same questions that
    // succeed on the sending port are not implemented here.
    EXPECT_EQ(capturing->GetInt(bmdDeckLinkConfigVideoOutputConnection, &value), E_NOTIMPL);
    EXPECT_EQ(capturing->GetInt(bmdDeckLinkConfigSDIOutputLinkConfiguration, &value), E_NOTIMPL);
    BSTR text = static_cast<BSTR>(kJunk);
    // The null check comes first: a null pointer gives E_FAIL, a valid one E_NOTIMPL for the same
    // id.
    EXPECT_EQ(sending->GetString(bmdDeckLinkConfigDeviceInformationLabel, nullptr), E_FAIL);
    EXPECT_EQ(sending->GetString(bmdDeckLinkConfigDeviceInformationLabel, &text), E_NOTIMPL);
    // Unlike a refused query, this error leaves the out parameter alone. The value is no real
    // string, so it must not reach Take.
    EXPECT_EQ(text, kJunk);
    EXPECT_EQ(sending->WriteConfigurationToPreferences(), E_NOTIMPL);
    sending->Release();
    capturing->Release();
}

TEST_F(PortTableTest, StatusIsBusyWhileAnyOutputOfThePortSendsAndHasNoTemperatureBeforeTheCardOpens) {
    IDeckLinkStatus* status = Query<IDeckLinkStatus>(Port(0, 0), IID_IDeckLinkStatus);
    LONGLONG busy = -1;
    EXPECT_EQ(status->GetInt(bmdDeckLinkStatusBusy, &busy), S_OK);
    EXPECT_EQ(busy, 0);
    // Two starts and one stop must leave the port busy. This requires a count: a plain flag would
    // be cleared by the first stop while the other output still sends.
    Port(0, 0)->SendStarted();
    Port(0, 0)->SendStarted();
    Port(0, 0)->SendStopped();
    EXPECT_EQ(status->GetInt(bmdDeckLinkStatusBusy, &busy), S_OK);
    EXPECT_EQ(busy, bmdDevicePlaybackBusy) << "one of two outputs still sends";
    Port(0, 0)->SendStopped();
    EXPECT_EQ(status->GetInt(bmdDeckLinkStatusBusy, &busy), S_OK);
    EXPECT_EQ(busy, 0);

    LONGLONG temperature = -7;
    EXPECT_EQ(status->GetInt(bmdDeckLinkStatusDeviceTemperature, &temperature), E_FAIL);
    // The failed call left the value alone, so a host cannot mistake a written zero for a
    // temperature.
    EXPECT_EQ(temperature, -7);
    double real = 0;
    EXPECT_EQ(status->GetFloat(bmdDeckLinkStatusBusy, &real), E_INVALIDARG);
    // As in the other getters, a null result pointer is found before the id is judged, hence
    // E_FAIL in place of E_INVALIDARG.
    EXPECT_EQ(status->GetFloat(bmdDeckLinkStatusBusy, nullptr), E_FAIL);
    EXPECT_EQ(status->GetInt(bmdDeckLinkStatusCurrentVideoOutputMode, &busy), E_NOTIMPL);
    unsigned int size = 4;
    EXPECT_EQ(status->GetBytes(bmdDeckLinkStatusReceivedEDID, nullptr, &size), E_FAIL);
    status->Release();
}

TEST_F(PortTableTest, OutputsAnswerWhichModesThePortCanSend) {
    // A row gives a question, the result and the mode reported back. An unspecified connection is
    // accepted, and the unknown mode stands for a choice by the port, which is 1080p25. HDMI,
    // 10-bit and 2160p50 are refused on this port.
    struct CASE {
        BMDVideoConnection connection;
        BMDDisplayMode mode;
        BMDPixelFormat format;
        HRESULT hr;
        BMDDisplayMode actual;
    } cases[] = {
        {bmdVideoConnectionUnspecified, bmdModeHD1080i50, bmdFormat8BitYUV, S_OK, bmdModeHD1080i50},
        {bmdVideoConnectionSDI, bmdModeUnknown, bmdFormatUnspecified, S_OK, bmdModeHD1080p25},
        {bmdVideoConnectionSDI, bmdModeNTSC, bmdFormat8BitYUV, S_OK, bmdModeNTSC},
        {bmdVideoConnectionHDMI, bmdModeHD1080i50, bmdFormat8BitYUV, E_INVALIDARG, bmdModeUnknown},
        {bmdVideoConnectionSDI, bmdMode4K2160p50, bmdFormat8BitYUV, E_INVALIDARG, bmdModeUnknown},  // type 6
        {bmdVideoConnectionSDI, bmdModeHD1080p25, bmdFormat10BitYUV, E_INVALIDARG, bmdModeUnknown},
    };
    // Port 1:0 also captures and so is missing from the iterator's list, yet a direct query still
    // gives it an output.
    IDeckLinkOutput* output = Query<IDeckLinkOutput>(Port(1, 0), IID_IDeckLinkOutput);
    ASSERT_NE(output, nullptr);
    for (const CASE& c : cases) {
        BMDDisplayMode actual = bmdModeUnknown;
        BOOL supported = FALSE;
        EXPECT_EQ(output->DoesSupportVideoMode(c.connection, c.mode, c.format, bmdNoVideoOutputConversion,
                                               bmdSupportedVideoModeDefault, &actual, &supported),
                  c.hr)
            << std::hex << c.mode;
        EXPECT_EQ(actual, c.actual);
        // The flag and the return code must agree: a refusal is reported both ways.
        EXPECT_EQ(supported, c.hr == S_OK);
    }
    // A conversion is refused even for a mode and format that pass without one. Both result
    // pointers are null here, and the code is still returned.
    EXPECT_EQ(output->DoesSupportVideoMode(bmdVideoConnectionSDI, bmdModeHD1080p25, bmdFormat8BitYUV,
                                           bmdVideoOutputLetterboxDownconversion, bmdSupportedVideoModeDefault,
                                           nullptr, nullptr),
              E_INVALIDARG);
    IDeckLinkDisplayMode* mode = nullptr;
    // Describing a mode is separate from supporting it: the support query above refuses this same
    // mode on this port.
    EXPECT_EQ(output->GetDisplayMode(bmdMode4K2160p50, &mode), S_OK) << "the card is not asked";
    EXPECT_EQ(mode->GetDisplayMode(), bmdMode4K2160p50);
    mode->Release();
    // The unknown mode has no description, although the support query accepts it as a question.
    EXPECT_EQ(output->GetDisplayMode(bmdModeUnknown, &mode), E_FAIL);
    output->Release();
}

TEST_F(PortTableTest, ApiInformationReportsVersion12_4_2) {
    IDeckLinkIterator* iterator = Query<IDeckLinkIterator>(Port(0, 0), IID_IDeckLinkIterator);
    IDeckLinkAPIInformation* info = nullptr;
    ASSERT_EQ(iterator->QueryInterface(IID_IDeckLinkAPIInformation, reinterpret_cast<void**>(&info)), S_OK);
    // The iterator goes first, so everything below also shows that the information object lives
    // without it.
    iterator->Release();
    LONGLONG version = 0;
    EXPECT_EQ(info->GetInt(BMDDeckLinkAPIVersion, &version), S_OK);
    // One part to a byte from the top: 0x0C is 12, then 4 and 2, the same version as the string
    // below.
    EXPECT_EQ(version, 0x0C040200);
    BSTR text = nullptr;
    EXPECT_EQ(info->GetString(BMDDeckLinkAPIVersion, &text), S_OK);
    EXPECT_EQ(Take(text), L"12.4.2");
    BOOL flag = FALSE;
    EXPECT_EQ(info->GetFlag(BMDDeckLinkAPIVersion, &flag), E_INVALIDARG);
    EXPECT_EQ(info->GetInt(BMDDeckLinkAPIVersion, nullptr), E_FAIL);
    EXPECT_EQ(info->GetString(BMDDeckLinkAPIInformationID(0x61626364), &text), E_INVALIDARG);
    // The last reference, so the object must report 0 and be gone.
    EXPECT_EQ(info->Release(), 0u);
}

TEST_F(PortTableTest, TheModuleCanUnloadOnlyWhenTheHostHoldsNothingOfIt) {
    // The port table is filled at this point, and the module may unload all the same.
    EXPECT_TRUE(ModuleCanUnload());
    IDeckLinkStatus* status = Query<IDeckLinkStatus>(Port(0, 0), IID_IDeckLinkStatus);
    EXPECT_FALSE(ModuleCanUnload());
    status->Release();
    EXPECT_TRUE(ModuleCanUnload());
    // Counts as a hold by the host although no new object is made: only references beyond the
    // module's own keep it loaded.
    Port(1, 0)->AddRef();
    EXPECT_FALSE(ModuleCanUnload()) << "a device the host holds";
    Port(1, 0)->Release();
    EXPECT_TRUE(ModuleCanUnload()) << "the module's own references do not count";
    // A lock holds the module without any object, and needs its matching unlock.
    ModuleLock();
    EXPECT_FALSE(ModuleCanUnload());
    ModuleUnlock();
    EXPECT_TRUE(ModuleCanUnload());
}

}  // namespace
