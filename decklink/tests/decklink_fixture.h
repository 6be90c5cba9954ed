// The card management service installed with simulated cards of this folder's own serials, and
// the server registered with regsvr32 for the test's host programs.
//   card A (type 6): port 0 only captures, port 1 captures and sends (3), port 2 sends 1, port 3
//     sends 3; hosts are shown port 3 alone
//   card B (type 0x402): port 0 sends 3 (10-bit)
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "decklink/tests/server_registration.h"
#include "tests/support/service_install.h"

namespace dlktest {

extern const GUID kCardA;
extern const wchar_t kCardAText[];

class DeckLinkServiceTest : public ::testing::Test {
protected:
    // The simulated cards of the install; the folder's own by default.
    virtual const char* Description() const;
    void SetUp() override;
    void TearDown() override;
    std::unique_ptr<qctest::CServiceInstall_t> m_service;
};

}  // namespace dlktest
