// The Windows dialer's calls on the real parts: the installed program started with "hostctl
// run", a simulated modem on COM3 with a login (modemsim), the device's dial-up daemon (rasd,
// started by the dial-up library), the tray. The window is worked with the display's own mouse
// (xdotool) in DialerCallsTest and with posted commands in the others; what it shows is read
// with "hostctl ctl" and "hostctl tray list", its logs with tests/peers/logstore.py.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/ras.h"
#include "host/shell.h"
#include "host/text.h"
#include "host/win32.h"
#include "running_dialer.h"

namespace {

using testing_support::RunProcess;
using testing_support::WaitFor;
namespace reg = testing_support::registry;
using namespace dialer_tests;

const std::u16string kOptimization = kRoot + u"\\Optimization";
const std::u16string kTestOpt = kOptimization + u"\\TestOpt";

constexpr UINT kSyncTimer = 1000;
// The not-installed notice's texts and its don't-show box.
constexpr int kNoticeTexts[] = {1085, 1086, 1088};
constexpr int kDontShow = 1084;

constexpr char kPrecallOk[] =
    "Pre-call Check Successful\n\nSignal Strength: 64%\nBattery Strength: 80%";

class DialerTest : public dialer_tests::DialerTest {
protected:
    // TestOpt as the entry's optimisation, copied beside the dialer, answering StartResult
    // (when given), writing its calls to C:\opt.log.
    void RegisterTestOpt() {
        std::filesystem::copy_file(testing_support::LibDir() / "TestOpt.so",
                                   Installed("TestOpt.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        const HKEY lm = HKEY_LOCAL_MACHINE;
        reg::SetString(kEntry, u"Optimization", u"TestOpt", lm);
        reg::SetString(kTestOpt, u"DLL", u"C:\\Program Files\\Corvex Dialer\\TestOpt.dll", lm);
        reg::SetString(kTestOpt, u"Log", u"C:\\opt.log", lm);
    }
    std::vector<std::string> OptLog() const { return Lines(Fs("C/opt.log")); }

    // The status window's tray icon id ("-" without one).
    std::string TrayIcon() const {
        for (const host::TrayIconRecord& icon : host::DeviceTrayIcons())
            if (icon.owner == window_ && icon.id == 1026) return icon.icon;
        return "-";
    }

    // Stands for the 50 syncs (25 seconds) after a dial during which the dialer does not look
    // at the system's connections: the sync timer's messages, given at once.
    void PassPendingSyncs() const {
        for (int i = 0; i < 52; ++i) PostMessageA(window_, WM_TIMER, kSyncTimer, 0);
        // Answered once those before it were handled.
        SendMessageA(window_, WM_NULL, 0, 0);
    }

    // No password anywhere the dialer, the modem or the daemon write.
    void ExpectNoPassword() const {
        for (const std::filesystem::path& file :
             {Device() / "modem.log", Device() / "run" / "ui.log", Installed("call.log"),
              Installed("alerts.log"), Fs("C/opt.log")}) {
            EXPECT_EQ(Whole(file).find("s3cret-pw"), std::string::npos) << file;
        }
        auto list = RunProcess({Hostctl(), "ras", "list"});
        EXPECT_EQ(list.out.find("s3cret-pw"), std::string::npos);
    }
};

// Worked with the display's own mouse: these tests never run beside other tests that are.
class DialerCallsTest : public DialerTest {
protected:
    DialerCallsTest() { clicks_ = true; }
};

// Pre-call check, connect, traffic, disconnect and the call's record.
TEST_F(DialerCallsTest, PreCallConnectTrafficAndDisconnect) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    EXPECT_EQ(Text(kConnect), "&Connect");

    ASSERT_NO_FATAL_FAILURE(Click(kPrecall));
    EXPECT_TRUE(WaitText(kStatusText, kPrecallOk));
    EXPECT_EQ(IconOf(Ctl(kPrecall)), "128");

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_TRUE(WaitText(kConnect, "&Disconnect"));
    EXPECT_TRUE(WaitText(kStateLine1, "Speed: 14.4kbps"));
    const auto speed = RunProcess({Hostctl(), "ctl", std::to_string(window_), "1022"});
    EXPECT_NE(speed.out.find("text: Speed: 14.4kbps\nstate: enabled visible\n"), std::string::npos)
        << speed.out << speed.err;
    EXPECT_TRUE(modem_->WaitForLine("ATDT5551234"));
    EXPECT_TRUE(modem_->WaitForLine("# login user=work accepted"));
    EXPECT_EQ(Dials(), 1u);

    // The tray icon from before the traffic until it is idle again after it.
    ASSERT_TRUE(WaitFor([&] { return TrayIcon() == "164"; }));
    std::vector<std::string> icons;
    std::mutex lock;
    std::atomic<bool> watching{true};
    std::thread watcher([&] {
        while (watching) {
            std::string icon = TrayIcon();
            {
                std::lock_guard<std::mutex> hold(lock);
                if (icons.empty() || icons.back() != icon) icons.push_back(icon);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    Echo(100000);
    EXPECT_TRUE(WaitText(kBytesIn, "97.7kB"));
    EXPECT_TRUE(WaitText(kBytesOut, "97.7kB"));
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> hold(lock);
        return std::find(icons.begin(), icons.end(), "152") != icons.end() && icons.back() == "164";
    }));
    watching = false;
    watcher.join();
    ASSERT_GE(icons.size(), 3u);
    EXPECT_EQ(icons.front(), "164");
    EXPECT_EQ(icons.back(), "164");
    char line[64];
    std::snprintf(line, sizeof line, "0x%08X\t1026\t164\tCorvex Dialer\n", window_);
    EXPECT_EQ(RunProcess({Hostctl(), "tray", "list"}).out, line);

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    EXPECT_TRUE(WaitText(kConnect, "&Connect", 5000));
    EXPECT_TRUE(WaitText(kStateLine1, "Ready", 5000));
    EXPECT_TRUE(Connections().empty());
    const auto calls = Records("call.log");
    ASSERT_EQ(calls.size(), 1u);
    // Name, number, sent, received, start, end.
    EXPECT_EQ(calls[0][0], "Work");
    EXPECT_EQ(calls[0][1], "5551234");
    EXPECT_EQ(calls[0][2], "100000");
    EXPECT_EQ(calls[0][3], "100000");
    EXPECT_LE(std::stoul(calls[0][4]), std::stoul(calls[0][5]));

    EXPECT_EQ(Exit(), 0);
    ExpectNoPassword();
}

// A low battery stops the first Connect with a warning; the second dials. Exit during the call
// asks, and Yes hangs up and ends the dialer.
TEST_F(DialerCallsTest, LowBatteryWarnsOnceAndExitDuringACallHangsUp) {
    SetAnswers("YES\n");
    ASSERT_NO_FATAL_FAILURE(Provision({"--answer", "+CBC?=+CBC: 0,10"}));
    ASSERT_NO_FATAL_FAILURE(StartDialer());

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    EXPECT_TRUE(WaitText(kStatusText,
                         "Battery power is low.\n\nSignal Strength: 64%\nBattery Strength: 10%"));
    EXPECT_TRUE(WaitFor([&] { return IconOf(Ctl(kPrecall)) == "157"; })) << Ctl(kPrecall);
    EXPECT_EQ(Text(kConnect), "&Connect");
    EXPECT_EQ(Dials(), 0u);

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(Dials(), 1u);
    EXPECT_EQ(Connections().size(), 1u);

    EXPECT_EQ(Exit(), 0);
    EXPECT_NE(Boxes().find("caption=\"Call in Progress\" text=\"Cannot exit because a call is "
                           "still in progress which was initiated with this application.\\n"
                           "Would you like to disconnect the call and exit?\""),
              std::string::npos)
        << Boxes();
    EXPECT_TRUE(Connections().empty());
    EXPECT_FALSE(IsWindow(window_));
}

// A busy line: the failure's box and its alert.
TEST_F(DialerCallsTest, BusyLineShowsAndLogsTheFailure) {
    ASSERT_NO_FATAL_FAILURE(Provision({"--dial", "busy"}));
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitFor([&] {
        return Boxes().find("caption=\"Connection Failed!\"") != std::string::npos;
    })) << Boxes();
    const std::string busy = RasText(ERROR_LINE_BUSY);
    EXPECT_NE(Boxes().find("caption=\"Connection Failed!\" text=\"" + busy + "\""),
              std::string::npos)
        << Boxes();
    EXPECT_TRUE(WaitText(kConnect, "&Connect"));
    const auto alerts = Records("alerts.log");
    ASSERT_FALSE(alerts.empty());
    // Name, number, text, time.
    EXPECT_EQ(alerts.back()[0], "Work");
    EXPECT_EQ(alerts.back()[1], "5551234");
    EXPECT_EQ(alerts.back()[2], "Connection Failed!: " + busy);
    EXPECT_EQ(Exit(), 0);
}

// The plug-in that says it is not installed: the notice once, its box ticked keeps it away;
// the plug-in is started before the dial, polled once connected and stopped at the hang-up.
// A plug-in whose poll fails gets the optimisation box and alert.
TEST_F(DialerCallsTest, OptimizationNoticeAndThePlugInsCalls) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    RegisterTestOpt();
    reg::SetDword(kTestOpt, u"StartResult", 0xFFFFFF9E, HKEY_LOCAL_MACHINE);
    reg::SetDword(kOptimization, u"NoInstallWarn", 0, HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(StartDialer());

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    HWND notice = 0;
    ASSERT_TRUE(WaitFor([&] {
        notice = FindWindowA(nullptr, "Corvex Vantelle ");
        return notice != 0 && IsWindowVisible(notice);
    }));
    const char* const kTexts[] = {
        "The optimization software you requested is not installed.",
        ("To make the most out of your Internet connection, you must install one of the web "
         "optimization software packages. Note that the software adds optimization and caching "
         "technology to improve the speed of your Corvex Vantelle connection."),
        ("Reinstall the Corvex Dialer and select any of the web optimization software options. "
         "Please consult the User Guide for more information.")};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(TextOf(CtlOf(notice, kNoticeTexts[i])), kTexts[i]);
    ASSERT_NO_FATAL_FAILURE(Click(notice, kDontShow));
    ASSERT_TRUE(WaitFor([&] { return HasState(CtlOf(notice, kDontShow), "checked"); }))
        << CtlOf(notice, kDontShow);
    ASSERT_NO_FATAL_FAILURE(Click(notice, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(notice); }));
    EXPECT_TRUE(WaitText(kStatusText, "Connected\n"));
    auto warn = reg::Read(kOptimization, u"NoInstallWarn", HKEY_LOCAL_MACHINE);
    ASSERT_EQ(warn.bytes.size(), 4u);
    EXPECT_EQ(warn.bytes[0], 1);
    EXPECT_EQ(OptLog(), (std::vector<std::string>{"Start \"Work\" 4 5 1", "GetStartResult -> -98",
                                                  "QueryState -> 0"}));
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    EXPECT_TRUE(WaitText(kConnect, "&Connect", 5000));
    EXPECT_EQ(OptLog(),
              (std::vector<std::string>{"Start \"Work\" 4 5 1", "GetStartResult -> -98",
                                        "QueryState -> 0", "PrepareStop -> 0", "Stop -> 0"}));

