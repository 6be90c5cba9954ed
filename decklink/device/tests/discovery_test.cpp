#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

#include "decklink/device/device_discovery.h"
#include "decklink/module/dlk_module.h"
#include "decklink/tests/port_table_fixture.h"
#include "tests/support/wait_until.h"

namespace {

// A host's callback: counts arrivals and runs an optional action inside each.
class CCallback : public IDeckLinkDeviceNotificationCallback {
public:
    std::function<void(IDeckLink*)> m_onArrival;

    CCallback() : m_hArrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CCallback() { CloseHandle(m_hArrived); }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_nRef)); }
    ULONG STDMETHODCALLTYPE Release() override { return ULONG(InterlockedDecrement(&m_nRef)); }
    HRESULT STDMETHODCALLTYPE DeckLinkDeviceArrived(IDeckLink* device) override {
        m_nThread = GetCurrentThreadId();
        InterlockedIncrement(&m_nArrived);
        if (m_onArrival) m_onArrival(device);
        SetEvent(m_hArrived);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeckLinkDeviceRemoved(IDeckLink*) override { return E_UNEXPECTED; }

    // Waits until `count` arrivals have come and no more follows within 300 ms.
    LONG WaitForArrivals(LONG count) {
        while (m_nArrived < count && WaitForSingleObject(m_hArrived, 5000) == WAIT_OBJECT_0) {
        }
        while (WaitForSingleObject(m_hArrived, 300) == WAIT_OBJECT_0) {
        }
        return m_nArrived;
    }
    LONG References() const { return m_nRef; }
    DWORD Thread() const { return m_nThread; }

private:
    volatile LONG m_nRef = 1;
    volatile LONG m_nArrived = 0;
    volatile DWORD m_nThread = 0;
    HANDLE m_hArrived;
};

IDeckLinkDiscovery* NewDiscovery() {
    IDeckLinkDiscovery* discovery = nullptr;
    EXPECT_EQ(CZRDeviceDiscovery::CreateInstance(IID_IDeckLinkDiscovery, reinterpret_cast<void**>(&discovery)), S_OK);
    return discovery;
}

// The module's objects are all gone (a discovery's walk holds its object until it ends).
bool AllObjectsGone() { return qctest::WaitUntil([] { return ModuleCanUnload(); }, 5000); }

class DiscoveryTest : public PortTableTest {};

TEST_F(DiscoveryTest, ReportsEveryListedPortOnItsOwnThreadAndAgainForANewCallback) {
    IDeckLinkDiscovery* discovery = NewDiscovery();
    EXPECT_EQ(discovery->UninstallDeviceNotifications(), S_OK) << "nothing installed";
    CCallback first, second;
    ASSERT_EQ(discovery->InstallDeviceNotifications(&first), S_OK);
    EXPECT_EQ(first.WaitForArrivals(2), 2);
    EXPECT_NE(first.Thread(), GetCurrentThreadId());
    EXPECT_EQ(discovery->InstallDeviceNotifications(nullptr), E_INVALIDARG);
    EXPECT_EQ(first.References(), 2) << "a refused install keeps the callback";
    ASSERT_EQ(discovery->InstallDeviceNotifications(&second), S_OK);
    EXPECT_EQ(second.WaitForArrivals(2), 2);
    EXPECT_EQ(first.References(), 1) << "the first callback was let go";
    EXPECT_EQ(discovery->UninstallDeviceNotifications(), S_OK);
    EXPECT_EQ(second.References(), 1);
    discovery->Release();
    EXPECT_TRUE(AllObjectsGone());
}

TEST_F(DiscoveryTest, AHostMayUninstallOrLetGoFromInsideItsCallback) {
    IDeckLinkDiscovery* discovery = NewDiscovery();
    CCallback uninstalling;
    uninstalling.m_onArrival = [&](IDeckLink*) { EXPECT_EQ(discovery->UninstallDeviceNotifications(), S_OK); };
    ASSERT_EQ(discovery->InstallDeviceNotifications(&uninstalling), S_OK);
    EXPECT_EQ(uninstalling.WaitForArrivals(1), 1) << "the walk ends at the uninstall";
    EXPECT_EQ(uninstalling.References(), 1);

    CCallback releasing;
    releasing.m_onArrival = [&](IDeckLink*) {
        if (discovery) discovery->Release();  // the host's last reference
        discovery = nullptr;
    };
    ASSERT_EQ(discovery->InstallDeviceNotifications(&releasing), S_OK);
    EXPECT_EQ(releasing.WaitForArrivals(2), 2) << "the walk goes on with the object it holds";
    EXPECT_TRUE(AllObjectsGone()) << "the discovery is destroyed after its walk";
    EXPECT_EQ(releasing.References(), 1);
}

}  // namespace
