/*
 * Checks the server from outside, in two fixtures. RegistrationTest runs regsvr32 and compares the
 * registry with kClasses after each step, so it changes the machine's real registration and takes
 * it back in TearDown. ClassTableTest creates the classes through COM, checks which interfaces
 * each one answers or refuses, and then calls the module's DllGetClassObject directly for a class
 * it does not serve.
 */
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <string>

#include "DeckLinkAPI.h"
#include "decklink/tests/decklink_fixture.h"
#include "tests/support/registry_view.h"

namespace dlktest {
namespace {

struct CLASS_ROW {
    const CLSID* clsid;
    const wchar_t* name;
};

// The expected registration, which both helpers below walk. The name serves twice: with "ZR." in
// front it is the ProgID, and it labels the failure messages. A class added to the server is
// checked here only once it has a row.
const CLASS_ROW kClasses[] = {
    {&CLSID_CDeckLinkDiscovery, L"DeckLinkDiscovery"},
    {&CLSID_CDeckLinkDiscovery_v10_11, L"DeckLinkDiscovery_v10_11"},
    {&CLSID_CDeckLinkDiscovery_v10_8, L"DeckLinkDiscovery_v10_8"},
    {&CLSID_CDeckLinkIterator, L"DeckLinkIterator"},
    {&CLSID_CDeckLinkIterator_v10_11, L"DeckLinkIterator_v10_11"},
    {&CLSID_CDeckLinkIterator_v10_8, L"DeckLinkIterator_v10_8"},
    {&CLSID_CDeckLinkIterator_v8_0, L"DeckLinkIterator_v8_0"},
    {&CLSID_CDeckLinkGL3ScreenPreviewHelper, L"DeckLinkGL3ScreenPreviewHelper"},
    {&CLSID_CDeckLinkDX9ScreenPreviewHelper, L"DeckLinkDX9ScreenPreviewHelper"},
    {&CLSID_CDeckLinkVideoConversion, L"DeckLinkVideoConversion"},
    {&CLSID_CDeckLinkVideoConversion_v7_6, L"DeckLinkVideoConversion_v7_6"},
    {&CLSID_CDeckLinkAPIInformation, L"DeckLinkAPIInformation"},
};

// Gives the braced form that the registry uses for key names and values. That form takes 38
// characters and a terminator, so the buffer of 64 cannot be too short.
std::wstring GuidText(REFGUID guid) {
    wchar_t text[64];
    StringFromGUID2(guid, text, 64);
    return text;
}

using qctest::RegistryKeyExists;
using qctest::RegistryText;

// Checks each class under both roots, then the type library. An ASSERT in here leaves only this
// helper, not the calling test, which goes on with its next step.
void ExpectRegistered() {
    const std::wstring typelib = GuidText(LIBID_DeckLinkAPI);
    for (const CLASS_ROW& row : kClasses) {
        const std::wstring clsid = GuidText(*row.clsid);
        const std::wstring progid = std::wstring(L"ZR.") + row.name;
        // HKEY_CLASSES_ROOT is a merged view of the machine's and the user's classes, so an entry
        // found there could be the user's alone. Reading HKEY_LOCAL_MACHINE as well proves the
        // machine-wide entry.
        for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE}) {
            // Only the prefix differs between the roots: the same class is CLSID\{...} under the
            // first and SOFTWARE\Classes\CLSID\{...} under the second.
            const std::wstring base = root == HKEY_CLASSES_ROOT ? L"" : L"SOFTWARE\\Classes\\";
            const std::wstring key = base + L"CLSID\\" + clsid;
            EXPECT_NE(RegistryText(root, key), L"") << row.name;
            EXPECT_EQ(RegistryText(root, key + L"\\InprocServer32"), ServerPath()) << row.name;
            EXPECT_EQ(RegistryText(root, key + L"\\InprocServer32", L"ThreadingModel"), L"Both") << row.name;
            EXPECT_EQ(RegistryText(root, key + L"\\ProgID"), progid) << row.name;
            EXPECT_EQ(RegistryText(root, key + L"\\TypeLib"), typelib) << row.name;
            // The description has no expected text of its own: the ProgID key must carry the same
            // one as the class key, which was found not empty above.
            EXPECT_EQ(RegistryText(root, base + progid), RegistryText(root, key)) << "the ProgID's description";
            EXPECT_EQ(RegistryText(root, base + progid + L"\\CLSID"), clsid) << row.name;
            EXPECT_FALSE(RegistryKeyExists(root, key, qctest::OtherView()))
                << row.name << ": a server registers in its own architecture's view only";
        }
    }
    ITypeLib* library = nullptr;
    // Loads through the registry, by identifier, version 1.0 and language 0x409 (US English), so
    // success shows that the library's registration leads to a loadable file.
    ASSERT_EQ(LoadRegTypeLib(LIBID_DeckLinkAPI, 1, 0, 0x409, &library), S_OK);
    ITypeInfo* info = nullptr;
    // A sample of current and old interfaces and classes. Finding them shows that the registered
    // library is the full one and not just any file with the right identifier.
    for (const IID* iid : {&IID_IDeckLinkOutput, &IID_IDeckLinkDisplayMode, &IID_IDeckLinkIterator_v8_0,
                           &CLSID_CDeckLinkIterator, &CLSID_CDeckLinkVideoConversion_v7_6}) {
        EXPECT_EQ(library->GetTypeInfoOfGuid(*iid, &info), S_OK) << GuidText(*iid).c_str();
        if (info) info->Release();
        // Cleared so that a later lookup which fails without writing the pointer does not release
        // this object a second time.
        info = nullptr;
    }
    TLIBATTR* attr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&attr), S_OK);
    EXPECT_EQ(attr->lcid, 0x409u);
    EXPECT_EQ(attr->wMajorVerNum, 1);
    EXPECT_EQ(attr->wMinorVerNum, 0);
    library->ReleaseTLibAttr(attr);
    library->Release();
}

