// The dialer's application object in this process: the settings it opens on a clean device,
// the export separator, the logs it opens and resizes by their capacities, and its two small
// helpers, the tick-count timer and the single-instance mutex.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dialer/app/DialerApp.h"
#include "dialer/core/InstanceMutex.h"
#include "dialer/core/TickTimer.h"
#include "host/clock.h"
#include "host/registry.h"
#include "host/text.h"
#include "support/device_fixture.h"
#include "support/registry.h"

namespace {

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

// Settings rows as they are stored: hive and name.
struct StoredRow {
    HKEY hive;
    const char* name;
};
constexpr StoredRow kDwordRows[] = {
    {HKEY_LOCAL_MACHINE, "AlertLog"},      {HKEY_LOCAL_MACHINE, "CallLog"},
    {HKEY_CURRENT_USER, "DisablePrecall"}, {HKEY_LOCAL_MACHINE, "ExportSeparator"},
    {HKEY_CURRENT_USER, "Minimize"},       {HKEY_CURRENT_USER, "NoInstallWarn"},
    {HKEY_CURRENT_USER, "PosX"},           {HKEY_CURRENT_USER, "PosY"},
    {HKEY_CURRENT_USER, "PrecallDiags"},   {HKEY_CURRENT_USER, "Topmost"},
};

class DialerAppTest : public testing_support::ModulePathTest {
protected:
    // The value as (type, DWORD); type REG_NONE when it is missing.
    // Missing too when it does not fit a DWORD.
    static std::pair<DWORD, DWORD> Stored(HKEY hive, const char* name) {
        const auto v = testing_support::registry::Read(host::Utf8ToWide(kRoot),
                                                       host::Utf8ToWide(name).c_str(), hive);
        DWORD value = 0;
        if (v.rc != ERROR_SUCCESS || v.bytes.size() > sizeof value) return {REG_NONE, 0};
        std::memcpy(&value, v.bytes.data(), v.bytes.size());
        return {v.type, value};
    }
    static void Store(HKEY hive, const char* name, DWORD value) {
        testing_support::registry::SetDword(host::Utf8ToWide(kRoot), host::Utf8ToWide(name).c_str(),
                                            value, hive);
    }
    std::string Bytes(const char* name) const {
        std::ifstream in(Fs(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static int Append(CDialerApp& app) {
        return app.GetCallLogWriter().StartCall("#777", "My Connection", 1000000000);
    }
};

TEST_F(DialerAppTest, FirstStartCreatesTheTenNumbersAndNotResource) {
    CDialerApp app;
    ASSERT_TRUE(app.LoadResourceLibrary());
    EXPECT_EQ(app.GetRoot(), "");
    ASSERT_TRUE(app.OpenSettings());
    EXPECT_EQ(app.GetRoot(), kRoot);
    for (const StoredRow& row : kDwordRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Stored(row.hive, row.name), std::make_pair(DWORD{REG_DWORD}, DWORD{0}));
    }
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, "Resource").first, DWORD{REG_NONE});
    EXPECT_EQ(app.GetSetting(SETTING_RESOURCE).GetString(), "");
    // With both capacities 0 no log file is touched.
    app.OpenLogs();
    EXPECT_FALSE(std::filesystem::exists(Fs("call.log")));
    EXPECT_FALSE(std::filesystem::exists(Fs("alerts.log")));
    EXPECT_EQ(Append(app), -1);
}

// A user who may not write HKEY_LOCAL_MACHINE still starts: those rows read 0, the others are
// created as usual.
TEST_F(DialerAppTest, ReadOnlyMachineHiveLeavesItsRowsUnopened) {
    SetProfile("Device", "HklmReadOnly", "1");
    CDialerApp app;
    ASSERT_TRUE(app.LoadResourceLibrary());
    ASSERT_TRUE(app.OpenSettings());
    for (const StoredRow& row : kDwordRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Stored(row.hive, row.name).first,
                  row.hive == HKEY_LOCAL_MACHINE ? DWORD{REG_NONE} : DWORD{REG_DWORD});
    }
    EXPECT_EQ(app.GetSetting(SETTING_CALL_LOG).GetDword(), 0u);
}

TEST_F(DialerAppTest, ExportSeparatorOfEachSetting) {
    const struct {
        DWORD setting;
        char separator;
    } kCases[] = {{0, '\t'}, {1, ','}, {2, ';'}, {3, ' '}, {7, ' '}, {0xFFFFFFFF, ' '}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.setting);
        Store(HKEY_LOCAL_MACHINE, "ExportSeparator", c.setting);
        CDialerApp app;
        ASSERT_TRUE(app.LoadResourceLibrary());
        ASSERT_TRUE(app.OpenSettings());
        EXPECT_EQ(app.GetExportSeparator(), c.separator);
    }
}

