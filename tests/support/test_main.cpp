// The test programs' main: GoogleMock's, with the crash report in place first.
#include <gmock/gmock.h>

#include "tests/support/crash_report.h"

int main(int argc, char** argv) {
    qctest::InstallCrashReport();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
