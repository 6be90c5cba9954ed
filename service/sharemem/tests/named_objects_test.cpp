// Every named object of the service, made here under its real name and opened by name from a
// second process (tests/support/probe.cpp) as a client would, with what every user may do.
#include <gtest/gtest.h>
#include <aclapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "service/sharemem/share_mem.h"
#include "service/sharemem/sharemem_blocks.h"
#include "service/sharemem/write_data_layout.h"
#include "service/wire/object_names.h"
#include "tests/support/test_process.h"

namespace {

// A card of this test process alone, so that parallel tests never share a port or event name.
GUID TestCard() { return GUID{GetCurrentProcessId(), 0x5EED, 0x0001, {0, 1, 2, 3, 4, 5, 6, 7}}; }

std::wstring Name(SHARED_OBJECT kind, uint16_t port, uint32_t pid) {
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    EXPECT_TRUE(BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, kind, TestCard(), port, pid));
    return name;
}

// The rights that the object's DACL grants to every user; 0 when it has no such entry.
DWORD EveryoneGrant(HANDLE object) {
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return 0;
    BYTE world[SECURITY_MAX_SID_SIZE];
    DWORD world_size = sizeof world;
    DWORD grant = 0;
    if (dacl && CreateWellKnownSid(WinWorldSid, nullptr, world, &world_size)) {
        for (DWORD i = 0; i < dacl->AceCount; ++i) {
            ACCESS_ALLOWED_ACE* ace = nullptr;
            if (GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                EqualSid(&ace->SidStart, world))
                grant |= ace->Mask;
        }
    }
    LocalFree(descriptor);
    return grant;
}

TEST(NamedObjects, EveryMappingOpensFromAnotherProcessWithItsSize) {
    const WRITE_DATA_LAYOUT layout = GetWriteDataLayout(1024, ZRAPI_PORT_FLAG_SEND_10BIT);
    struct CASE {
        SHARED_OBJECT kind;
        uint32_t size;
        uint32_t offset;  // where the service's marker lies and a writing client writes back
        bool clients_write;
    };
    const CASE cases[] = {
        {SHARED_DEVICE_TABLE, SYS_DEVICE_TABLE_MAPPING_SIZE, offsetof(SYS_DEVICE_TABLE, card_count), false},
        {SHARED_PORT_BLOCK, PORT_SHARE_INFO_MAPPING_SIZE, offsetof(PORT_SHARE_INFO, control.data_size), true},
        {SHARED_WRITE_DATA, layout.block_size, offsetof(WRITE_DATA_HEADER, audio_len) + 4, true},
    };
    for (const CASE& c : cases) {
        std::wstring name = Name(c.kind, 9, 0);
        SCOPED_TRACE(testing::Message() << c.kind);
        CShareMem block;
        ASSERT_TRUE(c.clients_write ? block.Open(name.c_str(), c.size, false)
                                    : block.OpenForReaders(name.c_str(), c.size));
        EXPECT_EQ(EveryoneGrant(block.m_hMapping),
                  c.clients_write ? DWORD(FILE_MAP_READ | FILE_MAP_WRITE) : DWORD(FILE_MAP_READ));
        uint8_t* view = static_cast<uint8_t*>(block.m_pView);
        uint32_t marker = 0x5EED0000u + c.kind;
        memcpy(view + c.offset, &marker, 4);

        std::wstring args = L"mapping " + name + L" " + std::to_wstring(c.offset) + (c.clients_write ? L" 4242" : L"");
        qctest::CHILD_RESULT probe = qctest::RunBesideTest(L"qc_probe.exe", args, 20000);
        ASSERT_TRUE(probe.ran) << probe.output;
        EXPECT_EQ(probe.exit_code, 0u) << probe.output;
        unsigned long long size = 0;
        unsigned value = 0;
        ASSERT_EQ(sscanf(probe.output.c_str(), "size=%llu value=%u", &size, &value), 2) << probe.output;
        // A view covers whole pages of 4,096 bytes.
        EXPECT_EQ(size, (c.size + 4095) / 4096 * 4096);
        EXPECT_EQ(value, marker);
        uint32_t written = 0;
        memcpy(&written, view + c.offset, 4);
        EXPECT_EQ(written, c.clients_write ? 4242u : marker);
    }
}

TEST(NamedObjects, EveryEventOpensFromAnotherProcessAndCanBeSet) {
    struct CASE {
        SHARED_OBJECT kind;
        BOOL manual_reset;
    };
    const CASE cases[] = {
        {SHARED_SIGNAL_EVENT, FALSE},
        {SHARED_VIDEO_EVENT, FALSE},
        {SHARED_AUDIO_EVENT, FALSE},
        {SHARED_INIT_DONE, TRUE},
    };
    for (const CASE& c : cases) {
        std::wstring name = Name(c.kind, 2, GetCurrentProcessId());
        SCOPED_TRACE(testing::Message() << c.kind);
        HANDLE event = CreateGlobalEvent(c.manual_reset, FALSE, name.c_str());
        ASSERT_NE(event, nullptr);
        qctest::CHILD_RESULT probe = qctest::RunBesideTest(L"qc_probe.exe", L"event " + name, 20000);
        EXPECT_TRUE(probe.ran && probe.exit_code == 0) << probe.output;
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(WAIT_OBJECT_0));
        // An auto-reset event has let one waiter through; the ready event stays set.
        EXPECT_EQ(WaitForSingleObject(event, 0), DWORD(c.manual_reset ? WAIT_OBJECT_0 : WAIT_TIMEOUT));
        CloseHandle(event);
    }
}

}  // namespace
