// The log viewers and Preferences as the running dialer's user meets them: the installed
// program started with "hostctl run", its menus and buttons clicked with the display's own
// pointer (xdotool), what the dialogs show read with "hostctl ctl", the files they write and
// the settings they store read from the device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "device_files.h"
#include "dialer/core/Resources.h"
#include "dialer_display.h"
#include "installed_dialer.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace {

using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;
namespace reg = testing_support::registry;
using namespace dialer_tests;

const std::u16string kRoot = u"Software\\Corvex\\Corvex Dialer\\3.00.000";

class DialerDialogsDisplayTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        // The dialer shows its times in the C locale's "%c" of UTC.
        for (const char* name : {"TZ", "LC_ALL"}) {
            const char* old = std::getenv(name);
            saved_.push_back({name, old ? old : "", old != nullptr});
        }
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        SetAnswers("");
        ASSERT_NO_FATAL_FAILURE(InstallDialer(HostctlPath()));
    }
    void TearDown() override {
        KillDialers();
        if (dialer_) dialer_->Wait();
        for (const auto& s : saved_) {
            if (s.had)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
        DeviceTest::TearDown();
    }

    static void Setting(const char16_t* name, DWORD value) {
        reg::SetDword(kRoot, name, value, HKEY_LOCAL_MACHINE);
    }
    static std::string Stored(const char* name) {
        auto result = RunProcess({HostctlPath(), "reg", "get", "HKLM",
                                  "Software\\Corvex\\Corvex Dialer\\3.00.000", name});
        if (result.exitCode != 0) return "<missing>";
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    std::filesystem::path Installed(const char* name) const {
        return Fs("C/Program Files/Corvex Dialer") / name;
    }
    static std::string Whole(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs tests/peers/logstore.py on a log beside the dialer; its output.
    std::string LogStore(std::vector<std::string> args) const {
        args[1] = Installed(args[1].c_str()).string();
        args.insert(args.begin(),
                    {"python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/logstore.py"});
        auto result = RunProcess(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    }

    void StartDialer() {
        dialer_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{HostctlPath(), "run", kDialerPath});
        status_ = WaitForWindow(kDialerTitle);
        ASSERT_NE(status_, 0u);
        // Answered once the window's modal loop runs: start-up is over by then.
        SendMessageA(status_, WM_NULL, 0, 0);
    }
    // File > Exit, clicked; the dialer's exit code.
    int Exit() {
        PickMenu(status_, kMainMenu, "File", "Exit");
        const int code = dialer_->Wait();
        dialer_.reset();
        return code;
    }
    // Opens the dialog from the status window's Functions menu.
    HWND Open(const char* item, const char* title) {
        PickMenu(status_, kMainMenu, "Functions", item);
        HWND dialog = WaitForWindow(title);
        EXPECT_NE(dialog, 0u) << title;
        return dialog;
    }
    // Closes a log viewer from its File menu.
    static void CloseLog(HWND dialog) {
        ASSERT_NO_FATAL_FAILURE(PickMenu(dialog, kLogMenu, "File", "Close"));
        ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    }
    // Export... from the viewer's File menu, the Save As box answered with `file`; waits until
    // the box has been answered as many times as `exports` says.
    void Export(HWND dialog, const char* file, int exports) {
        SetAnswers(std::string(file) + "\n");
        std::filesystem::remove(Device() / "run" / "answers.pos");
        ASSERT_NO_FATAL_FAILURE(PickMenu(dialog, kLogMenu, "File", "Export..."));
        ASSERT_TRUE(WaitFor([&] { return Count(UiLog(), "GetSaveFileName ") == exports; }))
            << UiLog();
    }
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
    // A file's text once it has come to equal `text` (the export writes it after the box).
    std::string Settled(const char* name, const std::string& text) const {
        std::string seen;
        WaitFor([&] { return (seen = Whole(Fs(name))) == text; }, 5000);
        return seen;
    }

    struct Saved {
        const char* name;
        std::string value;
        bool had;
    };
    std::vector<Saved> saved_;
    std::unique_ptr<ChildProcess> dialer_;
    HWND status_ = 0;
};

constexpr char kWorkLine[] =
    "Sun Sep  9 02:46:40 2001\tWork\t5559876\t4882\t200\tSun Sep  9 03:46:40 2001\r\n";
constexpr char kHomeLine[] =
    "Sun Sep  9 01:46:40 2001\tHome\t5551234\t0\t1\tSun Sep  9 01:47:40 2001\r\n";

// Call History and Alert Log opened from the menu, exported through Save As, the call list
// sorted by clicks on its "Connection" header; the logs stay beside the program.
TEST_F(DialerDialogsDisplayTest, LogsOpenedSortedAndExported) {
    WriteTwoCallsAndTwoAlerts([&](const std::vector<std::string>& args) { LogStore(args); });
    Setting(u"CallLog", 10);
    Setting(u"AlertLog", 10);
    Setting(u"ExportSeparator", 0);
    ASSERT_NO_FATAL_FAILURE(StartDialer());

    HWND calls = Open("Call History", "Call History");
    ASSERT_NE(calls, 0u);
    ASSERT_TRUE(Shows(calls, IDC_CALL_LIST, "column 1: Connection ")) << Ctl(calls, IDC_CALL_LIST);
    ASSERT_TRUE(Shows(calls, IDC_CALL_LIST, "item 1: ")) << Ctl(calls, IDC_CALL_LIST);
    ASSERT_NO_FATAL_FAILURE(Export(calls, "C:\\out.txt", 1));
    EXPECT_EQ(Settled("C/out.txt", std::string(kWorkLine) + kHomeLine),
              std::string(kWorkLine) + kHomeLine);

    // The header's "Connection": once ascending, twice descending.
    const RECT list = RectOf(calls, IDC_CALL_LIST);
    const POINT header{
        list.left + ColumnWidth(calls, IDC_CALL_LIST, 0) + ColumnWidth(calls, IDC_CALL_LIST, 1) / 2,
        list.top + 8};
    const struct {
        const char* first;
        std::string text;
    } kClicks[] = {{"item 0: Sun Sep  9 01:46:40 2001 | Home", std::string(kHomeLine) + kWorkLine},
                   {"item 0: Sun Sep  9 02:46:40 2001 | Work", std::string(kWorkLine) + kHomeLine}};
    int exports = 1;
    for (const auto& click : kClicks) {
        SCOPED_TRACE(click.first);
        ASSERT_NO_FATAL_FAILURE(ClickAt(calls, header));
        EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, click.first)) << Ctl(calls, IDC_CALL_LIST);
        ASSERT_NO_FATAL_FAILURE(Export(calls, "C:\\out.txt", ++exports));
        EXPECT_EQ(Settled("C/out.txt", click.text), click.text);
    }
    ASSERT_NO_FATAL_FAILURE(CloseLog(calls));

    // "," chosen in Preferences.
    HWND preferences = Open("Preferences", "Preferences");
    ASSERT_NE(preferences, 0u);
    ASSERT_TRUE(FocusByTab(preferences, IDC_PREF_SEPARATOR))
        << Ctl(preferences, IDC_PREF_SEPARATOR);
    Key("Down");
    ASSERT_TRUE(Shows(preferences, IDC_PREF_SEPARATOR, "item 1: , (selected)"))
        << Ctl(preferences, IDC_PREF_SEPARATOR);
    ASSERT_NO_FATAL_FAILURE(Click(preferences, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(preferences); }));
    EXPECT_EQ(Stored("ExportSeparator"), "1");

    HWND alerts = Open("Alert Log", "Alert Log");
    ASSERT_NE(alerts, 0u);
    ASSERT_TRUE(Shows(alerts, IDC_ALERT_LIST, "item 1: ")) << Ctl(alerts, IDC_ALERT_LIST);
    ASSERT_NO_FATAL_FAILURE(Export(alerts, "C:\\alerts.txt", ++exports));
    const std::string kAlerts =
        "Sun Sep  9 03:46:40 2001,Weak, Signal,Work,5559876\r\n"
        "Sun Sep  9 01:46:40 2001,Battery Low,Home,5551234\r\n";
    EXPECT_EQ(Settled("C/alerts.txt", kAlerts), kAlerts);
    ASSERT_NO_FATAL_FAILURE(CloseLog(alerts));

    // Opened again, the history lists both calls; the logs stayed beside the program.
    calls = Open("Call History", "Call History");
    ASSERT_NE(calls, 0u);
    EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, "item 0: Sun Sep  9 02:46:40 2001 | Work"))
        << Ctl(calls, IDC_CALL_LIST);
    EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, "item 1: Sun Sep  9 01:46:40 2001 | Home"))
        << Ctl(calls, IDC_CALL_LIST);
    ASSERT_NO_FATAL_FAILURE(CloseLog(calls));
    EXPECT_FALSE(std::filesystem::exists(Fs("C/call.log")));
    EXPECT_FALSE(std::filesystem::exists(Fs("C/alerts.log")));
    EXPECT_EQ(Exit(), 0);
}

