/*
 * Drives CServiceControl against the real service manager with a small dummy service, through
 * creating, starting, stopping and deleting it. The steps share one service name and depend on the
 * state the step before left behind. Starts and stops complete in their own time, so the running
 * state is polled.
 */
#include "service/servicecontrol.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_process.h"
#include "tests/support/wait_until.h"

namespace {

// Polls the running state for up to five seconds.
bool WaitRunning(CServiceControl& sc, const wchar_t* name, bool running) {
    return qctest::WaitUntil([&] { return bool(sc.IsRunning(name)) == running; }, 5000, 20);
}

std::wstring ConfiguredPath(const wchar_t* name) {
    SC_HANDLE m = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = OpenServiceW(m, name, SERVICE_QUERY_CONFIG);
    DWORD needed = 0;
    // The first call has no buffer and fails on purpose, giving the size needed. The strings of
    // the result lie inside that buffer, so the path is copied out before it goes.
    QueryServiceConfigW(s, nullptr, 0, &needed);
    std::string buffer(needed, '\0');
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(&buffer[0]);
    std::wstring path = QueryServiceConfigW(s, config, needed, &needed) ? config->lpBinaryPathName : L"";
    CloseServiceHandle(s);
    CloseServiceHandle(m);
    return path;
}

TEST(ServiceControlTest, InstallStartStopAndDelete) {
    const wchar_t* name = L"QcDummyService";
    CServiceControl sc;
    sc.Delete(name);  // left over from an interrupted run
    std::wstring path = L"\"" + qctest::BesideThisProgram(L"dummy_service.exe") + L"\" QcDummyService";

    EXPECT_FALSE(sc.Exists(name));
    // Stop tells a missing service from a stopped one: false here, true further down once the
    // service is installed but idle.
    EXPECT_FALSE(sc.Stop(name)) << "not installed";
    ASSERT_TRUE(sc.Create(path.c_str(), name, L"Qc dummy", SERVICE_DEMAND_START));
    EXPECT_TRUE(sc.Exists(name));
    EXPECT_TRUE(sc.Create(L"C:\\elsewhere.exe", name, L"Other", SERVICE_DEMAND_START)) << "exists already";
    EXPECT_EQ(ConfiguredPath(name), path) << "an existing service is left unchanged";
    EXPECT_TRUE(sc.SetDescription(name, L"a dummy service"));

    EXPECT_TRUE(sc.Stop(name)) << "installed but stopped";
    ASSERT_TRUE(sc.Start(name));
    EXPECT_TRUE(WaitRunning(sc, name, true));
    EXPECT_TRUE(sc.Stop(name));
    EXPECT_TRUE(WaitRunning(sc, name, false));

    ASSERT_TRUE(sc.Start(name));
    EXPECT_TRUE(WaitRunning(sc, name, true));
    EXPECT_TRUE(sc.Delete(name)) << "a running service is stopped and deleted";
    EXPECT_TRUE(WaitRunning(sc, name, false));
    // Windows removes a deleted service only when it has stopped and its last handle is closed, so
    // the name can outlive the call for a moment.
    qctest::WaitUntil([&] { return !sc.Exists(name); }, 5000, 20);
    EXPECT_FALSE(sc.Exists(name));
    EXPECT_FALSE(sc.Delete(name));
}

}  // namespace
