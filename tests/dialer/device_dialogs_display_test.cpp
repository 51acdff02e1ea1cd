// The device dialogs of the running dialer as a user meets them: opened from the status window's
// Functions menu and worked with the display's own mouse and keys (xdotool), read back as
// "hostctl ctl" reads them; the modem is the simulator, locked in the lock tests (modemsim
// --lock, asked on its control socket) with the test device plug-in as the device's library.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "running_dialer.h"
#include "support/frame_parts.h"
#include "support/linux_sockets.h"

namespace {

using namespace dialer_tests;
using testing_support::RunProcess;
using testing_support::WaitFor;
namespace reg = testing_support::registry;

// Device information.
constexpr char kInfoTitle[] = "Wireless Device Information";
constexpr int kInfoDevice = 1107;
constexpr int kInfoText = 1048;
constexpr int kInfoStatus = 1046;
constexpr int kInfoLockCode = 1026;
constexpr int kInfoRefresh = 1012;
// Diagnostics.
constexpr char kDiagnosticsTitle[] = "Diagnostics";
constexpr int kDiagList = 1070;
constexpr int kDiagRecommendation = 1105;
constexpr int kDiagDevice = 1104;
constexpr int kDiagRun = 1014;
// The modem lock and the hardware lock.
constexpr char kModemLockTitle[] = "Wireless Modem Lock";
constexpr int kLockInvalid = 1027;
constexpr int kLockRange = 1119;
constexpr char kHardwareLockTitle[] = "Hardware Lock";
constexpr int kEnableLock = 1009;
// The Functions menu's items, in its order.
enum FunctionsItem { kCallHistory, kDiagnostics, kDeviceInfo };

class DeviceDialogsDisplayTest : public DialerTest {
protected:
    DeviceDialogsDisplayTest() { clicks_ = true; }