    // No notice the next time; the poll's failure is shown and logged.
    reg::SetDword(kTestOpt, u"QueryState", 7, HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    EXPECT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(FindWindowA(nullptr, "Corvex Vantelle "), 0u);
    EXPECT_NE(Boxes().find("caption=\"Optimization\" text=\"Optimization determination and "
                           "initialization failed.\""),
              std::string::npos)
        << Boxes();
    const auto alerts = Records("alerts.log");
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()[0], "Work");
    EXPECT_EQ(alerts.back()[2],
              "Optimization: Optimization determination and initialization failed.");
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    EXPECT_TRUE(WaitText(kConnect, "&Connect", 5000));
    const auto log = OptLog();
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 5, log.end()),
              (std::vector<std::string>{"Start \"Work\" 4 5 1", "GetStartResult -> -98",
                                        "QueryState -> 7", "PrepareStop -> 0", "Stop -> 0"}));
    EXPECT_EQ(Exit(), 0);
    ExpectNoPassword();
}

// A call made and ended by another program is followed. (The dialer looks at the system's calls
// unless its own dial started within the last 25 seconds; a dialer just started has none.)
TEST_F(DialerTest, ACallMadeElsewhereIsFollowed) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    EXPECT_EQ(Text(kConnect), "&Connect");
    auto entry = RunProcess(
        {Hostctl(), "ras", "entry", "Work", "Test Modem", "5551234", "work", "s3cret-pw"});
    ASSERT_EQ(entry.exitCode, 0) << entry.err;
    auto dial = RunProcess({Hostctl(), "ras", "dial", "Work"});
    ASSERT_EQ(dial.exitCode, 0) << dial.err;
    EXPECT_TRUE(WaitText(kConnect, "&Disconnect"));
    // Not the idle prompt to run a pre-call check, whose button is greyed now.
    EXPECT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_FALSE(HasState(Ctl(kPrecall), "enabled")) << Ctl(kPrecall);
    EXPECT_TRUE(WaitFor([&] {
        const std::string time = Text(kStateLine2);
        return time.size() == 17 && time.starts_with("   Time: 00:00:0") && isdigit(time[16]);
    })) << Text(kStateLine2);
    auto hangup = RunProcess({Hostctl(), "ras", "hangup", "Work"});
    ASSERT_EQ(hangup.exitCode, 0) << hangup.err;
    EXPECT_TRUE(WaitText(kConnect, "&Connect"));
    EXPECT_TRUE(WaitText(kStateLine1, "Ready"));
    // The adopted call was never recorded.
    EXPECT_TRUE(Records("call.log").empty());
    EXPECT_EQ(Dials(), 1u);

    EXPECT_EQ(Exit(), 0);
    ExpectNoPassword();
}

