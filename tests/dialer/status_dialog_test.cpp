// The dialer's status window in this process: the texts it builds (byte counts, status text,
// state lines, the pre-call check's battery and signal lines), and the window itself on the
// virtual clock, driven by the messages the system sends it (RAS progress, timers, Escape, the
// tray callback) and read back from its controls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "dialer/app/DialerApp.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "host/clock.h"
#include "host/shell.h"
#include "host/text.h"
#include "scripted_engine.h"
#include "support/device_fixture.h"
#include "support/registry.h"
#include "support/wait.h"

namespace {

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";

void StoreSetting(HKEY hive, const char* name, DWORD value) {
    testing_support::registry::SetDword(host::Utf8ToWide(kRoot), host::Utf8ToWide(name).c_str(),
                                        value, hive);
}

// The window with what the test needs to put it in a state: a dial under way as a successful
// Connect press leaves it.
class TestStatusDialog : public CStatusDialog {
public:
    using CStatusDialog::OnConnect;
    void SetEntry(LPCTSTR name, LPCTSTR phone) {
        lstrcpyn(m_entry.szName, name, 256);
        lstrcpyn(m_entry.szPhoneNumber, phone, 64);
    }
    void StartedDialling() {
        m_nBusy |= kBusyConnect;
        ASSERT_EQ(SetTimer(kDialWatchdog, 6000), UINT_PTR{kDialWatchdog});
        m_bDialling = 1;
        UpdateControls(1);
    }
    void SetActive(DWORD active) { m_entry.bActive = active; }
};

// The application as start-up leaves it, with the scripted engine under its connection manager
// and an alert log of 10 records.
class StatusDialogTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        StoreSetting(HKEY_LOCAL_MACHINE, "AlertLog", 10);
        ASSERT_TRUE(app_.LoadResourceLibrary());
        ASSERT_TRUE(app_.OpenSettings());
        app_.OpenLogs();
        ASSERT_EQ(app_.GetConnectionManager().Load(app_.GetResourceHandle(), &engine_,
                                                   &app_.GetCallLogWriter()),
                  1);
    }
    void TearDown() override {
        if (dialog_.m_hWnd != 0) dialog_.DestroyWindow();
        host::UseRealClock();
        ModulePathTest::TearDown();
    }

    // The window made from its template on the virtual clock, hidden as the template leaves it.
    bool Open() {
        if (!testing_support::HaveDisplay()) return false;
        SetAnswers("OK\nOK\nOK\nOK\n");
        host::UseVirtualClock(1000);
        return dialog_.Create(IDD_STATUS) != FALSE;
    }
    std::string Text(int id) const {
        char text[512] = {};
        GetDlgItemTextA(dialog_, id, text, sizeof text);
        return text;
    }
    bool Enabled(int id) const { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }
    std::string Describe(int id) const {
        std::string text;
        host::DescribeControl(dialog_, id, text);
        return text;
    }
    // Moves the clock on and lets the window take the timers that came due. (PumpUntil's
    // waits would be on the virtual clock, which stands still.)
    bool Advance(DWORD ms, const std::function<bool()>& until) {
        host::AdvanceClock(ms);
        return testing_support::WaitFor(
            [&] {
                testing_support::DispatchPending();
                return until();
            },
            10000, 5);
    }
    std::vector<AlertRecord> Alerts() {
        std::vector<AlertRecord> alerts;
        CLogStore& store = app_.GetAlertLogStore();
        if (store.BeginRead() != 0) return alerts;
        AlertRecord record{};
        while (store.ReadNext(&record) == 0) alerts.push_back(record);
        return alerts;
    }
    static std::string Status(const char* text) { return std::string(text) + "\n"; }

    CDialerApp app_;
    ScriptedEngine engine_;
    TestStatusDialog dialog_;
};

