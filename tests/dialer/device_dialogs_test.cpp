// The device dialogs on a simulated modem: the information text, the diagnostics' pictures,
// results, recommendations and alerts, and the lock code through the test device plug-in, whose
// lock is the modem's own (modemsim --lock, asked on its control socket).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialer/app/ConnectionManager.h"
#include "dialer/app/DialerApp.h"
#include "dialer/app/StatusDialog.h"
#include "dialer/app/dialogs/DeviceInfoDialog.h"
#include "dialer/app/dialogs/DiagnosticsDialog.h"
#include "dialer/app/dialogs/HardwareLockDialog.h"
#include "dialer/core/LogWriters.h"
#include "dialer/core/Resources.h"
#include "dialer/device/ModemDevice.h"
#include "host/clock.h"
#include "host/text.h"
#include "modal_driver.h"
#include "modem_sim.h"
#include "scripted_engine.h"
#include "support/linux_sockets.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace {

using dialer_tests::WithDialog;

namespace reg = testing_support::registry;

constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";
constexpr char kDevice[] = "Test Modem";
constexpr char16_t kModemLockTitle[] = u"Wireless Modem Lock";
constexpr char16_t kHardwareLockTitle[] = u"Hardware Lock";

void SetDword(const std::string& path, const char16_t* name, DWORD value) {
    reg::SetDword(host::Utf8ToWide(path), name, value, HKEY_LOCAL_MACHINE);
}