// The dialer's own dial hung up by another program while the modem is still silent: the dial
// has failed (its box and alert), the window is ready to connect again, and no thread of the
// dialer waits for the dial any more.
TEST_F(DialerTest, ADialHungUpElsewhereFailsAndEndsItsFollower) {
    ASSERT_NO_FATAL_FAILURE(Provision({"--dial", "silent"}));
    reg::SetDword(u"Host\\Ras", u"DialTimeoutMs", 60000, HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    DWORD pid = 0;
    GetWindowThreadProcessId(window_, &pid);
    ASSERT_NE(pid, 0u);
    const auto followers = [pid] {
        size_t n = 0;
        std::error_code ec;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "ras follower") ++n;
        }
        return n;
    };
    Press(kConnect);
    ASSERT_TRUE(modem_->WaitForLine("ATDT5551234"));
    ASSERT_TRUE(WaitText(kConnect, "&Cancel"));
    EXPECT_EQ(followers(), 1u);

    auto hangup = RunProcess({Hostctl(), "ras", "hangup", "Work"});
    ASSERT_EQ(hangup.exitCode, 0) << hangup.err;
    EXPECT_TRUE(WaitText(kConnect, "&Connect", 5000));
    EXPECT_TRUE(WaitFor([&] { return followers() == 0; }, 5000)) << followers();
    const std::string failure = "Connection Failed!: " + RasText(ERROR_USER_DISCONNECTION);
    EXPECT_TRUE(WaitFor([&] { return Alerts().find(failure + "\n") != std::string::npos; }))
        << Alerts();
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(Exit(), 0);
}

