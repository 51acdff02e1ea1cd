// The network monitor's life: a monitor deleted while its probe waits for an echo that never
// comes ends its thread first, at the latest after the try under way, and reports nothing.
#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "ClientSettings.h"
#include "NetMonitor.h"
#include "TraceLog.h"
#include "host/clock.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char16_t* kNetMonitorKey = u"Software\\Halvoran\\Proxy\\NetMonitor";

int g_reports = 0;
void CountReport(NMReport*) {
    ++g_reports;
}

class NetMonitorTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        // A network of the test's own, where echoes to the loopback address go unanswered.
        if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "cannot make a network namespace here";
        DeviceTest::SetUp();
        auto r = testing_support::RunProcess(
            {"sh", "-ec", "ip link set lo up\necho 1 > /proc/sys/net/ipv4/icmp_echo_ignore_all"});
        if (r.exitCode != 0) GTEST_SKIP() << "cannot set up the namespace: " << r.err;
        g_dwTraceFlags = TRACE_FILE | TRACE_SCOPE | TRACE_INFO;
        wcscpy(g_szLogPath, u"\\My Documents\\HVLog.txt");
        host::UseVirtualClock(1000);
    }
    void TearDown() override {
        host::UseRealClock();
        g_dwTraceFlags = 0;
        DeviceTest::TearDown();
    }

    std::string Trace() const {
        std::ifstream in(Fs("My Documents/HVLog.txt"), std::ios::binary);
        std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string text;
        for (size_t i = 0; i + 1 < raw.size(); i += 2) text += raw[i];
        return text;
    }

    static void SetDword(const char16_t* name, DWORD value) {
        testing_support::registry::SetDword(kNetMonitorKey, name, value);
    }
};

TEST_F(NetMonitorTest, DeletingEndsTheProbeUnderWayFirst) {
    // Ten tries of 1 s each towards a silent address: a whole probe would last 10 s.
    SetDword(u"PingParams", 0x0A200001);
    SetDword(u"PollTime", 3);
    SetDword(u"AlwaysOptimize", 1);
    testing_support::registry::SetString(kNetMonitorKey, u"PingTarget", u"127.0.0.1");
    g_reports = 0;
    ASSERT_EQ(StartNetMonitor(CountReport, nullptr), 0u);
    EXPECT_EQ(StartNetMonitor(CountReport, nullptr), NETMONITOR_RUNNING);

    // The first poll comes after its wait on the clock; then the probe waits for its echo.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Trace().find("NMProbe: Entered") == std::string::npos) {
        ASSERT_LT(Clock::now(), deadline) << Trace();
        host::AdvanceClock(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto start = Clock::now();
    DeleteNetMonitor();
    const auto took = Clock::now() - start;
    EXPECT_EQ(GetNetMonitor(), nullptr);
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    EXPECT_EQ(g_reports, 0);
    // The thread had ended: its last lines are in the log before the monitor was gone.
    const std::string trace = Trace();
    EXPECT_NE(trace.find("NMProbe: no reply"), std::string::npos) << trace;
    EXPECT_NE(trace.find("NMMonitorProc: Exit"), std::string::npos) << trace;
    EXPECT_LT(trace.find("NMMonitorProc: Exit"), trace.find("DeleteNetMonitor: Exit"));
}

}  // namespace