std::string TextOf(HWND window) {
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Shown by the dialog (which itself may be hidden).
bool Visible(HWND dialog, int id) {
    return (GetWindowLongW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0;
}

// The application as start-up leaves it (alert log of 10 records), the scripted engine
// reporting the one modem, registered on COM3 and, when asked, with the test device plug-in.
class DeviceDialogsTest : public testing_support::ModulePathTest {
protected:
    void SetUp() override {
        ModulePathTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetProfile("Device", "PlatformId", "2");
        SetProfile("Device", "OSMajor", "5");
        SetDword(kRoot, u"AlertLog", 10);
        const std::u16string modemKey = u"System\\CurrentControlSet\\Enum\\Root\\Modem\\0000";
        reg::SetString(modemKey, u"FriendlyName", host::Utf8ToWide(kDevice), HKEY_LOCAL_MACHINE);
        reg::SetString(modemKey, u"PORTNAME", u"COM3", HKEY_LOCAL_MACHINE);
        // Answers are read after a real wait, longer than the default, so that a loaded machine
        // does not cut them.
        SetDword(DeviceKey(), u"iDelay", 50);
        SetDword(DeviceKey(), u"rTiming", 300);
        engine_.devices = {_T("Test Modem")};
        ASSERT_TRUE(app_.LoadResourceLibrary());
        ASSERT_TRUE(app_.OpenSettings());
        app_.OpenLogs();
    }
    void TearDown() override {
        if (info_.m_hWnd != 0) info_.DestroyWindow();
        if (diagnostics_.m_hWnd != 0) diagnostics_.DestroyWindow();
        ModulePathTest::TearDown();
    }
    static std::string DeviceKey() { return std::string(kRoot) + "\\Devices\\" + kDevice; }

    // The modem with these switches on COM3, and the manager loaded.
    void StartModem(const std::vector<std::string>& switches) {
        sim_ = std::make_unique<testing_support::ModemSim>(Device(), switches);
        ASSERT_TRUE(sim_->Ready());
        sim_->MapTo("COM3");
        ASSERT_EQ(Manager().Load(app_.GetResourceHandle(), &engine_, &app_.GetCallLogWriter()), 1);
    }
    // The locked modem (code 1234) and the test device as its plug-in.
    void StartLockedModem() {
        std::filesystem::create_directories(Fs("Windows"));
        std::filesystem::copy_file(testing_support::LibDir() / "TestDevice.so",
                                   Fs("Windows/TestDevice.dll"));
        reg::SetString(host::Utf8ToWide(DeviceKey()), u"DLL", u"\\Windows\\TestDevice.dll",
                       HKEY_LOCAL_MACHINE);
        control_ = (Device() / "lock.sock").string();
        reg::SetString(u"Software\\TestDevice", u"Control", host::Utf8ToWide(control_),
                       HKEY_LOCAL_MACHINE);
        StartModem({"--lock", "1234", "--control", control_});
    }
    // The modem's answer to a line of its control socket.
    std::string Control(const std::string& line) const {
        std::string answer = testing_support::UnixExchange(control_, line + "\n");
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }
    CConnectionManager& Manager() { return app_.GetConnectionManager(); }

    // Types the code into the edit and presses OK; waits until the dialog either ended or
    // shows what it made of the code.
    static void TryCode(HWND dialog, const char* code) {
        SetWindowTextA(GetDlgItem(dialog, IDC_LOCK_CODE), code);
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    }
    static void EnterNewCode(HWND dialog, const char* code, const char* confirmation, bool box) {
        SetWindowTextA(GetDlgItem(dialog, IDC_NEW_LOCK_CODE), code);
        SetWindowTextA(GetDlgItem(dialog, IDC_CONFIRM_LOCK_CODE), confirmation);
        if (!box) SendMessageW(GetDlgItem(dialog, IDC_ENABLE_LOCK), BM_CLICK, 0, 0);
        SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    }

    // The device information dialog with the modem chosen.
    std::string QueryInformation() {
        EXPECT_TRUE(info_.Create(IDD_DEVICE_INFO));
        HWND list = GetDlgItem(info_, IDC_INFO_DEVICE);
        SendMessageW(list, CB_SETCURSEL, 1, 0);
        SendMessageW(info_, WM_COMMAND, MAKEWPARAM(IDC_INFO_DEVICE, CBN_SELCHANGE),
                     static_cast<LPARAM>(list));
        return TextOf(GetDlgItem(info_, IDC_INFO_TEXT));
    }

    // One test's row of the diagnostics list.
    struct Row {
        int image;
        std::string result;
    };
    Row TestRow(int test) const {
        HWND list = GetDlgItem(diagnostics_, IDC_DIAG_LIST);
        LVITEMA item{};
        item.mask = LVIF_IMAGE;
        item.iItem = test;
        SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        char text[256] = {};
        LVITEMA sub{};
        sub.iSubItem = 1;
        sub.pszText = text;
        sub.cchTextMax = sizeof text;
        SendMessageA(list, LVM_GETITEMTEXTA, test, reinterpret_cast<LPARAM>(&sub));
        return {item.iImage, text};
    }
    void RunDiagnostics() {
        ASSERT_TRUE(diagnostics_.Create(IDD_DIAGNOSTICS));
        SendMessageW(GetDlgItem(diagnostics_, IDC_DIAG_DEVICE), CB_SETCURSEL, 1, 0);
        SendMessageW(GetDlgItem(diagnostics_, IDC_DIAG_RUN), BM_CLICK, 0, 0);
    }
    std::vector<std::string> Alerts() {
        std::vector<std::string> alerts;
        CLogStore& store = app_.GetAlertLogStore();
        if (store.BeginRead() != 0) return alerts;
        AlertRecord record{};
        while (store.ReadNext(&record) == 0) {
            EXPECT_STREQ(record.connectionName, "");
            EXPECT_STREQ(record.numberDialed, "");
            alerts.emplace_back(record.alertText);
        }
        return alerts;
    }

    void ChangeCodeThenExit(bool box);

    CDialerApp app_;
    ScriptedEngine engine_;
    std::unique_ptr<testing_support::ModemSim> sim_;
    std::string control_;
    CDeviceInfoDialog info_{app_.GetConnectionManager()};
    CDiagnosticsDialog diagnostics_{app_.GetConnectionManager(), &app_.GetAlertLogWriter()};
};

// The information text line by line as the modem's answers make it.
TEST_F(DeviceDialogsTest, InformationTextFollowsTheAnswers) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        const char* text;
    } cases[] = {
        // In this order: the device keeps the capabilities it found once, as a modem's do not
        // go away.
        {"garbage answers",
         {"+GMI=OK", "+GMM=", "+CAD?=+CAD: x", "+GCAP=+GCAP: +MS", "+CBC?=+CBC: 3,0",
          "+CSQ?=+CSQ: none"},
         "Manufacturer: Not Available\r\nModel: Not Available\r\nVersion: 1.00\r\n"
         "Capabilities: Not Available\r\nCoverage: Invalid response received (-1)\r\n"
         "Battery Strength: Power Fault!\r\nSignal Strength: Not Available"},
        {"service outside 0-3, external power, RSSI 99, fax only",
         {"+GMI=+GMI: ACME", "+GMM=+GMM: M1", "+GMR=ERROR", "+CAD?=+CAD: 7", "+GCAP=+GCAP: +FCLASS",
          "+CBC?=+CBC: 1,0", "+CSQ?=+CSQ: 99,99"},
         "Manufacturer: ACME\r\nModel: M1\r\nVersion: Not Available\r\nCapabilities: Fax\r\n"
         "Coverage: Invalid response received (7)\r\nBattery Strength: On External Power\r\n"
         "Signal Strength: Unknown (99)"},
        {"identity, CDMA, 80% battery, RSSI 20",
         {"+GMI=+GMI: ACME", "+GMM=+GMM: M1", "+GMR=+GMR: 1.0", "+CAD?=+CAD: 1",
          "+GCAP=+GCAP: +CIS707,+FCLASS"},
         "Manufacturer: ACME\r\nModel: M1\r\nVersion: 1.0\r\nCapabilities: Data, Fax\r\n"
         "Coverage: Digital service (CDMA)\r\nBattery Strength: 80%\r\nSignal Strength: 64%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> switches;
        for (const std::string& a : c.answers) switches.insert(switches.end(), {"--answer", a});
        StartModem(switches);
        EXPECT_EQ(QueryInformation(), c.text);
        EXPECT_TRUE(Visible(info_, IDC_INFO_TEXT));
        EXPECT_FALSE(Visible(info_, IDC_INFO_STATUS));
        // No lock without a plug-in.
        EXPECT_FALSE(Visible(info_, IDC_INFO_LOCK_CODE));
        info_.DestroyWindow();
        Manager().GetDevice(_T("Test Modem"), FALSE)->Close();
        sim_.reset();
    }
}

// Opening lists "No Device Selected" first and asks nothing; a modem that cannot be opened
// says so in the status text.
TEST_F(DeviceDialogsTest, InformationOpeningAndADeviceThatCannotOpen) {
    StartModem({});
    ASSERT_TRUE(info_.Create(IDD_DEVICE_INFO));
    HWND list = GetDlgItem(info_, IDC_INFO_DEVICE);
    ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 2);
    char first[64] = {};
    SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "No Device Selected");
    EXPECT_EQ(SendMessageW(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(TextOf(GetDlgItem(info_, IDC_INFO_STATUS)),
              "Select a device to retrieve information.");
    EXPECT_FALSE(Visible(info_, IDC_INFO_TEXT));
    // Refresh on the first item asks nothing.
    SendMessageW(GetDlgItem(info_, IDC_INFO_REFRESH), BM_CLICK, 0, 0);
    EXPECT_TRUE(sim_->Commands().empty());
    info_.DestroyWindow();

    // COM3 leads nowhere now.
    reg::SetString(u"Host\\SerialPorts", u"COM3", host::Utf8ToWide((Device() / "none").string()),
                   HKEY_LOCAL_MACHINE);
    EXPECT_EQ(QueryInformation(), "");
    EXPECT_EQ(TextOf(GetDlgItem(info_, IDC_INFO_STATUS)), "Unable to initialize wireless device.");
    EXPECT_FALSE(Visible(info_, IDC_INFO_TEXT));
}

// All eight pass: every picture 2, the port as test 0's result, "All Tests Passed" alone and
// no alert; More Info follows the selection and opens the test's help context.
TEST_F(DeviceDialogsTest, DiagnosticsAllPassed) {
    StartModem({});
    RunDiagnostics();
    for (int test = 0; test < CDiagnosticsDialog::kTests; ++test) {
        SCOPED_TRACE(test);
        EXPECT_EQ(TestRow(test).image, CDiagnosticsDialog::kPassed);
    }
    EXPECT_EQ(TestRow(0).result, "COM3");
    EXPECT_EQ(TestRow(5).result, "80%");
    EXPECT_EQ(TestRow(6).result, "64%");
    EXPECT_EQ(TextOf(GetDlgItem(diagnostics_, IDC_DIAG_RECOMMENDATION)), "All Tests Passed");
    EXPECT_TRUE(Alerts().empty());
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(diagnostics_, IDC_DIAG_RUN)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(diagnostics_, IDCANCEL)));

    HWND moreInfo = GetDlgItem(diagnostics_, IDC_DIAG_MORE_INFO);
    EXPECT_FALSE(IsWindowEnabled(moreInfo));
    HWND list = GetDlgItem(diagnostics_, IDC_DIAG_LIST);
    for (int test : {5, 0, 7}) {
        LVITEMA state{};
        state.stateMask = state.state = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, test, reinterpret_cast<LPARAM>(&state));
        EXPECT_TRUE(IsWindowEnabled(moreInfo));
        SendMessageW(moreInfo, BM_CLICK, 0, 0);
        EXPECT_NE(UiLog().find("file=\"Helpfile.hlp\" command=1 data=" +
                               std::to_string(77 + test + (test >= 3 ? 2 : 0))),
                  std::string::npos)
            << UiLog();
    }
    LVITEMA none{};
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    EXPECT_FALSE(IsWindowEnabled(moreInfo));
}