// The tray menu's Exit while a dial is made is held back, as the main menu's greyed Exit is: the
// dialer goes on with its dial, which Cancel then ends, and Exit works again.
TEST_F(DialerTest, TrayExitWaitsWhileADialIsMade) {
    ASSERT_NO_FATAL_FAILURE(Provision({"--dial", "silent"}));
    reg::SetDword(u"Host\\Ras", u"DialTimeoutMs", 60000, HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    Press(kConnect);
    ASSERT_TRUE(WaitText(kConnect, "&Cancel"));
    constexpr WPARAM kTrayExit = 32775;
    PostMessageA(window_, WM_COMMAND, kTrayExit, 0);
    // Handled after the Exit posted before it.
    Press(kConnect);
    EXPECT_TRUE(WaitText(kConnect, "&Connect", 6000));
    EXPECT_FALSE(dialer_->Ended());
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_TRUE(Connections().empty());
    EXPECT_EQ(Exit(), 0);
}

// The README's call, run as it stands (from the source folder, the build's programs on the
// PATH), then worked with the display's pointer and keys: Enter in the connection list during a
// call ends nothing; after Connection Settings the next call shows its speed, time and bytes,
// and each call's record holds the 50,000 bytes it moved each way.
class DialerReadmeDisplayTest : public DialerTest {
protected:
    // The first indented block after the README's line holding `lead`, its indent taken off.
    static std::string ReadmeBlock(const std::string& lead) {
        std::ifstream in(std::filesystem::path(HOST_TEST_SOURCE_DIR) / ".." / "README.md");
        std::string block, line;
        bool found = false;
        while (std::getline(in, line)) {
            const bool indented = line.starts_with("    ");
            if (!found) {
                found = line.find(lead) != std::string::npos;
            } else if (indented) {
                block += line.substr(4) + "\n";
            } else if (!block.empty()) {
                break;
            }
        }
        return block;
    }
    // Waits for the connection's statistics: its speed, a time past the first second, and the
    // bytes each way.
    void ExpectStatistics(const std::string& bytes) {
        EXPECT_TRUE(WaitText(kStateLine1, "Speed: 14.4kbps"));
        EXPECT_TRUE(WaitFor([&] {
            const std::string time = Text(kStateLine2);
            return time.starts_with("   Time: 00:0") && time != "   Time: 00:00:00";
        })) << Text(kStateLine2);
        EXPECT_TRUE(WaitText(kBytesIn, bytes));
        EXPECT_TRUE(WaitText(kBytesOut, bytes));
    }
    // Clicks the status window's Settings and the dialog's Close.
    void SettingsAndClose() {
        ASSERT_NO_FATAL_FAILURE(Click(kSettingsButton));
        HWND settings = 0;
        ASSERT_TRUE(WaitFor([&] {
            settings = FindWindowA(nullptr, "Connection Settings");
            return settings != 0 && IsWindowVisible(settings);
        })) << "Connection Settings did not open";
        ASSERT_NO_FATAL_FAILURE(Click(settings, IDCANCEL));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }));
    }

    static constexpr int kSettingsButton = 1115;
    static constexpr int kConnections = 1102;
};