    static void Keys(const std::vector<std::string>& keys) {
        std::vector<std::string> command = {"xdotool", "key"};
        command.insert(command.end(), keys.begin(), keys.end());
        auto run = RunProcess(command);
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    static void Type(const char* text) {
        auto run = RunProcess({"xdotool", "type", "--delay", "20", text});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    // The visible top-level window so titled, waited for; 0 when it never came.
    static HWND WaitWindow(const char* title) {
        HWND window = 0;
        WaitFor([&] {
            window = FindWindowA(nullptr, title);
            return window != 0 && IsWindowVisible(window);
        });
        return window;
    }
    static bool Shown(HWND window, int id) { return HasState(CtlOf(window, id), "visible"); }

    // Picks the item of the status window's Functions menu: a click on the bar's second title,
    // then the item by the keys of the pop-up; the dialog so titled, 0 when it never came.
    HWND FromFunctions(FunctionsItem item, const char* title) const {
        HDC dc = GetDC(0);
        SIZE file{};
        GetTextExtentPoint32W(dc, u"File", 4, &file);
        ReleaseDC(0, dc);
        // The bar lies above the client area; its titles start 2 pixels in, each its text and
        // 6 pixels either side.
        ClickAt(window_, {2 + file.cx + 12 + 10, -5});
        if (!WaitFor([] { return FindWindowW(u"#32768", nullptr) != 0; })) {
            ADD_FAILURE() << "the Functions menu did not open";
            return 0;
        }
        Keys(std::vector<std::string>(static_cast<size_t>(item) + 1, "Down"));
        Keys({"Return"});
        const HWND dialog = WaitWindow(title);
        EXPECT_NE(dialog, 0u) << title << " did not open";
        return dialog;
    }
    // Selects the device list's "Test Modem" (below "No Device Selected") by the keys of the
    // list, which has the focus.
    static bool ChooseTestModem(HWND dialog, int list) {
        Keys({"Down"});
        if (WaitFor([&] {
                return CtlOf(dialog, list).find("item 1: Test Modem (selected)\n") !=
                       std::string::npos;
            }))
            return true;
        ADD_FAILURE() << CtlOf(dialog, list);
        return false;
    }
    // Closes the dialog by its button, with the mouse, or by Escape (button 0).
    void CloseDialog(HWND dialog, int button = 0) const {
        if (button != 0) {
            ASSERT_NO_FATAL_FAILURE(Click(dialog, button));
        } else {
            Keys({"Escape"});
        }
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }
};

// Device Info on the modem: its answers make the information text line by line.
TEST_F(DeviceDialogsDisplayTest, DeviceInformationOfTheModem) {
    ASSERT_NO_FATAL_FAILURE(Provision({"--answer", "+GMI=+GMI: ACME", "--answer", "+GMM=+GMM: M1",
                                       "--answer", "+GMR=+GMR: 1.0", "--answer", "+CAD?=+CAD: 1",
                                       "--answer", "+GCAP=+GCAP: +CIS707,+FCLASS"}));
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    const HWND info = FromFunctions(kDeviceInfo, kInfoTitle);
    ASSERT_NE(info, 0u);
    EXPECT_EQ(TextOf(CtlOf(info, kInfoStatus)), "Select a device to retrieve information.");
    EXPECT_FALSE(Shown(info, kInfoText));

    ASSERT_TRUE(ChooseTestModem(info, kInfoDevice));
    EXPECT_TRUE(WaitTextOf(info, kInfoText,
                           "Manufacturer: ACME\r\nModel: M1\r\nVersion: 1.0\r\n"
                           "Capabilities: Data, Fax\r\nCoverage: Digital service (CDMA)\r\n"
                           "Battery Strength: 80%\r\nSignal Strength: 64%"));
    EXPECT_TRUE(Shown(info, kInfoText));
    EXPECT_FALSE(Shown(info, kInfoStatus));
    // No lock code without a device plug-in that has one.
    EXPECT_FALSE(Shown(info, kInfoLockCode));
    // Refresh and Close lie clear of the device picture and take the pointer's clicks: Refresh
    // asks the modem again, Close ends the dialog.
    const auto batteryQueries = [&] {
        const auto commands = modem_->Commands();
        return std::count(commands.begin(), commands.end(), "AT+CBC?");
    };
    const auto before = batteryQueries();
    ASSERT_NO_FATAL_FAILURE(Click(info, kInfoRefresh));
    EXPECT_TRUE(WaitFor([&] { return batteryQueries() > before; })) << before;
    ASSERT_NO_FATAL_FAILURE(CloseDialog(info, IDOK));
    EXPECT_EQ(Exit(), 0);
}

// Diagnostics, Run: each test's picture and result, the recommendations and the alerts, for a
// modem that passes all, one with a low battery, and a port that another program holds from
// before the dialer started.
TEST_F(DeviceDialogsDisplayTest, DiagnosticsRun) {
    const char* const kTests[] = {
        "Communication Port Presence",   "Communication Port Configuration",
        "Communication Device Presence", "Corvex Device Capabilities",
        "Corvex Device Configuration",   "Corvex Device Battery Status",
        "Corvex Device Signal Status",   "Corvex Network Availability"};
    struct Test {
        const char* result;
        int image;
    };
    struct Case {
        const char* what;
        std::vector<std::string> switches;
        bool held;
        std::vector<Test> tests;
        const char* recommendation;
        std::string alerts;
    } cases[] = {
        {"all pass",
         {},
         false,
         {{"COM3", 2}, {"", 2}, {"", 2}, {"", 2}, {"", 2}, {"80%", 2}, {"64%", 2}, {"", 2}},
         "All Tests Passed",
         ""},
        {"low battery",
         {"--answer", "+CBC?=+CBC: 0,10"},
         false,
         {{"COM3", 2}, {"", 2}, {"", 2}, {"", 2}, {"", 2}, {"10%", 4}, {"64%", 2}, {"", 2}},
         "Plug Corvex Phone into charger",
         "10%: Plug Corvex Phone into charger\n"},
        {"port held",
         {},
         true,
         {{"No Device", 3},
          {"No Device", 3},
          {"No Device", 3},
          {"", 3},
          {"", 3},
          {"", 3},
          {"", 3},
          {"", 3}},
         "COM Port Busy/Unavailable  Ensure Corvex Device is cabled or installed properly and is "
         "powered on if an external device.  Not configured",
         "No Device: COM Port Busy/Unavailable\n"
         "No Device: Ensure Corvex Device is cabled or installed properly and is powered on if an "
         "external device.\n"
         "No Device: Not configured\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Provision(c.switches));
        // Another program's hold on the port: an open line with its lock taken.
        int holder = -1;
        if (c.held) {
            holder = open(modem_->Link().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(holder, 0);
            ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
        }
        // A fresh dialer for each; its alerts follow those of the cases before.
        ASSERT_NO_FATAL_FAILURE(StartDialer());
        const std::string before = Alerts();
        const HWND diagnostics = FromFunctions(kDiagnostics, kDiagnosticsTitle);
        ASSERT_NE(diagnostics, 0u);
        ASSERT_NO_FATAL_FAILURE(Click(diagnostics, kDiagDevice));
        ASSERT_TRUE(ChooseTestModem(diagnostics, kDiagDevice));
        ASSERT_NO_FATAL_FAILURE(Click(diagnostics, kDiagRun));
        EXPECT_TRUE(WaitTextOf(diagnostics, kDiagRecommendation, c.recommendation));

        std::string rows;
        for (size_t i = 0; i < c.tests.size(); ++i)
            rows += "item " + std::to_string(i) + ": " + kTests[i] + " | " + c.tests[i].result +
                    " (image " + std::to_string(c.tests[i].image) + ")\n";
        const std::string list = CtlOf(diagnostics, kDiagList);
        EXPECT_NE(list.find(rows), std::string::npos) << list;
        EXPECT_EQ(Alerts(), before + c.alerts);
        // Run and Close are back once the tests are done.
        EXPECT_TRUE(HasState(CtlOf(diagnostics, kDiagRun), "enabled"));
        ASSERT_NO_FATAL_FAILURE(CloseDialog(diagnostics, IDCANCEL));
        EXPECT_EQ(Exit(), 0);
        if (holder >= 0) close(holder);
    }
}

// The locked modem and its code, from Connect to Exit; `box`: the hardware lock's box stays
// ticked at the code's change.
class DeviceLockDisplayTest : public DeviceDialogsDisplayTest {
protected:
    // The modem locked with 1234, the test device plug-in as its library, asking the modem's
    // control socket.
    void ProvisionLocked() {
        control_ = (Device() / "lock.sock").string();
        ASSERT_NO_FATAL_FAILURE(Provision({"--lock", "1234", "--control", control_}));
        std::filesystem::copy_file(testing_support::LibDir() / "TestDevice.so",
                                   Installed("TestDevice.so"),
                                   std::filesystem::copy_options::overwrite_existing);
        const HKEY lm = HKEY_LOCAL_MACHINE;
        reg::SetString(kRoot + u"\\Devices\\Test Modem", u"DLL",
                       u"C:\\Program Files\\Corvex Dialer\\TestDevice.dll", lm);
        reg::SetString(u"Software\\TestDevice", u"Control", host::Utf8ToWide(control_), lm);
    }
    // The modem's answer to a line of its control socket.
    std::string Control(const std::string& line) const {
        std::string answer = testing_support::UnixExchange(control_, line + "\n");
        if (!answer.empty() && answer.back() == '\n') answer.pop_back();
        return answer;
    }

    // F1 in the dialog opens the help file at its topic.
    void ExpectHelpOnF1(int topic) const {
        const std::string asked = " command=15 data=" + std::to_string(topic) + "\n";
        Keys({"F1"});
        EXPECT_TRUE(WaitFor([&] { return UiLog().find(asked) != std::string::npos; })) << UiLog();
    }
    // The unlocks the modem refused so far.
    int RefusedUnlocks() const {
        const auto lines = Lines(Device() / "modem.log");
        return static_cast<int>(std::count(lines.begin(), lines.end(), "# lock UNLOCK ERROR"));
    }

    void ConnectChangeCodeExit(bool box);

    std::string control_;
};

void DeviceLockDisplayTest::ConnectChangeCodeExit(bool box) {
    ASSERT_NO_FATAL_FAILURE(ProvisionLocked());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    ASSERT_EQ(Control("STATE"), "locked=1 enabled=1");

    // Connect asks for the code first; out of range is said so and not counted.
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    const HWND lock = WaitWindow(kModemLockTitle);
    ASSERT_NE(lock, 0u) << Text(kStatusText) << Boxes() << Whole(Device() / "modem.log");
    ASSERT_NO_FATAL_FAILURE(ExpectHelpOnF1(130));
    Type("12345");
    Keys({"Return"});
    EXPECT_TRUE(WaitFor([&] { return Shown(lock, kLockRange); })) << CtlOf(lock, kLockRange);
    EXPECT_FALSE(Shown(lock, kLockInvalid));
    EXPECT_EQ(Control("STATE"), "locked=1 enabled=1");
    EXPECT_EQ(Dials(), 0u);
    // Two wrong codes after it leave the dialog open: had the range message counted, the
    // second would have been the third try.
    auto code = [&](const char* typed) {
        Keys(std::vector<std::string>(5, "BackSpace"));
        Type(typed);
        Keys({"Return"});
    };
    int refused = 0;
    for (const char* wrong : {"1111", "2222"}) {
        code(wrong);
        ++refused;
        ASSERT_TRUE(WaitFor([&] { return RefusedUnlocks() == refused; })) << RefusedUnlocks();
        // Answered once the dialer has done with the key.
        SendMessageA(window_, WM_NULL, 0, 0);
        ASSERT_TRUE(IsWindow(lock));
        EXPECT_TRUE(Shown(lock, kLockInvalid));
        EXPECT_FALSE(Shown(lock, kLockRange));
    }
    code("1234");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(lock); }));
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");
    ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
    EXPECT_EQ(Dials(), 1u);
    ASSERT_NO_FATAL_FAILURE(Click(kConnect));
    ASSERT_TRUE(WaitText(kConnect, "&Connect"));

    // Device Info offers the code's change: 4321 twice.
    const HWND info = FromFunctions(kDeviceInfo, kInfoTitle);
    ASSERT_NE(info, 0u);
    ASSERT_TRUE(ChooseTestModem(info, kInfoDevice));
    ASSERT_TRUE(WaitFor([&] { return Shown(info, kInfoLockCode); })) << CtlOf(info, kInfoLockCode);
    EXPECT_EQ(TextOf(CtlOf(info, kInfoText)).rfind("Manufacturer: ", 0), 0u)
        << CtlOf(info, kInfoText);
    ASSERT_NO_FATAL_FAILURE(Click(info, kInfoLockCode));
    const HWND change = WaitWindow(kHardwareLockTitle);
    ASSERT_NE(change, 0u);
    EXPECT_TRUE(HasState(CtlOf(change, kEnableLock), "checked"));
    ASSERT_NO_FATAL_FAILURE(ExpectHelpOnF1(235));
    Type("4321");
    Keys({"Tab"});
    Type("4321");
    if (!box) {
        Keys({"Tab", "space"});
        ASSERT_TRUE(WaitFor([&] { return !HasState(CtlOf(change, kEnableLock), "checked"); }));
    }
    Keys({"Return"});
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(change); }));
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");
    ASSERT_NO_FATAL_FAILURE(CloseDialog(info));

    // At exit the lock is on again with the new code, or stays off with the box cleared.
    EXPECT_EQ(Exit(), 0);
    EXPECT_EQ(Control("STATE"), box ? "locked=1 enabled=1" : "locked=0 enabled=0");
    if (box) {
        auto entry = RunProcess(
            {Hostctl(), "ras", "entry", "Work", "Test Modem", "5551234", "work", "s3cret-pw"});
        ASSERT_EQ(entry.exitCode, 0) << entry.err;
        auto dial = RunProcess({Hostctl(), "ras", "dial", "Work"});
        EXPECT_NE(dial.exitCode, 0);
        EXPECT_NE(dial.err.find("error 692"), std::string::npos) << dial.err;
        EXPECT_TRUE(modem_->WaitForLine("# dial refused: locked"));
    }
    // No code typed here is written anywhere ("1234" is part of the dialled number). Of the
    // display's log only what it quotes counts (box captions and texts): its process, thread and
    // window numbers may hold any digits.
    std::string quoted;
    bool inQuotes = false;
    for (char c : Whole(Device() / "run" / "ui.log")) {
        if (c == '"') inQuotes = !inQuotes;
        quoted += inQuotes ? c : '\n';
    }
    for (const std::string& written : {Whole(Device() / "modem.log"), quoted})
        for (const char* typed : {"12345", "1111", "2222", "4321"})
            EXPECT_EQ(written.find(typed), std::string::npos) << typed << " in " << written;
    EXPECT_EQ(Control("UNLOCK 1234"), "ERROR");
    EXPECT_EQ(Control("UNLOCK 4321"), "OK");
}