// Five presses on the call log's up arrow from 0 show 50; OK creates call.log of 50 records
// and stores 50. A capacity typed beyond the range gets the framework's prompt, and Cancel
// then leaves everything as it was.
TEST_F(DialerDialogsDisplayTest, PreferencesRaiseTheCallLog) {
    Setting(u"CallLog", 0);
    Setting(u"AlertLog", 10);
    ASSERT_NO_FATAL_FAILURE(StartDialer());
    EXPECT_FALSE(std::filesystem::exists(Installed("call.log")));

    HWND preferences = Open("Preferences", "Preferences");
    ASSERT_NE(preferences, 0u);
    ASSERT_TRUE(Shows(preferences, IDC_PREF_CALL_LOG, "text: 0\n"))
        << Ctl(preferences, IDC_PREF_CALL_LOG);
    // Five clicks on the up arrow: the upper half of the up-down control, inside its group box.
    const RECT spin = RectOf(preferences, IDC_PREF_CALL_LOG_SPIN);
    const POINT up{(spin.left + spin.right) / 2, spin.top + (spin.bottom - spin.top) / 4};
    for (int shown = 10; shown <= 50; shown += 10) {
        ASSERT_NO_FATAL_FAILURE(ClickAt(preferences, up));
        ASSERT_TRUE(Shows(preferences, IDC_PREF_CALL_LOG, "text: " + std::to_string(shown) + "\n"))
            << Ctl(preferences, IDC_PREF_CALL_LOG);
    }
    ASSERT_NO_FATAL_FAILURE(Click(preferences, IDOK));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(preferences); }));
    EXPECT_EQ(Stored("CallLog"), "50");
    ASSERT_TRUE(std::filesystem::exists(Installed("call.log")));
    EXPECT_NE(LogStore({"read", "call.log"}).find("capacity 50\n"), std::string::npos)
        << LogStore({"read", "call.log"});

    preferences = Open("Preferences", "Preferences");
    ASSERT_NE(preferences, 0u);
    ASSERT_TRUE(Shows(preferences, IDC_PREF_CALL_LOG, "text: 50\n"))
        << Ctl(preferences, IDC_PREF_CALL_LOG);
    ASSERT_TRUE(FocusByTab(preferences, IDC_PREF_CALL_LOG)) << Ctl(preferences, IDC_PREF_CALL_LOG);
    Key("End");
    Key("BackSpace");
    Key("BackSpace");
    Type("2000000");
    ASSERT_TRUE(Shows(preferences, IDC_PREF_CALL_LOG, "text: 2000000\n"))
        << Ctl(preferences, IDC_PREF_CALL_LOG);
    ASSERT_NO_FATAL_FAILURE(Click(preferences, IDOK));
    ASSERT_TRUE(WaitFor([&] {
        return UiLog().find("Please enter an integer between 0 and 1000000.") != std::string::npos;
    })) << UiLog();
    EXPECT_TRUE(IsWindow(preferences));
    ASSERT_NO_FATAL_FAILURE(Click(preferences, IDCANCEL));
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(preferences); }));
    EXPECT_EQ(Stored("CallLog"), "50");
    EXPECT_NE(LogStore({"read", "call.log"}).find("capacity 50\n"), std::string::npos);
    EXPECT_EQ(Exit(), 0);
}