TEST_F(DialerReadmeDisplayTest, TheReadmesCallAsWrittenFromTheDisplay) {
    const std::string block = ReadmeBlock("A call, with a modem from `tests/peers/modemsim`");
    ASSERT_NE(block.find("hostctl run 'C:\\Program Files\\Corvex Dialer\\Corvex Dialer.exe'"),
              std::string::npos)
        << block;
    const std::filesystem::path script = Device() / "readme-call.sh";
    std::ofstream(script) << "set -e\ncd '" HOST_TEST_SOURCE_DIR "/..'\nexport PATH='"
                          << testing_support::BinDir().string() << "':\"$PATH\"\n"
                          << block;
    dialer_ = std::make_unique<testing_support::ChildProcess>(
        std::vector<std::string>{"bash", script.string()});
    ASSERT_TRUE(WaitFor([&] { return (window_ = FindWindowA(nullptr, kDialerTitle)) != 0; }))
        << Whole(script);
    SendMessageA(window_, WM_NULL, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(window_); }));
    ASSERT_TRUE(WaitText(kConnections, "Work"));

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    ASSERT_NO_FATAL_FAILURE(Echo(50000));
    ExpectStatistics("48.8kB");

    // Enter in the connection list: the dialer goes on, connected; Settings still opens.
    ASSERT_NO_FATAL_FAILURE(Click(kConnections));
    RunProcess({"xdotool", "key", "Return"});
    ASSERT_NO_FATAL_FAILURE(SettingsAndClose());
    EXPECT_FALSE(dialer_->Ended());
    EXPECT_EQ(Text(kConnect), "&Disconnect");
    EXPECT_EQ(Connections().size(), 1u);

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kConnect, "&Connect", 5000));
    ASSERT_NO_FATAL_FAILURE(SettingsAndClose());
    EXPECT_EQ(Text(kConnections), "Work");

    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    ASSERT_NO_FATAL_FAILURE(Echo(50000));
    ExpectStatistics("48.8kB");
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kConnect, "&Connect", 5000));

    const auto calls = Records("call.log");
    ASSERT_EQ(calls.size(), 2u);
    for (const auto& call : calls) {
        // Name, number, sent, received.
        EXPECT_EQ(call[0], "Work");
        EXPECT_EQ(call[2], "50000");
        EXPECT_EQ(call[3], "50000");
    }
    EXPECT_EQ(Exit(), 0);
}