// Problems: each with its picture, result and recommendation, and an alert of result ": "
// recommendation.
TEST_F(DeviceDialogsTest, DiagnosticsProblemsAndTheirAlerts) {
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        int test, image;
        const char* result;
        std::vector<std::string> alerts;
    } cases[] = {
        // First: the device keeps the capabilities it found once.
        {"no data",
         {"--answer", "+GCAP=+GCAP: +FCLASS"},
         3,
         CDiagnosticsDialog::kFailed,
         "Failed",
         {"Failed: Attached device may not be data capable"}},
        {"low battery",
         {"--answer", "+CBC?=+CBC: 0,10"},
         5,
         CDiagnosticsDialog::kWarning,
         "10%",
         {"10%: Plug Corvex Phone into charger"}},
        {"weak signal",
         {"--answer", "+CSQ?=+CSQ: 12,99"},
         6,
         CDiagnosticsDialog::kWarning,
         "38%",
         // Cut to the record's 127 characters.
         {"38%: If signal is weak change location, move outside or near a window.  If unknown, "
          "device is unable to report strength, connec"}},
        {"unknown signal",
         {"--answer", "+CSQ?=+CSQ: 99,99"},
         6,
         CDiagnosticsDialog::kSkipped,
         "Unknown (99)",
         {"Unknown (99): "}},
        {"TDMA",
         {"--answer", "+CAD?=+CAD: 2"},
         7,
         CDiagnosticsDialog::kFailed,
         "No CDMA Service",
         {"No CDMA Service: Change location, check you are in Corvex digital coverage area, "
          "wait"}},
        {"battery unknown",
         {"--answer", "+CBC?=+CBC: 2,50"},
         5,
         CDiagnosticsDialog::kSkipped,
         "Status N/A",
         {"Status N/A: "}},
    };
    int written = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartModem(c.switches);
        RunDiagnostics();
        const Row row = TestRow(c.test);
        EXPECT_EQ(row.image, c.image);
        EXPECT_EQ(row.result, c.result);
        std::vector<std::string> alerts = Alerts();
        alerts.erase(alerts.begin(), alerts.begin() + std::min<size_t>(written, alerts.size()));
        EXPECT_EQ(alerts, c.alerts);
        written += static_cast<int>(alerts.size());
        EXPECT_NE(TextOf(GetDlgItem(diagnostics_, IDC_DIAG_RECOMMENDATION)), "All Tests Passed");
        diagnostics_.DestroyWindow();
        Manager().GetDevice(_T("Test Modem"), FALSE)->Close();
        sim_.reset();
    }
}

