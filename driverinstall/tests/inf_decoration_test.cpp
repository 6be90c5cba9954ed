/*
 * Checks BestModelsDecoration against fixed RUNNING_SYSTEM values, so the results do not depend on
 * the machine that runs the test. Each case gives a list of decorations, a system and the index of
 * the entry that must win.
 */
#include "driverinstall/inf_decoration.h"

#include <gtest/gtest.h>

namespace {

const RUNNING_SYSTEM kWindows10 = {L"amd64", 10, 0, 18362, VER_NT_WORKSTATION, VER_SUITE_SINGLEUSERTS};
const RUNNING_SYSTEM kServer2019 = {L"amd64", 10, 0, 17763, VER_NT_SERVER, VER_SUITE_SINGLEUSERTS};
const RUNNING_SYSTEM kWindows7 = {L"amd64", 6, 1, 7601, VER_NT_WORKSTATION, 0};
const RUNNING_SYSTEM kWindows7x86 = {L"x86", 6, 1, 7601, VER_NT_WORKSTATION, 0};
const RUNNING_SYSTEM kArm64 = {L"arm64", 10, 0, 22621, VER_NT_WORKSTATION, 0};

TEST(InfDecorationTest, TheLatestDecorationThatAppliesToTheRunningSystem) {
    struct CASE {
        NameList decorations;
        const RUNNING_SYSTEM& system;
        // Index into decorations, -1 when none applies. In the fifth case build 18362 is below
        // 99999 but not below 16299, so the second entry wins and best is 1.
        int best;
    } cases[] = {
        {{L"NTx86", L"NTamd64"}, kWindows10, 1},
        {{L"ntAMD64"}, kWindows10, 0},
        {{L"NTamd64", L"NTamd64.10.0...16299"}, kWindows10, 1},
        {{L"NTamd64", L"NTamd64.10.0...16299"}, kWindows7, 0},
        {{L"NTamd64.10.0...99999", L"NTamd64.10.0...16299"}, kWindows10, 1},
        {{L"NTamd64.6.1", L"NTamd64.6.3", L"NTamd64.10"}, kWindows10, 2},
        {{L"NTamd64.6.1", L"NTamd64.6.3", L"NTamd64.10"}, kWindows7, 0},
        {{L"NTamd64.10"}, kWindows7, -1},
        // No architecture: any; of the same version, the one that names the architecture.
        {{L"NTx86.6.0", L"NT.6.1"}, kWindows7x86, 1},
        {{L"NT.10.0", L"NTamd64.10.0"}, kWindows10, 1},
        {{L"NTamd64.10.0", L"NT.10.0...16299"}, kWindows10, 1},
        {{L"NTamd64", L"NTarm64"}, kArm64, 1},
        // Product type and suite mask, in hexadecimal or not, must be the system's.
        {{L"NTamd64.10.0.0x3"}, kWindows10, -1},
        {{L"NTamd64.10.0.0x3"}, kServer2019, 0},
        {{L"NTamd64.10.0.1"}, kWindows10, 0},
        {{L"NTamd64.10.0..0x100"}, kWindows10, 0},
        {{L"NTamd64.10.0..0x102"}, kWindows10, -1},
        // Not decorations of this system.
        {{L"amd64", L"NTamd64x", L"NTamd64.ten", L"NTamd64.10.0.1.0.1.5", L"NTamd64.10.0...-1", L""}, kWindows10, -1},
        {{}, kWindows10, -1},
    };
    for (const CASE& c : cases) {
        // All cases share one check, so the decorations and the build number are printed to show
        // which case failed.
        std::wstring list;
        for (const std::wstring& d : c.decorations) list += d + L" ";
        EXPECT_EQ(BestModelsDecoration(c.decorations, c.system), c.best) << list << c.system.build;
    }
}

}  // namespace