// Started while a call made elsewhere is up: the window has its icon, and, having taken the call
// up, it says it is connected beside the greyed pre-call button instead of inviting a pre-call
// check.
TEST_F(DialerTest, OpenedOnACallMadeElsewhere) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    auto entry = RunProcess(
        {Hostctl(), "ras", "entry", "Work", "Test Modem", "5551234", "work", "s3cret-pw"});
    ASSERT_EQ(entry.exitCode, 0) << entry.err;
    auto dial = RunProcess({Hostctl(), "ras", "dial", "Work"});
    ASSERT_EQ(dial.exitCode, 0) << dial.err;
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    EXPECT_NE(SendMessageA(window_, WM_GETICON, ICON_BIG, 0), 0);

    EXPECT_TRUE(WaitText(kConnect, "&Disconnect"));
    EXPECT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_FALSE(HasState(Ctl(kPrecall), "enabled")) << Ctl(kPrecall);
    EXPECT_EQ(Exit(), 0);
}

// ---- Bad input: posted from outside, withheld, killed.

using DialerBadInputTest = DialerTest;

// "RasDialEvent" from another process, any state and error: a text or the failure's box and
// alert, never a crash; a connection claimed without one is undone at the next sync.
TEST_F(DialerBadInputTest, RasDialEventsFromAnotherProcess) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    const UINT message = RegisterWindowMessageA("RasDialEvent");
    ASSERT_NE(message, 0u);
    // The states that end a dial (connected, disconnected, an error) leave the window as the
    // call left it: idle, with the prompt.
    const std::string prompt =
        "Click button at left to run a pre-call check for the connection selected below.\n";
    struct Row {
        WPARAM state;
        LPARAM error;
        std::string status;  // 1049 afterwards; empty: not looked at
        DWORD failure;       // the box's error, 0 for none
    };
    const Row rows[] = {
        {0x1234, 0, "Unknown message from connection (RAS).\n", 0},
        {3, 0, "Dialing...You will not hear any dialing sounds from the device. This is normal.\n",
         0},
        {0x2001, 0, prompt, 0},
        {0x7FFFFFFF, 0, "Unknown message from connection (RAS).\n", 0},
        {5, 0, "Authenticating...\n", 0},
        {0, ERROR_LINE_BUSY, prompt, ERROR_LINE_BUSY},
        {14, 0, "Authenticated\n", 0},
        {static_cast<WPARAM>(-1), static_cast<LPARAM>(0xFFFFFFFF), prompt, 0xFFFFFFFF},
        // Shown until the next sync finds no such call.
        {0x2000, 0, "", 0},
    };
    size_t boxes = 0;
    auto failures = [&] {
        const std::string log = Boxes();
        size_t n = 0;
        for (size_t at = 0;
             (at = log.find("caption=\"Connection Failed!\"", at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.state) + " " + std::to_string(row.error));
        ASSERT_TRUE(PostMessageA(window_, message, row.state, row.error));
        if (row.failure != 0) {
            ++boxes;
            ASSERT_TRUE(WaitFor([&] { return failures() == boxes; })) << Boxes();
            const auto alerts = Records("alerts.log");
            ASSERT_FALSE(alerts.empty());
            EXPECT_EQ(alerts.back()[0], "Work");
            EXPECT_TRUE(alerts.back()[2].starts_with("Connection Failed!: ")) << alerts.back()[2];
            if (row.failure == ERROR_LINE_BUSY) {
                EXPECT_EQ(alerts.back()[2], "Connection Failed!: " + RasText(row.failure));
            }
        }
        if (!row.status.empty()) {
            EXPECT_TRUE(WaitText(kStatusText, row.status));
        }
        EXPECT_EQ(failures(), boxes);
    }
    // "Connected" without a connection: the next sync finds none.
    EXPECT_TRUE(WaitText(kConnect, "&Connect"));
    EXPECT_TRUE(WaitText(kStatusText, prompt));
    EXPECT_TRUE(WaitText(kStateLine1, "Ready"));
    EXPECT_EQ(Dials(), 0u);
    EXPECT_EQ(Exit(), 0);
}

