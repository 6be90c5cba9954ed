/*
 * Exercises CShareMem against real named kernel objects: what Open does with a name that is new,
 * already mapped, missing or mapped smaller, and what Close leaves behind. Each test builds its
 * names with UniqueName, so the tests share no object. The last one reads the access list back
 * from a mapping, its mutex and a global event through ExpectSharedDacl.
 */
#include "service/sharemem/share_mem.h"

#include <aclapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "service/sharemem/shared_security.h"

namespace {

std::wstring UniqueName(const wchar_t* what) {
    return L"Global\\QUORINCARD_TEST_" + std::wstring(what) + L"_" + std::to_wstring(GetCurrentProcessId());
}

TEST(ShareMem, RemakingKeepsTheContentsOnlyWhileSomeoneHoldsTheMapping) {
    std::wstring name = UniqueName(L"REMAKE");
    CShareMem first;
    ASSERT_TRUE(first.Open(name.c_str(), 4096, false));
    EXPECT_EQ(first.m_nSize, 4096u);
    memset(first.m_pView, 0xAB, 4096);

    CShareMem again;
    ASSERT_TRUE(again.Open(name.c_str(), 4096, false));
    EXPECT_EQ(static_cast<uint8_t*>(again.m_pView)[4095], 0xAB);

    CShareMem client;
    // Size 0 opens a mapping that must already exist; the view works, yet m_nSize stays 0, so such
    // a client cannot take its length from there.
    ASSERT_TRUE(client.Open(name.c_str(), 0, false));
    EXPECT_EQ(client.m_nSize, 0u);
    EXPECT_EQ(static_cast<uint8_t*>(client.m_pView)[0], 0xAB);

    // Larger than the mapping that exists: nothing is mapped past its end.
    CShareMem larger;
    EXPECT_FALSE(larger.Open(name.c_str(), 8192, false));
    EXPECT_EQ(larger.m_pView, nullptr);

    // The name and its pages last as long as anyone holds a handle or view, so every holder must
    // close before the next Open can make a new mapping, which starts as zeros.
    first.Close();
    again.Close();
    client.Close();
    larger.Close();
    CShareMem fresh;
    ASSERT_TRUE(fresh.Open(name.c_str(), 4096, false));
    EXPECT_EQ(static_cast<uint8_t*>(fresh.m_pView)[0], 0);
}

TEST(ShareMem, ClosingIsSafeAndBadNamesFail) {
    CShareMem never;
    never.Close();
    never.Close();
    EXPECT_FALSE(never.Open(nullptr, 4096, false));
    EXPECT_FALSE(never.Open(L"", 0, false));
    EXPECT_FALSE(never.Open(UniqueName(L"MISSING").c_str(), 0, false));
    EXPECT_EQ(never.m_pView, nullptr);

    std::wstring name = UniqueName(L"MUTEX");
    CShareMem with_mutex;
    ASSERT_TRUE(with_mutex.Open(name.c_str(), 1024, true));
    ASSERT_NE(with_mutex.m_hMutex, nullptr);
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, (name + L"_MUTEX").c_str());
    EXPECT_NE(mutex, nullptr);
    if (mutex) CloseHandle(mutex);
    with_mutex.Close();
    with_mutex.Close();
    EXPECT_EQ(with_mutex.m_hMutex, nullptr);
    EXPECT_EQ(with_mutex.m_hMapping, nullptr);
}

// The DACL that an object carries: every user the rights of its use, the system account and
// the administrators full control, nobody else anything.
void ExpectSharedDacl(HANDLE object, DWORD user_access, DWORD full_access) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &descriptor),
              DWORD(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    struct EXPECTED {
        WELL_KNOWN_SID_TYPE sid;
        DWORD mask;
    };
    const EXPECTED expected[] = {
        {WinWorldSid, user_access}, {WinLocalSystemSid, full_access}, {WinBuiltinAdministratorsSid, full_access}};
    ASSERT_EQ(dacl->AceCount, 3);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
        // The SID lies inside the entry, beginning at SidStart. Entries are compared by position,
        // so the order in which they were added matters too.
        EXPECT_TRUE(IsWellKnownSid(&ace->SidStart, expected[i].sid)) << "ace " << i;
        EXPECT_EQ(ace->Mask, expected[i].mask) << "ace " << i;
    }
    // Either right would let an ordinary user rewrite the list itself and so gain all the others.
    EXPECT_EQ(user_access & (WRITE_DAC | WRITE_OWNER), 0u);
    // dacl points into this descriptor, so the one free comes after the last look at the entries.
    LocalFree(descriptor);
}

TEST(ShareMem, ObjectsCarryTheSharedSecurity) {
    CShareMem mapping;
    ASSERT_TRUE(mapping.Open(UniqueName(L"DACL").c_str(), 1024, true));
    ExpectSharedDacl(mapping.m_hMapping, SHARED_MAPPING_USER_ACCESS, SECTION_ALL_ACCESS);
    ExpectSharedDacl(mapping.m_hMutex, SHARED_MUTEX_USER_ACCESS, MUTEX_ALL_ACCESS);

    HANDLE event = CreateGlobalEvent(TRUE, FALSE, UniqueName(L"DACL_EVENT").c_str());
    ASSERT_NE(event, nullptr);
    ExpectSharedDacl(event, SHARED_EVENT_USER_ACCESS, EVENT_ALL_ACCESS);
    CloseHandle(event);
}

}  // namespace