// Two calls, the older with the larger transfer and the name first in order: the list opens
// with the newer, "Small", on top.
constexpr char kSmallFirst[] = "item 0: Sun Sep  9 02:46:40 2001 | Small |";
constexpr char kBigFirst[] = "item 0: Sun Sep  9 01:46:40 2001 | Big |";

class CallHistorySortDisplayTest : public DialerDialogsDisplayTest {
protected:
    // The dialer started with the two calls logged, and Call History opened from its menu.
    HWND OpenCallHistory() {
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"create", "call.log", "ACTV", "10"},
                 {"append", "call.log", "Big", "5550001", "1000000000"},
                 {"end", "call.log", "1", "2048", "512000", "1000000600"},
                 {"append", "call.log", "Small", "5550002", "1000003600"},
                 {"end", "call.log", "2", "1024", "1024", "1000004200"}})
            LogStore(step);
        Setting(u"CallLog", 10);
        StartDialer();
        if (HasFatalFailure()) return 0;
        HWND calls = Open("Call History", "Call History");
        EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, kSmallFirst)) << Ctl(calls, IDC_CALL_LIST);
        return calls;
    }
};

// The bar stands above the client area, and the list below it; a press on a title opens its
// menu and reaches nothing under it. Sort's items open their sub-menus under the pointer, and
// each pick sorts the list.
TEST_F(CallHistorySortDisplayTest, SortMenuByThePointer) {
    HWND calls = OpenCallHistory();
    ASSERT_NE(calls, 0u);
    const RECT bar = RectOf(calls, OBJID_MENU), list = RectOf(calls, IDC_CALL_LIST);
    EXPECT_GE(list.top, bar.bottom) << Ctl(calls, OBJID_MENU) << Ctl(calls, IDC_CALL_LIST);
    EXPECT_NE(Ctl(calls, OBJID_MENU).find("\ntext: File Edit Sort\n"), std::string::npos)
        << Ctl(calls, OBJID_MENU);

    HWND popup = PressTitle(calls, kLogMenu, "Sort");
    ASSERT_NE(popup, 0u) << "the press on Sort opened nothing";
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(popup); }));
    EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, kSmallFirst, 500)) << Ctl(calls, IDC_CALL_LIST);

    const struct {
        const char* item;
        const char* order;
        const char* first;
    } kPicks[] = {
        {"Transmitted (kB)", "Descending", kBigFirst},
        {"Date/Time", "Descending", kSmallFirst},
        {"Connection", "Ascending", kBigFirst},
    };
    for (const auto& pick : kPicks) {
        SCOPED_TRACE(std::string(pick.item) + " " + pick.order);
        ASSERT_NO_FATAL_FAILURE(
            PickMenu(calls, kLogMenu, "Sort", pick.item, kSortOrders, pick.order));
        EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, pick.first)) << Ctl(calls, IDC_CALL_LIST);
        EXPECT_TRUE(WaitFor([] { return Popups().empty(); }));
    }
    ASSERT_NO_FATAL_FAILURE(CloseLog(calls));
    EXPECT_EQ(Exit(), 0);
}