// A password that cannot be unsealed is no password: the peer refuses the login, RAS says so,
// and the failure is shown and logged.
TEST_F(DialerBadInputTest, AnUnreadablePasswordFailsTheLogin) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    const BYTE sealed[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    reg::Set(kEntry, u"Password", REG_BINARY, sealed, sizeof sealed, HKEY_LOCAL_MACHINE);
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    Press(kConnect);
    const std::string refused = RasText(ERROR_AUTHENTICATION_FAILURE);
    ASSERT_TRUE(WaitFor([&] {
        return Boxes().find("caption=\"Connection Failed!\" text=\"" + refused + "\"") !=
               std::string::npos;
    })) << Boxes();
    EXPECT_TRUE(modem_->WaitForLine("# login user=work refused"));
    EXPECT_TRUE(WaitText(kConnect, "&Connect"));
    const auto alerts = Records("alerts.log");
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back()[2], "Connection Failed!: " + refused);
    EXPECT_EQ(Exit(), 0);
    ExpectNoPassword();
}

// The modem gone between two pre-call checks: the second fails with the failure's picture.
TEST_F(DialerBadInputTest, TheModemGoneBeforeThePreCallCheck) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    Press(kPrecall);
    ASSERT_TRUE(WaitText(kStatusText, kPrecallOk));
    modem_->Kill();
    Press(kPrecall);
    EXPECT_TRUE(WaitFor([&] { return IconOf(Ctl(kPrecall)) == "155"; })) << Ctl(kPrecall);
    EXPECT_NE(Text(kStatusText), kPrecallOk);
    EXPECT_TRUE(IsWindow(window_));
    EXPECT_EQ(Exit(), 0);
}

// The dial-up daemon killed during a call: once the dialer looks at the system again the call
// is gone, the window idle and the call's record ended with its bytes.
TEST_F(DialerBadInputTest, TheDaemonKilledDuringACall) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    ASSERT_NO_FATAL_FAILURE(ConnectByCommand());
    ASSERT_NO_FATAL_FAILURE(Echo(1000)) << Alerts() << Boxes() << Whole(Device() / "modem.log");
    ASSERT_TRUE(WaitText(kBytesIn, "1000"));
    PassPendingSyncs();
    KillDaemon(SIGKILL);
    EXPECT_TRUE(WaitText(kConnect, "&Connect"));
    EXPECT_TRUE(WaitText(kStateLine1, "Ready"));
    const auto calls = Records("call.log");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0][2], "1000");
    EXPECT_EQ(calls[0][3], "1000");
    EXPECT_EQ(Exit(), 0);
}

// An optimisation library that is none, lacks GetInterface or makes no object: the entry has
// no plug-in and the dial goes on. The poll once connected has no plug-in to ask, and its "no
// answer" counts as the optimisation's failure: its box and alert follow every such call.
TEST_F(DialerBadInputTest, OptimizationLibrariesThatGiveNoPlugIn) {
    ASSERT_NO_FATAL_FAILURE(Provision());
    std::ofstream(Installed("NotALibrary.dll")) << "not a library";
    for (const char* module : {"OptNoGet.so", "OptNull.so"})
        std::filesystem::copy_file(testing_support::LibDir() / module, Installed(module));
    reg::SetString(kEntry, u"Optimization", u"TestOpt", HKEY_LOCAL_MACHINE);
    int links = 1;
    for (const char16_t* dll : {u"NotALibrary.dll", u"OptNoGet.dll", u"OptNull.dll"}) {
        SCOPED_TRACE(host::WideToUtf8(dll));
        reg::SetString(kTestOpt, u"DLL",
                       u"C:\\Program Files\\Corvex Dialer\\" + std::u16string(dll),
                       HKEY_LOCAL_MACHINE);
        ASSERT_NO_FATAL_FAILURE(StartDialer());
        ASSERT_NO_FATAL_FAILURE(ConnectByCommand());
        // Exit during the call hangs up (the box's default answer is Yes).
        EXPECT_EQ(Exit(), 0);
        ASSERT_TRUE(modem_->WaitForLinks(++links));
    }
    EXPECT_EQ(Dials(), 3u);
    const auto alerts = Records("alerts.log");
    EXPECT_EQ(alerts.size(), 3u);
    for (const auto& alert : alerts)
        EXPECT_EQ(alert[2], "Optimization: Optimization determination and initialization failed.");
}

}  // namespace