TEST_F(StatusDialogTest, ByteCounts) {
    const struct {
        DWORD n;
        const char* text;
    } kCases[] = {
        {0, "0"},
        {1023, "1023"},
        {1024, "1.0kB"},
        {1536, "1.5kB"},
        {1048575, "1024.0kB"},
        {1048576, "1.0MB"},
        // In single precision the count just below a gigabyte already is one.
        {1073741823, "1.00GB"},
        {1073741824, "1.00GB"},
        {2147483648u, "2.00GB"},
        {4294967295u, "4.00GB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(std::string(CStatusDialog::FormatByteCount(c.n)), c.text);
    }
}

TEST_F(StatusDialogTest, StatusTextAndStateLines) {
    EXPECT_EQ(std::string(CStatusDialog::ComposeStatusText(0, nullptr, nullptr)),
              "Pre-call Check Successful\n");
    EXPECT_EQ(std::string(CStatusDialog::ComposeStatusText(IDS_DEVICE_SIGNAL_LOW, "", nullptr)),
              "Signal to wireless device is low.\n");
    EXPECT_EQ(std::string(CStatusDialog::ComposeStatusText(0, "Signal Strength: 50%",
                                                           "Battery Strength: 80%")),
              "Pre-call Check Successful\n\nSignal Strength: 50%\nBattery Strength: 80%");
    EXPECT_EQ(std::string(CStatusDialog::ComposeStatusText(0, "", "Battery Strength: ")),
              "Pre-call Check Successful\n\nBattery Strength: ");

    const struct {
        int kind;
        const char* first;
        const char* second;
    } kLines[] = {
        {1, "Connecting...", ""},
        {2, "Speed: 14.4kbps", "   Time: 01:02:03"},
        {3, "Unavailable - device in use.", ""},
        {4, "Ready", ""},
        {0, "Ready", ""},
        {7, "Ready", ""},
    };
    for (const auto& l : kLines) {
        SCOPED_TRACE(l.kind);
        CString first, second = "left over";
        CStatusDialog::ComposeStateLines(l.kind, "14.4kbps", "01:02:03", first, second);
        EXPECT_EQ(std::string(first), l.first);
        EXPECT_EQ(std::string(second), l.second);
    }
}

TEST_F(StatusDialogTest, BatteryAndSignalLines) {
    const struct {
        int status;
        int level;
        const char* line;
    } kBattery[] = {
        {309, 80, "Battery Strength: 80%"},
        {310, 0, "Battery Strength: 0%"},
        {309, 100, "Battery Strength: 100%"},
        {309, 101, "Battery Strength: "},
        {310, -1, "Battery Strength: "},
        {311, 50, "Battery Strength: On External Power"},
        {312, 0, "Battery Strength: Status Not Available"},
        {313, 0, "Battery Strength: Power Fault!"},
        {306, 80, "Battery Strength: Not Available"},
    };
    for (const auto& b : kBattery) {
        SCOPED_TRACE(b.status);
        EXPECT_EQ(std::string(CStatusDialog::BatteryLine(b.status, b.level)), b.line);
    }
    const struct {
        int answer;
        int value;
        const char* line;
    } kSignal[] = {
        {0, 31, "Signal Strength: 100%"},
        {0, 0, "Signal Strength: 0%"},
        {320, 15, "Signal Strength: 48%"},
        {0, 99, "Signal Strength: Unknown (99)"},
        {320, -1, "Signal Strength: Unknown (-1)"},
        {0, 32, "Signal Strength: Unknown (32)"},
        {306, 20, "Signal Strength: Not Available"},
    };
    for (const auto& s : kSignal) {
        SCOPED_TRACE(s.value);
        EXPECT_EQ(std::string(CStatusDialog::SignalLine(s.answer, s.value)), s.line);
    }
}

// Without entries the list holds only the placeholder, nothing can be dialled, and the window
// keeps its tray icon, its menu and a system menu without Close.
TEST_F(StatusDialogTest, OpensWithoutEntries) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    const std::string list = Describe(IDC_CONNECTIONS);
    EXPECT_NE(list.find("item 0: No Corvex Vantelle Connections (selected)\n"), std::string::npos)
        << list;
    EXPECT_EQ(list.find("item 1:"), std::string::npos) << list;
    EXPECT_EQ(Text(IDC_STATUS_TEXT),
              Status("Information is missing for this connection.  Please select 'Settings' and "
                     "correct before continuing or choose another connection."));
    EXPECT_EQ(Text(IDC_CONNECT), "&Connect");
    EXPECT_FALSE(Enabled(IDC_CONNECT));
    EXPECT_FALSE(Enabled(IDC_PRECALL));
    EXPECT_NE(Describe(IDC_PRECALL).find("icon: 128\n"), std::string::npos);
    EXPECT_EQ(Text(IDC_STATE_LINE1), "Ready");
    EXPECT_EQ(Text(IDC_STATE_LINE2), "");
    EXPECT_EQ(Text(IDC_BYTES_IN), "0");
    for (int id : {IDC_BYTES_IN_LABEL, IDC_BYTES_OUT_LABEL, IDC_BYTES_IN, IDC_BYTES_OUT,
                   IDC_RECEIVE_BAR, IDC_SEND_BAR})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(dialog_.GetCurrentEntry().szName[0], 0);
    EXPECT_EQ(dialog_.GetRasMessage(), RegisterWindowMessageA("RasDialEvent"));

    HMENU system = GetSystemMenu(dialog_, FALSE);
    for (UINT command : {SC_RESTORE, SC_CLOSE, SC_SIZE, SC_MAXIMIZE})
        EXPECT_TRUE(GetMenuState(system, command, MF_BYCOMMAND) & MF_GRAYED) << command;
    EXPECT_FALSE(GetMenuState(system, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED);
    HMENU menu = GetMenu(dialog_);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(GetMenuState(menu, ID_EXIT, MF_BYCOMMAND) & MF_GRAYED, 0u);

    std::vector<host::TrayIconRecord> icons = host::DeviceTrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].owner, dialog_.m_hWnd);
    EXPECT_EQ(icons[0].id, 1026u);
    EXPECT_EQ(icons[0].callback, 1025u);
    EXPECT_EQ(icons[0].icon, "152");
    EXPECT_EQ(icons[0].tip, "Corvex Dialer");
}

