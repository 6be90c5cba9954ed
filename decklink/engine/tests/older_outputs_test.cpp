/*
 * Checks the older DeckLink output interfaces that a port hands out against the current one. The
 * first test follows one adapter per interface through its life: refusal on a port without output,
 * the identifiers it answers or refuses, and the reference counts once it is gone while its engine
 * is still held. The second runs tables of mode queries through two older call forms, which take
 * and return different sets of values. References that the queries yield are released within the
 * tests, because the release counts and the unload check depend on it.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "decklink/module/dlk_module.h"
#include "decklink/tests/port_table_fixture.h"

namespace {

// A non-null value that is only compared, never dereferenced, so a test can tell a call that
// cleared its out pointer from one that left it alone.
void* const kJunk = reinterpret_cast<void*>(0x1);

// The interface identifiers an adapter answers itself, and those it leaves to its engine,
// which refuses them.
struct ADAPTER_IDS {
    const IID* asked;
    // An initializer_list does not own its elements: they live as long as the braced array
    // declared in the test, so a copy of this struct must not outlive that array.
    std::initializer_list<const IID*> own;
    std::initializer_list<const IID*> refused;
};

TEST_F(PortTableTest, OlderOutputsAreAdaptersWhoseEngineOutlivesThem) {
    const ADAPTER_IDS adapters[] = {
        {&IID_IDeckLinkOutput_v11_4, {&IID_IUnknown, &IID_IDeckLinkOutput_v11_4},
         {&IID_IDeckLinkOutput_v10_11, &IID_IDeckLinkOutput_v9_9}},
        {&IID_IDeckLinkOutput_v10_11, {&IID_IUnknown, &IID_IDeckLinkOutput_v10_11, &IID_IDeckLinkOutput_v9_9},
         {&IID_IDeckLinkOutput_v11_4}},
        {&IID_IDeckLinkOutput_v9_9, {&IID_IUnknown, &IID_IDeckLinkOutput_v10_11, &IID_IDeckLinkOutput_v9_9},
         {&IID_IDeckLinkOutput_v11_4}},
    };
    for (const ADAPTER_IDS& a : adapters) {
        void* out = kJunk;
        EXPECT_EQ(Port(0, 2)->QueryInterface(*a.asked, &out), E_NOINTERFACE) << "send_caps 1 admits no output";
        EXPECT_EQ(out, nullptr);

        IUnknown* adapter = Query<IUnknown>(Port(0, 0), *a.asked);
        ASSERT_NE(adapter, nullptr);
        IUnknown* other = Query<IUnknown>(Port(0, 0), *a.asked);
        EXPECT_NE(other, adapter) << "every query makes an adapter of its own";
        EXPECT_EQ(other->Release(), 0u);
        for (const IID* iid : a.own) {
            out = nullptr;
            EXPECT_EQ(adapter->QueryInterface(*iid, &out), S_OK);
            EXPECT_EQ(out, adapter) << "one object for all its own interfaces";
            // Gives back the reference the successful query added, so that the adapter's last
            // release further down can be expected to return 0.
            adapter->Release();
        }
        for (const IID* iid : a.refused) {
            out = kJunk;
            EXPECT_EQ(adapter->QueryInterface(*iid, &out), E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(adapter->QueryInterface(IID_IDeckLinkOutput, nullptr), E_POINTER);
        IDeckLink* device = nullptr;
        ASSERT_EQ(adapter->QueryInterface(IID_IDeckLink, reinterpret_cast<void**>(&device)), S_OK);
        EXPECT_EQ(device, Port(0, 0)) << "the engine's other answers come through";
        device->Release();

        // The engine is fetched through the adapter before the adapter goes, so the reference held
        // here must then keep it alive alone.
        IDeckLinkOutput* engine = nullptr;
        ASSERT_EQ(adapter->QueryInterface(IID_IDeckLinkOutput, reinterpret_cast<void**>(&engine)), S_OK);
        EXPECT_NE(static_cast<void*>(engine), static_cast<void*>(adapter));
        EXPECT_EQ(adapter->Release(), 0u);
        // With the adapter gone the count is the test's own 1, so AddRef returns 2; an adapter
        // that kept its reference would make it 3. The Release after it goes back to 1, and the
        // engine must still create a frame before its last release returns 0.
        EXPECT_EQ(engine->AddRef(), 2u) << "the host's reference is all that holds the engine";
        engine->Release();
        IDeckLinkMutableVideoFrame* frame = nullptr;
        EXPECT_EQ(engine->CreateVideoFrame(1920, 1080, 3840, bmdFormat8BitYUV, bmdFrameFlagDefault, &frame), S_OK);
        frame->Release();
        EXPECT_EQ(engine->Release(), 0u);
        // Checked on every pass, so the first pass to fail points at the interface that left
        // something behind.
        EXPECT_TRUE(ModuleCanUnload()) << "nothing of the adapter is left";
    }
}

TEST_F(PortTableTest, OlderModeQueriesAreTheEnginesInTheirOwnForm) {
    const BMDDisplayModeSupport_v10_11 kUnwritten = BMDDisplayModeSupport_v10_11(77);
    struct V10_CASE {
        BMDDisplayMode mode;
        BMDPixelFormat format;
        BMDVideoOutputFlags flags;
        HRESULT hr;
        BMDDisplayMode shown;  // of the mode object on S_OK
    } v10_cases[] = {
        {bmdModeHD1080i50, bmdFormat8BitYUV, bmdVideoOutputVANC, S_OK, bmdModeHD1080i50},
        {bmdModeUnknown, bmdFormat8BitYUV, bmdVideoOutputFlagDefault, S_OK, bmdModeHD1080p25},
        {bmdModeHD1080p25, bmdFormat8BitYUV, BMDVideoOutputFlags(bmdVideoOutputVANC | bmdVideoOutputDualStream3D),
         E_FAIL, bmdModeUnknown},
        {bmdModeHD1080p25, bmdFormat10BitYUV, bmdVideoOutputFlagDefault, E_INVALIDARG, bmdModeUnknown},
        {bmdMode4K2160p50, bmdFormat8BitYUV, bmdVideoOutputFlagDefault, E_INVALIDARG, bmdModeUnknown},  // card type 6
    };
    IDeckLinkOutput_v10_11* v10 = Query<IDeckLinkOutput_v10_11>(Port(1, 0), IID_IDeckLinkOutput_v10_11);
    ASSERT_NE(v10, nullptr);
    for (const V10_CASE& c : v10_cases) {
        BMDDisplayModeSupport_v10_11 result = kUnwritten;
        IDeckLinkDisplayMode* mode = static_cast<IDeckLinkDisplayMode*>(kJunk);
        EXPECT_EQ(v10->DoesSupportVideoMode(c.mode, c.format, c.flags, &result, &mode), c.hr) << std::hex << c.mode;
        // A refused query writes neither output. For 10-bit YUV at 1080p25 the call returns
        // E_INVALIDARG, the result must still be 77 and the mode still kJunk; there is no object
        // to release, hence the continue.
        if (c.hr != S_OK) {
            EXPECT_EQ(result, kUnwritten);
            EXPECT_EQ(mode, kJunk);
            continue;
        }
        EXPECT_EQ(result, bmdDisplayModeSupported_v10_11);
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetDisplayMode(), c.shown);
        EXPECT_EQ(mode->Release(), 0u);
    }
    // Both out pointers may be null: a caller can ask for the return code alone.
    EXPECT_EQ(v10->DoesSupportVideoMode(bmdModeHD1080i50, bmdFormat8BitYUV, bmdVideoOutputFlagDefault, nullptr,
                                        nullptr),
              S_OK);
    v10->Release();

    struct V11_CASE {
        BMDVideoConnection connection;
        BMDDisplayMode mode;
        BMDPixelFormat format;
        BMDSupportedVideoModeFlags flags;
        HRESULT hr;
        // On S_OK, 1080p25 when the mode asked for is unknown, otherwise that same mode;
        // bmdModeUnknown on a refusal.
        BMDDisplayMode actual;
    } v11_cases[] = {
        // Flags that would be refused as a conversion mode: 'none' sits between format and flags.
        {bmdVideoConnectionSDI, bmdModeUnknown, bmdFormat8BitYUV, bmdSupportedVideoModeKeying, S_OK, bmdModeHD1080p25},
        {bmdVideoConnectionUnspecified, bmdModeHD1080i50, bmdFormat8BitYUV, bmdSupportedVideoModeDefault, S_OK,
         bmdModeHD1080i50},
        {bmdVideoConnectionHDMI, bmdModeHD1080i50, bmdFormat8BitYUV, bmdSupportedVideoModeDefault, E_INVALIDARG,
         bmdModeUnknown},
        {bmdVideoConnectionSDI, bmdModeHD1080p25, bmdFormat10BitYUV, bmdSupportedVideoModeDefault, E_INVALIDARG,
         bmdModeUnknown},
    };
    IDeckLinkOutput_v11_4* v11 = Query<IDeckLinkOutput_v11_4>(Port(1, 0), IID_IDeckLinkOutput_v11_4);
    ASSERT_NE(v11, nullptr);
    for (const V11_CASE& c : v11_cases) {
        BMDDisplayMode actual = bmdModeUnknown;
        BOOL supported = FALSE;
        EXPECT_EQ(v11->DoesSupportVideoMode(c.connection, c.mode, c.format, c.flags, &actual, &supported), c.hr)
            << std::hex << c.mode;
        EXPECT_EQ(actual, c.actual);
        // The bool compares as 0 or 1, so a supported mode has to yield exactly 1, not just a
        // nonzero value.
        EXPECT_EQ(supported, c.hr == S_OK);
    }
    IDeckLinkDisplayMode* mode = nullptr;
    ASSERT_EQ(v11->GetDisplayMode(bmdModeHD720p50, &mode), S_OK);
    EXPECT_EQ(mode->GetDisplayMode(), bmdModeHD720p50);
    mode->Release();
    v11->Release();
}

}  // namespace
