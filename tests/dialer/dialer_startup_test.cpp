// The Windows dialer as a user meets it: installed on a desktop device and started with
// "hostctl run" in its own folder. One copy at a time, its settings on the first start, its
// logs beside it, the message without its resource library, and File > Exit ending it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/win32.h"
#include "installed_dialer.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

using dialer_tests::kDialerPath;
constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";
constexpr const char* kTitle = dialer_tests::kDialerTitle;
constexpr WPARAM kExit = 32797;

class DialerStartupTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetAnswers("OK\nOK\nOK\nOK\n");
        ASSERT_NO_FATAL_FAILURE(dialer_tests::InstallDialer(Hostctl()));
    }
    void TearDown() override {
        dialer_tests::KillDialers();
        DeviceTest::TearDown();
    }

    static std::string Hostctl() { return (BinDir() / "hostctl").string(); }
    static std::vector<std::string> DialerCommand() { return {Hostctl(), "run", kDialerPath}; }
    std::filesystem::path Installed(const char* name) const {
        return Fs("C/Program Files/Corvex Dialer") / name;
    }
    // hostctl reg get: its output line, or "<missing>" when it fails.
    static std::string RegGet(const char* root, const char* key, const char* value) {
        auto result = RunProcess({Hostctl(), "reg", "get", root, key, value});
        if (result.exitCode != 0) return "<missing>";
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    static HWND WaitForStatusWindow() {
        HWND window = 0;
        WaitFor([&] { return (window = FindWindowA(nullptr, kTitle)) != 0; });
        // Answered once the dialog's modal loop runs: start-up is over by then.
        if (window != 0) SendMessageA(window, WM_NULL, 0, 0);
        return window;
    }
    static DWORD ProcessOf(HWND window) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        return pid;
    }
    // File > Exit, as the menu posts it; the dialer's exit code.
    static int Exit(HWND window, ChildProcess& dialer) {
        PostMessageA(window, WM_COMMAND, kExit, 0);
        return dialer.Wait();
    }
    std::string Head(const std::filesystem::path& file, size_t n) const {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        return bytes.substr(0, n);
    }
};

// The first start creates its settings and no log; a second start is refused with its message
// and leaves the first running; Exit ends the first.
TEST_F(DialerStartupTest, FirstStartSecondStartAndExit) {
    ChildProcess first(DialerCommand());
    HWND window = WaitForStatusWindow();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(RegGet("HKLM", kRoot, "CallLog"), "0");
    EXPECT_EQ(RegGet("HKLM", kRoot, "AlertLog"), "0");
    EXPECT_EQ(RegGet("HKCU", kRoot, "Topmost"), "0");
    EXPECT_EQ(RegGet("HKLM", kRoot, "Resource"), "<missing>");
    EXPECT_FALSE(std::filesystem::exists(Installed("call.log")));
    EXPECT_FALSE(std::filesystem::exists(Installed("alerts.log")));

    auto second = RunProcess(DialerCommand());
    EXPECT_EQ(second.exitCode, 0) << second.err;
    const std::string log = UiLog();
    EXPECT_NE(log.find("caption=\"Cannot start another instance\" text=\"There is already a copy "
                       "of the Corvex Dialer or a wireless modem Modem Setup Wizard already "
                       "running.  Only one of these programs may be running at the same "
                       "time.\""),
              std::string::npos)
        << log;
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(FindWindowA(nullptr, kTitle), window);

    EXPECT_EQ(Exit(window, first), 0);
    EXPECT_FALSE(IsWindow(window));
}