// The close box and minimising hide the window; the tray icon's left click shows and hides
// it; closing the window keeps its place and takes the tray icon away.
TEST_F(StatusDialogTest, HidingShowingAndClosing) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    const HWND window = dialog_.m_hWnd;
    dialog_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(window));
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(IsWindowVisible(window));

    SendMessageA(window, 1025, 1026, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_FALSE(IsIconic(window));
    // Another icon's callback, or a press that is not the release, does nothing.
    SendMessageA(window, 1025, 1027, WM_LBUTTONUP);
    SendMessageA(window, 1025, 1026, WM_LBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(window));
    SendMessageA(window, 1025, 1026, WM_LBUTTONUP);
    EXPECT_TRUE(IsWindowVisible(window));

    RECT r{};
    GetWindowRect(window, &r);
    dialog_.DestroyWindow();
    EXPECT_EQ(app_.GetSetting(SETTING_POS_X).GetDword(), static_cast<DWORD>(r.left));
    EXPECT_EQ(app_.GetSetting(SETTING_POS_Y).GetDword(), static_cast<DWORD>(r.top));
    EXPECT_TRUE(host::DeviceTrayIcons().empty());
}

// Minimize 1 hides the window 50 ms after it opened; a stored position inside the work area
// is where it opens.
TEST_F(StatusDialogTest, OpensHiddenAtItsPlaceWhenSoSet) {
    StoreSetting(HKEY_CURRENT_USER, "Minimize", 1);
    StoreSetting(HKEY_CURRENT_USER, "PosX", 30);
    StoreSetting(HKEY_CURRENT_USER, "PosY", 40);
    ASSERT_TRUE(app_.OpenSettings());
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    RECT r{};
    GetWindowRect(dialog_, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 40);
    dialog_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(IsWindowVisible(dialog_));
    EXPECT_TRUE(Advance(50, [&] { return !IsWindowVisible(dialog_); }));
}