// A port that another program holds: the device cannot be opened; tests 1, 2 and 0 fail with
// "No Device" and three alerts in that order, the rest fail with nothing to say.
TEST_F(DeviceDialogsTest, DiagnosticsOnAPortHeldByAnother) {
    StartModem({});
    // The lock is taken here, as another program's would be: its own open of the line. (A
    // `flock` process beside a probe of the line raced the probe's close, which could make the
    // simulator put up a new line.)
    const int holder = open(sim_->Link().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    RunDiagnostics();
    close(holder);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{
                            "No Device: COM Port Busy/Unavailable",
                            "No Device: Ensure Corvex Device is cabled or installed properly and "
                            "is powered on if an external device.",
                            "No Device: Not configured"}));
    for (int test = 0; test < CDiagnosticsDialog::kTests; ++test) {
        SCOPED_TRACE(test);
        const Row row = TestRow(test);
        EXPECT_EQ(row.image, CDiagnosticsDialog::kFailed);
        EXPECT_EQ(row.result, test < 3 ? "No Device" : "");
    }
    EXPECT_EQ(TextOf(GetDlgItem(diagnostics_, IDC_DIAG_RECOMMENDATION)),
              "COM Port Busy/Unavailable  Ensure Corvex Device is cabled or installed properly "
              "and is powered on if an external device.  Not configured");
}