// Looks at the top keys only, since a missing class or ProgID key has no subkeys left either. Both
// roots are read again because the merged view and the machine's own branch are separate checks.
void ExpectUnregistered() {
    for (const CLASS_ROW& row : kClasses) {
        const std::wstring clsid = GuidText(*row.clsid);
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, L"CLSID\\" + clsid)) << row.name;
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, std::wstring(L"ZR.") + row.name)) << row.name;
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Classes\\CLSID\\" + clsid)) << row.name;
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, std::wstring(L"SOFTWARE\\Classes\\ZR.") + row.name))
            << row.name;
    }
    ITypeLib* library = nullptr;
    EXPECT_NE(LoadRegTypeLib(LIBID_DeckLinkAPI, 1, 0, 0x409, &library), S_OK);
    // Reached with a library only when the expectation above has failed; the reference is still
    // given back.
    if (library) library->Release();
}

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    // Runs also after an ASSERT has ended the test body, so a test that stops halfway does not
    // leave the server registered for the tests after it.
    void TearDown() override {
        RunRegsvr32(true);
        CoUninitialize();
    }
};

TEST_F(RegistrationTest, Regsvr32EntersEveryClassAndTheTypeLibraryAndRemovesThemAgain) {
    // The first removal also sets the starting point: whatever an earlier run left in the registry
    // is gone before the first registration is checked.
    ASSERT_EQ(RunRegsvr32(true), 0u) << "unregistering a server that is not registered succeeds";
    ASSERT_EQ(RunRegsvr32(false), 0u);
    ExpectRegistered();
    // The second registration meets keys that already exist and has to end in the same state as
    // the first.
    ASSERT_EQ(RunRegsvr32(false), 0u) << "registering again";
    ExpectRegistered();
    ASSERT_EQ(RunRegsvr32(true), 0u);
    ExpectUnregistered();
}

// What each class of the table creates, asked for one interface.
struct CREATE_CASE {
    // One creation request and its exact expected result. A class may have several rows, to show
    // both what it answers and what it refuses.
    const CLSID* clsid;
    const IID* iid;
    HRESULT hr;
};

class ClassTableTest : public DeckLinkServiceTest {
protected:
    void SetUp() override {
        // The base fixture is set up before COM is entered, and TearDown goes the other way round,
        // so COM is left while the base fixture's surroundings still stand.
        DeckLinkServiceTest::SetUp();
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    }
    void TearDown() override {
        CoUninitialize();
        DeckLinkServiceTest::TearDown();
    }
};