// RAS progress turns into status texts; only connected, disconnected and errors end the dial.
// The registered number and 0xCCCD both count.
TEST_F(StatusDialogTest, RasProgressMessages) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    dialog_.SetEntry("Work", "#777");
    dialog_.StartedDialling();
    const char* dialing =
        "Dialing...You will not hear any dialing sounds from the device. This is normal.";
    const struct {
        UINT state;
        const char* text;
    } kProgress[] = {
        {0, dialing},
        {4, dialing},
        {16, dialing},
        {5, "Authenticating..."},
        {7, "Authenticating..."},
        {9, "Authenticating..."},
        {13, "Authenticating..."},
        {18, "Authenticating..."},
        {8, "Processing Callback..."},
        {15, "Processing Callback..."},
        {17, "Processing Callback..."},
        {14, "Authenticated"},
        {19, "Unknown message from connection (RAS)."},
        {0x1000, "Unknown message from connection (RAS)."},
    };
    bool registered = true;
    for (const auto& p : kProgress) {
        SCOPED_TRACE(p.state);
        SendMessageA(dialog_, registered ? dialog_.GetRasMessage() : 0xCCCD, p.state, 0);
        registered = !registered;
        EXPECT_EQ(Text(IDC_STATUS_TEXT), Status(p.text));
        EXPECT_EQ(dialog_.IsDialling(), 1u);
        EXPECT_EQ(Text(IDC_CONNECT), "&Cancel");
    }
    // The progress stopped the watchdog: no "Dial Failed" however long the wait.
    EXPECT_FALSE(KillTimer(dialog_, CStatusDialog::kDialWatchdog));

    SendMessageA(dialog_, dialog_.GetRasMessage(), 0x2000, 0);
    EXPECT_EQ(dialog_.IsDialling(), 0u);
    EXPECT_EQ(dialog_.GetBusyBits(), 0u);
    EXPECT_EQ(dialog_.GetCurrentEntry().bActive, 1u);
    EXPECT_EQ(Text(IDC_CONNECT), "&Disconnect");
    EXPECT_TRUE(Enabled(IDC_CONNECTIONS));

    SendMessageA(dialog_, 0xCCCD, 0x2001, 0);
    EXPECT_EQ(dialog_.GetCurrentEntry().bActive, 0u);
    EXPECT_EQ(Text(IDC_CONNECT), "&Connect");

    // An error hangs up and says so in a box and in the alert log.
    dialog_.StartedDialling();
    SendMessageA(dialog_, dialog_.GetRasMessage(), 5, 678);
    EXPECT_EQ(dialog_.IsDialling(), 0u);
    EXPECT_EQ(dialog_.GetBusyBits(), 0u);
    EXPECT_NE(UiLog().find("caption=\"Connection Failed!\""), std::string::npos) << UiLog();
    const std::vector<AlertRecord> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(std::string(alerts[0].alertText).rfind("Connection Failed!: ", 0), 0u);
    EXPECT_STREQ(alerts[0].connectionName, "Work");
    EXPECT_STREQ(alerts[0].numberDialed, "#777");
}

TEST_F(StatusDialogTest, TheRasMessageIsCCCDWhenItCannotBeRegistered) {
    testing_support::registry::SetString(u"Host\\Failures", u"RegisterWindowMessage",
                                         u"RasDialEvent", HKEY_LOCAL_MACHINE);
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    EXPECT_EQ(dialog_.GetRasMessage(), 0xCCCDu);
    dialog_.SetEntry("Work", "#777");
    dialog_.StartedDialling();
    SendMessageA(dialog_, 0xCCCD, 14, 0);
    EXPECT_EQ(Text(IDC_STATUS_TEXT), Status("Authenticated"));
}