// The modem lock dialog: 12345 shows the range message without counting, wrong codes count
// per run and the third ends it with Cancel; the right code unlocks the modem and switches its
// lock off, and the identity is asked again.
TEST_F(DeviceDialogsTest, ModemLockDialog) {
    StartLockedModem();
    ASSERT_EQ(Control("STATE"), "locked=1 enabled=1");
    // Three wrong codes, asked for by the device information: refused, still locked, and the
    // dialog says so.
    std::string text = "-";
    bool rangeShown = false, invalidShown = false;
    EXPECT_TRUE(WithDialog(
        kModemLockTitle,
        [&](HWND dialog) {
            for (const char* code : {"abcd", "", "1111"}) {
                TryCode(dialog, code);
                invalidShown = invalidShown || Visible(dialog, IDC_LOCK_INVALID);
                rangeShown = rangeShown || Visible(dialog, IDC_LOCK_RANGE);
            }
        },
        [&] { text = QueryInformation(); }));
    EXPECT_EQ(text, "");
    EXPECT_EQ(TextOf(GetDlgItem(info_, IDC_INFO_STATUS)),
              "The requested device is locked.  It must be unlocked for use.");
    EXPECT_TRUE(invalidShown);
    EXPECT_FALSE(rangeShown);
    EXPECT_EQ(Control("STATE"), "locked=1 enabled=1");

    // A fresh run counts afresh; the range message counts nothing.
    int result = -1;
    const size_t asked = sim_->Commands().size();
    EXPECT_TRUE(WithDialog(
        kModemLockTitle,
        [&](HWND dialog) {
            TryCode(dialog, "12345");
            EXPECT_TRUE(Visible(dialog, IDC_LOCK_RANGE));
            EXPECT_FALSE(Visible(dialog, IDC_LOCK_INVALID));
            TryCode(dialog, "99");
            TryCode(dialog, "-1");
            EXPECT_TRUE(Visible(dialog, IDC_LOCK_RANGE));
            EXPECT_FALSE(Visible(dialog, IDC_LOCK_INVALID));
            TryCode(dialog, "4321");
            EXPECT_TRUE(Visible(dialog, IDC_LOCK_INVALID));
            EXPECT_FALSE(Visible(dialog, IDC_LOCK_RANGE));
            TryCode(dialog, "1234");
        },
        [&] { result = Manager().UnlockDevice(_T("Test Modem")); }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");
    CModemDevice* modem = Manager().GetDevice(_T("Test Modem"), FALSE);
    EXPECT_EQ(modem->GetLockCode(), "1234");
    // Asked for its identity again after the unlock.
    const std::vector<std::string> commands = sim_->Commands();
    EXPECT_NE(std::find(commands.begin() + static_cast<long>(asked), commands.end(), "AT+GMI"),
              commands.end());
    // Unlocked now: no dialog.
    EXPECT_EQ(Manager().UnlockDevice(_T("Test Modem")), 1);
    // No code in the modem's log.
    for (const std::string& line : sim_->Commands()) {
        EXPECT_EQ(line.find("1234"), std::string::npos) << line;
        EXPECT_EQ(line.find("4321"), std::string::npos) << line;
    }
}

// The lock code changed through the device information's Lock Code button, after the modem
// lock dialog took the code; unequal codes are refused with the message. What happens at exit
// follows the box.
void DeviceDialogsTest::ChangeCodeThenExit(bool box) {
    SetAnswers("OK\nOK\n");
    StartLockedModem();
    std::string text;
    EXPECT_TRUE(WithDialog(
        kModemLockTitle, [&](HWND dialog) { TryCode(dialog, "1234"); },
        [&] { text = QueryInformation(); }));
    EXPECT_NE(text.find("Manufacturer: SIMULATED MODEMS"), std::string::npos) << text;
    ASSERT_TRUE(Visible(info_, IDC_INFO_LOCK_CODE));
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");

    EXPECT_TRUE(WithDialog(
        kHardwareLockTitle,
        [&](HWND dialog) {
            EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_ENABLE_LOCK), BST_CHECKED);
            EnterNewCode(dialog, "4321", "4322", true);
            // Refused with the message: still open.
            EXPECT_TRUE(IsWindow(dialog));
            EnterNewCode(dialog, "4321", "4321", box);
        },
        [&] { SendMessageW(GetDlgItem(info_, IDC_INFO_LOCK_CODE), BM_CLICK, 0, 0); }));
    EXPECT_NE(UiLog().find("The lock codes entered do not match or are blank"), std::string::npos);
    EXPECT_EQ(UiLog().find("Unable to complete the lock code change"), std::string::npos);
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");
    EXPECT_EQ(Manager().GetDevice(_T("Test Modem"), FALSE)->GetLockCode(), "4321");

    // Exit.
    Manager().LockDevices(nullptr);
    EXPECT_EQ(Control("STATE"), box ? "locked=1 enabled=1" : "locked=0 enabled=0");
    EXPECT_EQ(Control("UNLOCK 1234"), "ERROR");
    EXPECT_EQ(Control("UNLOCK 4321"), "OK");
}