TEST_F(ClassTableTest, EveryClassCreatesItsObjectThatAnswersOnlyItsOwnInterfaces) {
    const CREATE_CASE cases[] = {
        {&CLSID_CDeckLinkDiscovery, &IID_IDeckLinkDiscovery, S_OK},
        {&CLSID_CDeckLinkDiscovery_v10_11, &IID_IDeckLinkDiscovery, S_OK},
        {&CLSID_CDeckLinkDiscovery_v10_8, &IID_IDeckLinkDiscovery, S_OK},
        {&CLSID_CDeckLinkDiscovery, &IID_IDeckLinkIterator, E_NOINTERFACE},
        {&CLSID_CDeckLinkIterator, &IID_IDeckLinkIterator, S_OK},
        {&CLSID_CDeckLinkIterator_v10_11, &IID_IDeckLinkIterator, S_OK},
        {&CLSID_CDeckLinkIterator_v10_8, &IID_IDeckLinkIterator, S_OK},
        {&CLSID_CDeckLinkIterator_v8_0, &IID_IDeckLinkIterator, S_OK},
        {&CLSID_CDeckLinkIterator_v8_0, &IID_IDeckLinkIterator_v8_0, E_NOINTERFACE},
        {&CLSID_CDeckLinkIterator, &IID_IDeckLinkAPIInformation, S_OK},  // a new information object
        {&CLSID_CDeckLinkAPIInformation, &IID_IDeckLinkAPIInformation, S_OK},
        {&CLSID_CDeckLinkAPIInformation, &IID_IUnknown, S_OK},
        {&CLSID_CDeckLinkVideoConversion, &IID_IDeckLinkVideoConversion, S_OK},
        {&CLSID_CDeckLinkVideoConversion_v7_6, &IID_IDeckLinkVideoConversion_v7_6, E_NOINTERFACE},  // only the current interface
        {&CLSID_CDeckLinkGL3ScreenPreviewHelper, &IID_IDeckLinkGLScreenPreviewHelper, S_OK},
        {&CLSID_CDeckLinkGL3ScreenPreviewHelper, &IID_IDeckLinkDX9ScreenPreviewHelper, E_NOINTERFACE},
        {&CLSID_CDeckLinkDX9ScreenPreviewHelper, &IID_IDeckLinkDX9ScreenPreviewHelper, S_OK},
        {&CLSID_CDeckLinkDX9ScreenPreviewHelper, &IID_IUnknown, S_OK},
        {&CLSID_CDeckLinkDX9ScreenPreviewHelper, &IID_IDeckLinkVideoConversion, E_NOINTERFACE},
    };
    for (const CREATE_CASE& c : cases) {
        // Starts as a value other than null, so that the check after a refusal shows the pointer
        // was cleared and not merely left alone.
        void* object = reinterpret_cast<void*>(0x1);
        HRESULT hr = CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, *c.iid, &object);
        EXPECT_EQ(hr, c.hr) << GuidText(*c.clsid).c_str() << " " << GuidText(*c.iid).c_str();
        // Every COM interface begins with the methods of IUnknown, so the object can be released
        // through that type whichever interface the row asked for.
        if (hr == S_OK)
            static_cast<IUnknown*>(object)->Release();
        else
            EXPECT_EQ(object, nullptr);
    }
    // Any live object will do as the outer one. The aggregated request asks for IID_IUnknown, the
    // one interface COM allows there, so the refusal can only concern aggregation itself.
    IUnknown* outer = nullptr;
    CoCreateInstance(CLSID_CDeckLinkAPIInformation, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                     reinterpret_cast<void**>(&outer));
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_CDeckLinkIterator, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              CLASS_E_NOAGGREGATION);
    outer->Release();

    // The module's own entry for a class outside its table.
    HMODULE server = GetModuleHandleW(ServerPath().c_str());
    // GetModuleHandleW finds only a module that is already loaded, which the creations above have
    // seen to. It adds no reference, so there is nothing to free afterwards.
    ASSERT_NE(server, nullptr);
    typedef HRESULT(__stdcall * GetClassObjectFn)(REFCLSID, REFIID, void**);
    auto get_class_object =
        reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void*>(GetProcAddress(server, "DllGetClassObject")));
    ASSERT_NE(get_class_object, nullptr);
    object = reinterpret_cast<void*>(0x1);
    // An interface's identifier stands in for an unknown class. CoCreateInstance would stop at the
    // missing registry entry and never reach the module, hence the direct call.
    EXPECT_EQ(get_class_object(IID_IDeckLinkOutput, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace dlktest