// No RAS message within 6000 ms of the dial start: the dial is given up as a cancel would, the
// window is idle again and the failure is in the alert log.
TEST_F(StatusDialogTest, TheDialWatchdogEndsTheDial) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    dialog_.SetEntry("Work", "#777");
    dialog_.StartedDialling();
    ASSERT_EQ(Text(IDC_CONNECT), "&Cancel");
    ASSERT_FALSE(Enabled(IDC_CONNECTIONS));
    ASSERT_TRUE(GetMenuState(GetMenu(dialog_), ID_EXIT, MF_BYCOMMAND) & MF_GRAYED);

    ASSERT_TRUE(Advance(5999, [&] { return true; }));
    EXPECT_EQ(dialog_.IsDialling(), 1u);
    EXPECT_TRUE(Advance(1, [&] { return dialog_.IsDialling() == 0; }));
    EXPECT_EQ(Text(IDC_STATUS_TEXT), Status("Dial Failed! Please try again."));
    EXPECT_EQ(Text(IDC_CONNECT), "&Connect");
    EXPECT_TRUE(Enabled(IDC_CONNECTIONS));
    EXPECT_EQ(GetMenuState(GetMenu(dialog_), ID_EXIT, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(dialog_.GetBusyBits(), 0u);
    const std::vector<AlertRecord> alerts = Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_STREQ(alerts[0].alertText, "Dial Failed! Please try again.");
    EXPECT_STREQ(alerts[0].connectionName, "Work");
    EXPECT_STREQ(alerts[0].numberDialed, "#777");
    // The hang-up poll runs; the watchdog does not come again.
    EXPECT_TRUE(KillTimer(dialog_, CStatusDialog::kHangUpPoll));
    EXPECT_FALSE(KillTimer(dialog_, CStatusDialog::kDialWatchdog));
}

// Escape while idle says it cancels and hangs up; without a session going away the window is
// back in its state after 4000 ms.
TEST_F(StatusDialogTest, EscapeWhileIdleWaitsOutTheHangUp) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(IsWindow(dialog_));
    EXPECT_EQ(Text(IDC_STATUS_TEXT), Status("Cancelling call."));
    EXPECT_NE(Describe(IDC_PRECALL).find("icon: 157\n"), std::string::npos);
    ASSERT_TRUE(Advance(3750, [&] { return true; }));
    EXPECT_EQ(Text(IDC_STATUS_TEXT), Status("Cancelling call."));
    EXPECT_TRUE(Advance(500, [&] { return Text(IDC_STATUS_TEXT) != Status("Cancelling call."); }));
    EXPECT_NE(Text(IDC_STATUS_TEXT).find("Information is missing"), std::string::npos);
    EXPECT_NE(Describe(IDC_PRECALL).find("icon: 128\n"), std::string::npos);
    EXPECT_FALSE(KillTimer(dialog_, CStatusDialog::kHangUpPoll));
}

// Each of the pre-call button's pictures is one icon, whatever number of times the picture comes
// back: a refresh of the controls, a cancel or a check loads nothing again.
TEST_F(StatusDialogTest, EachPrecallPictureIsLoadedOnce) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    dialog_.SetEntry("Work", "#777");
    const struct {
        int control;
        WORD code;
        const char* icon;
    } kSteps[] = {
        {IDCANCEL, BN_CLICKED, "157"},            // cancelled: the warning
        {IDC_CONNECTIONS, CBN_SELCHANGE, "128"},  // the controls refreshed: idle
        {IDC_PRECALL, BN_CLICKED, "155"},         // the check failed
    };
    HWND button = GetDlgItem(dialog_, IDC_PRECALL);
    std::map<std::string, LRESULT> icons;
    for (int round = 0; round < 10; ++round) {
        for (const auto& step : kSteps) {
            SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(step.control, step.code),
                         static_cast<LPARAM>(GetDlgItem(dialog_, step.control)));
            const std::string shown = Describe(IDC_PRECALL);
            EXPECT_NE(shown.find(std::string("icon: ") + step.icon + "\n"), std::string::npos)
                << shown;
            const LRESULT icon = SendMessageA(button, BM_GETIMAGE, IMAGE_ICON, 0);
            ASSERT_NE(icon, 0);
            EXPECT_EQ(icons.emplace(step.icon, icon).first->second, icon)
                << "icon " << step.icon << " in round " << round;
        }
    }
}

// A failed pre-call check stops Connect and leaves nothing busy.
TEST_F(StatusDialogTest, AFailedPreCallCheckStopsConnect) {
    if (!Open()) GTEST_SKIP() << testing_support::kNoDisplay;
    dialog_.SetEntry("Work", "#777");
    dialog_.OnConnect();
    EXPECT_EQ(dialog_.GetBusyBits(), 0u);
    EXPECT_EQ(dialog_.IsDialling(), 0u);
    EXPECT_FALSE(KillTimer(dialog_, CStatusDialog::kDialWatchdog));
    EXPECT_NE(Describe(IDC_PRECALL).find("icon: 155\n"), std::string::npos);
    EXPECT_EQ(engine_.Count("Dial Work"), 0);
}

}  // namespace