// Alt and S open Sort with its first item selected; Right and Enter open an item's sub-menu,
// Left and Escape close one level, the arrows move and Enter picks.
TEST_F(CallHistorySortDisplayTest, SortMenuByKeys) {
    HWND calls = OpenCallHistory();
    ASSERT_NE(calls, 0u);
    const struct {
        std::vector<const char*> keys;
        size_t popups;  // up after the keys
        const char* first;
    } kSteps[] = {
        {{"alt+s"}, 1, kSmallFirst},
        {{"Right"}, 2, kSmallFirst},
        {{"Left"}, 1, kSmallFirst},
        {{"Escape"}, 0, kSmallFirst},
        // Date/Time, Ascending.
        {{"alt+s", "Right", "Return"}, 0, kBigFirst},
        // Connection, Descending.
        {{"alt+s", "Down", "Return", "Down", "Return"}, 0, kSmallFirst},
    };
    for (const auto& step : kSteps) {
        std::string keys;
        for (const char* key : step.keys) {
            keys += std::string(key) + " ";
            Key(key);
        }
        SCOPED_TRACE(keys);
        EXPECT_TRUE(WaitFor([&] { return Popups().size() == step.popups; }))
            << Popups().size() << " pop-ups up";
        EXPECT_TRUE(Shows(calls, IDC_CALL_LIST, step.first)) << Ctl(calls, IDC_CALL_LIST);
    }
    ASSERT_NO_FATAL_FAILURE(CloseLog(calls));
    EXPECT_EQ(Exit(), 0);
}

}  // namespace