// Without entries the status window offers nothing to dial. Its close request only hides it,
// its tray icon stays, and File > Exit ends the dialer, which keeps its place and that it was
// hidden, so that the next start hides itself again.
TEST_F(DialerStartupTest, StatusWindowWithoutEntries) {
    ChildProcess dialer(DialerCommand());
    HWND window = WaitForStatusWindow();
    ASSERT_NE(window, 0u);
    auto ctl = [&](int id) {
        auto result = RunProcess({Hostctl(), "ctl", std::to_string(window), std::to_string(id)});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    const std::string list = ctl(1102);
    EXPECT_NE(list.find("item 0: No Corvex Vantelle Connections (selected)\n"), std::string::npos)
        << list;
    EXPECT_EQ(list.find("item 1:"), std::string::npos) << list;
    EXPECT_NE(ctl(1049).find("text: Information is missing for this connection.  Please select "
                             "'Settings' and correct before continuing or choose another "
                             "connection.\n"),
              std::string::npos);
    const std::string connect = ctl(1111);
    EXPECT_NE(connect.find("text: &Connect\nstate: visible"), std::string::npos) << connect;
    EXPECT_EQ(connect.find("enabled"), std::string::npos) << connect;
    const std::string precall = ctl(1013);
    EXPECT_EQ(precall.find("enabled"), std::string::npos) << precall;
    EXPECT_NE(precall.find("icon: 128\n"), std::string::npos) << precall;

    auto tray = RunProcess({Hostctl(), "tray", "list"});
    char line[64];
    std::snprintf(line, sizeof line, "0x%08X\t1026\t152\tCorvex Dialer\n", window);
    EXPECT_EQ(tray.out, line);

    ASSERT_TRUE(IsWindowVisible(window));
    PostMessageA(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindowVisible(window); }));
    EXPECT_TRUE(IsWindow(window));
    RECT r{};
    ASSERT_TRUE(GetWindowRect(window, &r));

    EXPECT_EQ(Exit(window, dialer), 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(RunProcess({Hostctl(), "tray", "list"}).out, "");
    EXPECT_EQ(RegGet("HKCU", kRoot, "Minimize"), "1");
    EXPECT_EQ(RegGet("HKCU", kRoot, "PosX"), std::to_string(r.left));
    EXPECT_EQ(RegGet("HKCU", kRoot, "PosY"), std::to_string(r.top));

    ChildProcess again(DialerCommand());
    HWND next = WaitForStatusWindow();
    ASSERT_NE(next, 0u);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(next); }));
    RECT placed{};
    ASSERT_TRUE(GetWindowRect(next, &placed));
    EXPECT_EQ(placed.left, r.left);
    EXPECT_EQ(placed.top, r.top);
    EXPECT_EQ(Exit(next, again), 0);
}

// The named mutex goes with a killed holder, so the next start runs.
TEST_F(DialerStartupTest, StartAfterTheFirstWasKilled) {
    ChildProcess first(DialerCommand());
    HWND window = WaitForStatusWindow();
    ASSERT_NE(window, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(ProcessOf(window)), SIGKILL), 0);
    first.Wait();
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(window); }));

    ChildProcess next(DialerCommand());
    HWND again = WaitForStatusWindow();
    ASSERT_NE(again, 0u);
    EXPECT_EQ(UiLog().find("Cannot start another instance"), std::string::npos) << UiLog();
    EXPECT_EQ(Exit(again, next), 0);
}

// Without its resource library the dialer shows its built-in message and has no identity:
// nothing is written to the registry.
TEST_F(DialerStartupTest, WithoutTheResourceLibrary) {
    ASSERT_TRUE(std::filesystem::remove(Installed("DialRes001.dll")));
    auto run = RunProcess(DialerCommand());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string log = UiLog();
    EXPECT_NE(log.find("caption=\"Corvex Dialer\" text=\"The resources in this application are "
                       "corrupt or have been tampered with, please re-install the application "
                       "to correct this.\""),
              std::string::npos)
        << log;
    for (HKEY hive : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = 0;
        EXPECT_EQ(RegOpenKeyExA(hive, "Software\\Corvex", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    }
}

// Capacities above 0 open "call.log" and "alerts.log" in the dialer's folder; they are whole
// log files once the dialer has ended.
TEST_F(DialerStartupTest, LogsBesideTheProgram) {
    for (const char* value : {"CallLog", "AlertLog"}) {
        auto set = RunProcess({Hostctl(), "reg", "set", "HKLM", kRoot, value, "dword", "3"});
        ASSERT_EQ(set.exitCode, 0) << set.err;
    }
    ChildProcess dialer(DialerCommand());
    HWND window = WaitForStatusWindow();
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(std::filesystem::exists(Installed("call.log")));
    EXPECT_TRUE(std::filesystem::exists(Installed("alerts.log")));
    EXPECT_EQ(Exit(window, dialer), 0);
    const struct {
        const char* file;
        const char* tag;
        int32_t recordLength;
    } kLogs[] = {{"call.log", "ACTV", 212}, {"alerts.log", "ALRT", 300}};
    for (const auto& log : kLogs) {
        SCOPED_TRACE(log.file);
        // "TOLV", format 1, then tag, record version, record length, first, last, appended and
        // capacity: an empty log of 3 records.
        const std::string header = Head(Installed(log.file), 64);
        ASSERT_EQ(header.size(), 36u);
        EXPECT_EQ(header.substr(0, 4), "TOLV");
        EXPECT_EQ(header.substr(8, 4), log.tag);
        int32_t fields[6];
        std::memcpy(fields, header.data() + 12, sizeof fields);
        EXPECT_EQ(fields[0], 1);
        EXPECT_EQ(fields[1], log.recordLength);
        EXPECT_EQ(fields[5], 3);
    }
}

}  // namespace