// The call log as start-up opens it by CallLog 3, four calls into it, then the capacity
// changes that the Preferences dialog makes.
TEST_F(DialerAppTest, CallLogFollowsItsCapacity) {
    Store(HKEY_LOCAL_MACHINE, "CallLog", 3);
    CDialerApp app;
    ASSERT_TRUE(app.LoadResourceLibrary());
    ASSERT_TRUE(app.OpenSettings());
    app.OpenLogs();
    ASSERT_TRUE(app.GetCallLogStore().IsOpen());
    EXPECT_FALSE(app.GetAlertLogStore().IsOpen());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Append(app), i + 1);
    std::string bytes = Bytes("call.log");
    EXPECT_EQ(bytes.size(), 36u + 3u * (212u + 1u));
    EXPECT_EQ(bytes.substr(0, 4), "TOLV");
    EXPECT_EQ(bytes.substr(8, 4), "ACTV");

    EXPECT_EQ(app.SetCallLogCapacity(5), 1);
    EXPECT_EQ(app.GetCallLogStore().GetCapacity(), 5);
    // 0 closes the log: later calls are not recorded.
    EXPECT_EQ(app.SetCallLogCapacity(0), 1);
    EXPECT_FALSE(app.GetCallLogStore().IsOpen());
    EXPECT_EQ(Append(app), -1);
    EXPECT_EQ(app.SetCallLogCapacity(0), 0);
    // Opened again, the file keeps its records and takes the new capacity.
    EXPECT_EQ(app.SetCallLogCapacity(2), 1);
    EXPECT_EQ(app.GetCallLogStore().GetCapacity(), 2);
    EXPECT_EQ(Append(app), 5);
    EXPECT_EQ(app.GetCallLogStore().GetAppended(), 5);
}

// A log that cannot be made shows its message and leaves its writer without a store; the
// dialer goes on.
TEST_F(DialerAppTest, UnopenableLogsShowTheirMessages) {
    SetAnswers("OK\nOK\nOK\n");
    Store(HKEY_LOCAL_MACHINE, "CallLog", 3);
    Store(HKEY_LOCAL_MACHINE, "AlertLog", 3);
    std::filesystem::create_directories(Fs("call.log"));
    std::filesystem::create_directories(Fs("alerts.log"));
    CDialerApp app;
    ASSERT_TRUE(app.LoadResourceLibrary());
    ASSERT_TRUE(app.OpenSettings());
    app.OpenLogs();
    EXPECT_FALSE(app.GetCallLogStore().IsOpen());
    EXPECT_EQ(Append(app), -1);
    EXPECT_EQ(app.GetAlertLogWriter().Write("x", "y", "z", 0), 0);
    EXPECT_EQ(app.SetAlertLogCapacity(4), 0);
    std::string log = UiLog();
    const std::string call =
        "caption=\"Log File Creation Error\" text=\"No activity log available.\"";
    const std::string alert =
        "caption=\"Log File Creation Error\" text=\"No alert log available.\"";
    EXPECT_NE(log.find(call), std::string::npos) << log;
    size_t first = log.find(alert);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(alert, first + 1), std::string::npos) << log;
}

// Help opens the dialer's help file at the caller's topic, whoever asks.
TEST_F(DialerAppTest, HelpOpensTheTopicOfTheCaller) {
    CDialerApp app;
    for (UINT topic : {177u, 172u}) EXPECT_EQ(app.ShowHelp(0, topic), 1);
    const std::string log = UiLog();
    for (const char* topic : {"177", "172"}) {
        EXPECT_NE(log.find(std::string("owner=0x00000000 file=\"Corvex Dialer.chm\" command=15 "
                                       "data=") +
                           topic + "\n"),
                  std::string::npos)
            << log;
    }
}

// 4000 ms started 1000 ms before the 32-bit tick count wraps: running across the wrap, expired
// once the count passes the end, then stopped.
TEST(TickTimerTest, RunsAcrossTheWrapAndExpiresOnce) {
    const struct {
        uint64_t start;
        DWORD duration;
    } kCases[] = {{0xFFFFFFFFull - 999, 4000}, {5000, 4000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        host::UseVirtualClock(c.start);
        TickTimer timer;
        EXPECT_EQ(timer.Check(), 0);
        timer.Start(c.duration);
        const struct {
            uint64_t advance;
            int check;
        } kSteps[] = {{0, 1}, {999, 1}, {1, 1}, {2999, 1}, {1, 1}, {1, 2}, {0, 0}, {5000, 0}};
        for (const auto& step : kSteps) {
            host::AdvanceClock(step.advance);
            EXPECT_EQ(timer.Check(), step.check) << "at " << GetTickCount();
        }
    }
    host::UseRealClock();
}

TEST_F(DialerAppTest, InstanceMutexIsHeldByOneCreatorAtATime) {
    CInstanceMutex first, second;
    EXPECT_EQ(second.Release(), TRUE);
    ASSERT_TRUE(first.Create(kDialerMutexName));
    EXPECT_TRUE(first.Create(kDialerMutexName));
    EXPECT_FALSE(second.Create(kDialerMutexName));
    EXPECT_FALSE(second.IsHeld());
    EXPECT_TRUE(first.Release());
    EXPECT_FALSE(first.IsHeld());
    EXPECT_TRUE(second.Create(kDialerMutexName));
}

}  // namespace