// Ticked: locked again at exit with the new code.
TEST_F(DeviceDialogsTest, ChangedCodeLocksAtExit) {
    ChangeCodeThenExit(true);
}

// Cleared: the lock is switched off with the change and is not switched on at exit.
TEST_F(DeviceDialogsTest, ClearedBoxLeavesTheLockOff) {
    ChangeCodeThenExit(false);
}

// The status window's Device Information and Diagnostics commands open the dialogs, each
// opening as nothing is chosen yet and opening its own help topic on F1.
TEST_F(DeviceDialogsTest, StatusWindowOpensBothDialogs) {
    ASSERT_EQ(Manager().Load(app_.GetResourceHandle(), &engine_, &app_.GetCallLogWriter()), 1);
    SetAnswers("OK\nOK\nOK\nOK\n");
    host::UseVirtualClock(1000);
    CStatusDialog status;
    ASSERT_TRUE(status.Create(IDD_STATUS));
    struct Case {
        UINT command;
        const char16_t* title;
        int text;
        const char* opening;
        int topic;
    } cases[] = {
        {ID_DEVICE_INFO, u"Wireless Device Information", IDC_INFO_STATUS,
         "Select a device to retrieve information.", IDD_DEVICE_INFO},
        {ID_DIAGNOSTICS, u"Diagnostics", IDC_DIAG_RECOMMENDATION,
         "Selct a device on which to run diagnostics, then click the 'Run' button.",
         IDD_DIAGNOSTICS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        std::string opening;
        EXPECT_TRUE(WithDialog(
            c.title,
            [&](HWND dialog) {
                opening = TextOf(GetDlgItem(dialog, c.text));
                SendMessageW(dialog, WM_HELP, 0, 0);
                SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            },
            [&] { SendMessageW(status, WM_COMMAND, c.command, 0); }));
        EXPECT_EQ(opening, c.opening);
        EXPECT_NE(UiLog().find("command=15 data=" + std::to_string(c.topic)), std::string::npos)
            << UiLog();
    }
    status.DestroyWindow();
    host::UseRealClock();
}

}  // namespace