// The locked modem chosen in Device Info: the lock prompt is modal over Device Info, whose
// close box (beside the prompt, which is narrower) takes no click while the prompt is up; once
// the code is in, Device Info shows the modem and has the keys back.
TEST_F(DeviceLockDisplayTest, PromptOverDeviceInformationIsModal) {
    ASSERT_NO_FATAL_FAILURE(ProvisionLocked());
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    const HWND info = FromFunctions(kDeviceInfo, kInfoTitle);
    ASSERT_NE(info, 0u);
    ASSERT_TRUE(ChooseTestModem(info, kInfoDevice));
    const HWND lock = WaitWindow(kModemLockTitle);
    ASSERT_NE(lock, 0u);
    RECT r{};
    ASSERT_TRUE(GetWindowRect(info, &r));
    const int captionY =
        r.top + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
    int closeX = -1;
    for (const testing_support::FramePart& part : testing_support::FramePartsAlong(info, captionY))
        if (part.hit == HTCLOSE) closeX = part.x;
    ASSERT_GE(closeX, 0) << "Device Info has no close box";
    // The display gives the press, then the keys: the press is refused or taken before the
    // code reaches the prompt.
    auto press = RunProcess(
        {"xdotool", "mousemove", std::to_string(closeX), std::to_string(captionY), "click", "1"});
    ASSERT_EQ(press.exitCode, 0) << press.err;
    Type("1234");
    Keys({"Return"});
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(lock); })) << "the prompt stayed up";
    EXPECT_EQ(Control("STATE"), "locked=0 enabled=0");
    EXPECT_EQ(RefusedUnlocks(), 0);
    EXPECT_TRUE(WaitFor([&] {
        return TextOf(CtlOf(info, kInfoText)).rfind("Manufacturer: ", 0) == 0;
    })) << CtlOf(info, kInfoText);
    EXPECT_TRUE(HasState(CtlOf(info, kInfoDevice), "focused")) << CtlOf(info, kInfoDevice);
    // Escape, from the keyboard as it stands, closes Device Info.
    Keys({"Escape"});
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(info); })) << "Escape did not reach Device Info";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(DeviceLockDisplayTest, CodeChangedWithTheBoxTicked) {
    ConnectChangeCodeExit(true);
}

TEST_F(DeviceLockDisplayTest, CodeChangedWithTheBoxCleared) {
    ConnectChangeCodeExit(false);
}

}  // namespace
