/*
 * Tests the host detection with two tables: one gives HostNeedsCompatibility plain names and
 * versions, so no such host has to run, the other lets ReadModuleVersion read real files expected
 * beside the test program. The tests share no state, and each failure prints the row it came from.
 */
#include <gtest/gtest.h>

#include "decklink/module/host_identity.h"
#include "tests/support/test_process.h"

namespace {

struct COMPAT_CASE {
    const wchar_t* host;
    // Most significant part first. For rpcserver.exe the third part decides only at 2.0: 288 is
    // below the limit and 289 reaches it, while 1.0.999 stays below and 3.0.0 is above.
    uint16_t product[4];
    bool needs;
};

TEST(HostIdentity, TheFirstKnownNameInTheHostNameDecidesFromItsProductVersion) {
    const COMPAT_CASE cases[] = {
        {L"vegas210.exe", {21, 0, 0, 0}, false},
        {L"vegas220.exe", {22, 0, 0, 0}, true},
        {L"livex_vegas.exe", {5, 0, 0, 0}, true},   // the "livex" rule alone, though 5 is no vegas
        {L"vegas_livex.exe", {3, 0, 0, 0}, false},  // "livex" decides wherever it stands
        {L"propresenter.exe", {17, 9, 0, 0}, false},
        {L"propresenter.exe", {18, 0, 0, 0}, true},
        {L"rpcserver.exe", {2, 0, 288, 0}, false},
        {L"rpcserver.exe", {2, 0, 289, 0}, true},
        {L"rpcserver.exe", {3, 0, 0, 0}, true},
        {L"rpcserver.exe", {1, 0, 999, 0}, false},
        {L"player.exe", {99, 0, 0, 0}, false},
    };
    for (const COMPAT_CASE& c : cases)
        EXPECT_EQ(HostNeedsCompatibility(c.host, c.product), c.needs) << c.host << " " << c.product[0];
}

struct VERSION_CASE {
    const wchar_t* file;
    uint16_t file_version[4];
    uint16_t product_version[4];
};

TEST(HostIdentity, ModuleVersionsComeFromTheFixedInformationOrElseFromTheProductVersionText) {
    const VERSION_CASE cases[] = {
        {L"dlkhost_vegas22.exe", {1, 2, 3, 4}, {22, 0, 0, 0}},
        {L"dlkhost_rpcserver.exe", {3, 2, 1, 0}, {2, 0, 289, 0}},  // a private build: the text
        {L"dlkhost_plain.exe", {1, 0, 0, 0}, {7, 5, 9, 9}},        // zero fixed version; "7.5"
    };
    for (const VERSION_CASE& c : cases) {
        uint16_t file[4] = {}, product[4] = {9, 9, 9, 9};
        EXPECT_TRUE(ReadModuleVersion(qctest::BesideThisProgram(c.file).c_str(), file, product)) << c.file;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(file[i], c.file_version[i]) << c.file << " file part " << i;
            EXPECT_EQ(product[i], c.product_version[i]) << c.file << " product part " << i;
        }
    }
    uint16_t file[4] = {}, product[4] = {};
    EXPECT_FALSE(ReadModuleVersion(qctest::BesideThisProgram(L"no_such_host.exe").c_str(), file, product));
}

}  // namespace
