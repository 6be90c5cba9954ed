/*
 * Pins the names of the shared Windows objects letter by letter, since processes find such an
 * object only by the same name. BuildSharedObjectName is checked for each listed kind, with the
 * longest and with small numbers, and for a buffer too short. FormatGuidText, which gives the
 * braced form, is compared with the system's own StringFromGUID2.
 */
#include "service/wire/object_names.h"

#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Several fields begin with a zero digit, so missing padding would show, as 234ABCD for 0234ABCD.
const GUID kCard = {0x0234ABCD, 0x0102, 0xA0B0, {0xC0, 0xD0, 1, 2, 3, 4, 5, 0xFF}};

TEST(ObjectNames, EveryObjectHasItsName) {
    struct CASE {
        SHARED_OBJECT kind;
        const wchar_t* name;
    };
    const CASE cases[] = {
        {SHARED_DEVICE_TABLE, L"Global\\QUORINCARD_SYS_DEVICE_SHAREMEM"},
        {SHARED_PORT_BLOCK, L"Global\\QUORINCARD_CROSS_PORT_SHAREMEM_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_65535"},
        {SHARED_WRITE_DATA,
         L"Global\\QUORINCARD_CROSS_PORT_WRITE_DATA_MEM_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_65535"},
        {SHARED_SIGNAL_EVENT,
         L"Global\\QUORINCARD_CROSS_PORT_SIGNAL_CHANGE_EVENT_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_65535_4294967295"},
        {SHARED_VIDEO_EVENT,
         L"Global\\QUORINCARD_CROSS_PORT_VIDEO_DATA_EVENT_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_65535_4294967295"},
        {SHARED_AUDIO_EVENT,
         L"Global\\QUORINCARD_CROSS_PORT_AUDIO_DATA_EVENT_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_65535_4294967295"},
        {SHARED_INIT_DONE, L"Global\\QUORINCARD_CROSS_SERVICE_INIT_DONE_EVENT"},
    };
    for (const CASE& c : cases) {
        wchar_t name[SHARED_OBJECT_NAME_CHARS];
        // The largest port and number give the longest names, which must fit
        // SHARED_OBJECT_NAME_CHARS. As a signed number, 4294967295 would print as -1. Kinds
        // without a card or port in their name ignore these arguments.
        ASSERT_TRUE(BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, c.kind, kCard, 65535, 4294967295u));
        EXPECT_STREQ(name, c.name);
    }
    wchar_t name[SHARED_OBJECT_NAME_CHARS];
    ASSERT_TRUE(BuildSharedObjectName(name, SHARED_OBJECT_NAME_CHARS, SHARED_VIDEO_EVENT, kCard, 0, 7));
    EXPECT_STREQ(name, L"Global\\QUORINCARD_CROSS_PORT_VIDEO_DATA_EVENT_{0234ABCD-0102-A0B0-C0D0-0102030405FF}_0_7");
}

TEST(ObjectNames, GuidTextIsTheSystemsBracedForm) {
    const GUID guids[] = {kCard, {}, {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const GUID& g : guids) {
        wchar_t ours[GUID_TEXT_CHARS + 1];
        FormatGuidText(ours, g);
        wchar_t system[GUID_TEXT_CHARS + 1];
        // StringFromGUID2 returns the characters written with the terminator counted, hence the +
        // 1.
        ASSERT_EQ(StringFromGUID2(g, system, GUID_TEXT_CHARS + 1), GUID_TEXT_CHARS + 1);
        EXPECT_STREQ(ours, system);
    }
}

TEST(ObjectNames, ANameThatDoesNotFitIsRefused) {
    const size_t length = wcslen(L"Global\\QUORINCARD_SYS_DEVICE_SHAREMEM");
    wchar_t name[64];
    // wcslen leaves out the terminator, so length + 1 is the smallest buffer that fits.
    EXPECT_TRUE(BuildSharedObjectName(name, length + 1, SHARED_DEVICE_TABLE, kCard, 0, 0));
    EXPECT_FALSE(BuildSharedObjectName(name, length, SHARED_DEVICE_TABLE, kCard, 0, 0));
    // A refused name is left empty rather than cut short, as a cut name could be taken for another
    // object's.
    EXPECT_STREQ(name, L"");
}

}  // namespace
