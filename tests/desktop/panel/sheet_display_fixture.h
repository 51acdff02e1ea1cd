// The settings sheet as its user meets it: the installed Control Panel (`control`) opens the
// installed applet on a desktop device, and the sheet is worked from the display (xdotool keys
// and clicks) while the stand-in desktop client runs or not. Tests see what another program
// sees: the registry, run/ui.log, the debugger output and the texts of the sheet's windows.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialup_values.h"
#include "panel_device.h"
#include "support/registry.h"

namespace panel_display {

namespace fs = std::filesystem;
namespace reg = testing_support::registry;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

constexpr const char* kClientKey = "SOFTWARE\\Halvoran\\Client\\hvclient";
constexpr char16_t kClientKeyW[] = u"SOFTWARE\\Halvoran\\Client\\hvclient";

struct Child {
    HWND hwnd;
    std::string cls, title;
};

// The windows below `parent`, in every process, depth first.
inline void Descendants(HWND parent, std::vector<Child>& out) {
    for (HWND c = GetWindow(parent, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {}, title[256] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, title, sizeof title);
        out.push_back({c, cls, title});
        Descendants(c, out);
    }
}

// A visible window below `sheet` of that class (and title, when given).
inline HWND Find(HWND sheet, const char* cls, const char* title = nullptr) {
    std::vector<Child> all;
    Descendants(sheet, all);
    for (const Child& c : all)
        if (c.cls == cls && (title == nullptr || c.title == title) && IsWindowVisible(c.hwnd))
            return c.hwnd;
    return 0;
}

inline std::string Num(long value) {
    return std::to_string(value);
}

class SheetOnTheDisplayTest : public PanelDeviceTest {
protected:
    void SetUp() override {
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        PanelDeviceTest::SetUp();
        SetProfile("Network", "HostName", "testpc.example.net");
        SetProfile("Device", "VolumeSerial", "3803430231");  // machine number 42
        reg::SetString(kClientKeyW, u"Language", u"XX", HKEY_LOCAL_MACHINE);
        reg::SetDword(kClientKeyW, u"EMailOptimizationEnabled", 0, HKEY_LOCAL_MACHINE);
        panel_testing::StoreDialupDefaults();  // opening writes none of its own
        SetAnswers("");
    }
    void TearDown() override {
        if (control_ && !control_->Ended()) {
            control_->Kill(SIGKILL);
            control_->Wait();
        }
        if (client_) {
            client_->Kill(SIGKILL);
            client_->Wait();
        }
        PanelDeviceTest::TearDown();
    }

    // `control HVPANEL.cpl` until the sheet "[2307]" is up, moved away from other tests'
    // windows and above them.
    HWND Open() {
        errors_ = (Device() / "control.err").string();
        control_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errors_,
                                     (testing_support::BinDir() / "hostctl").string(), "run",
                                     "C:\\Windows\\control.exe", "HVPANEL.cpl"});
        HWND sheet = 0;
        EXPECT_TRUE(WaitFor(
            [&] { return (sheet = FindWindowA(nullptr, "[2307]")) != 0 || control_->Ended(); }));
        if (sheet == 0) return 0;
        SendMessageA(sheet, WM_NULL, 0, 0);  // answered once the sheet's loop runs
        // The frame the host drew around the sheet is the X window to move.
        auto frame = RunProcess({"xprop", "-id", Num(sheet), "_HOST_FRAME"});
        const size_t mark = frame.out.find('#');
        EXPECT_NE(mark, std::string::npos) << frame.out << frame.err;
        const std::string outer = mark == std::string::npos
                                      ? Num(sheet)
                                      : Num(std::stol(frame.out.substr(mark + 1), nullptr, 0));
        RunProcess({"xdotool", "windowmove", "--sync", outer, "560", "300", "windowraise", outer});
        RECT r{};
        EXPECT_TRUE(WaitFor([&] {
            return GetWindowRect(sheet, &r) && r.left >= 560 && r.left < 600 && r.top >= 300 &&
                   r.top < 360;
        })) << r.left
            << "," << r.top;
        return sheet;
    }
    // Keys and text to the sheet, which gives them to its focus.
    static void Keys(HWND sheet, const std::vector<std::string>& keys) {
        for (const std::string& k : keys) RunProcess({"xdotool", "key", "--window", Num(sheet), k});
    }
    // A click with the display's own pointer, `dy` pixels below the window's top, in the middle.
    static void ClickIn(HWND window, int dy = -1) {
        RECT r{};
        ASSERT_TRUE(GetWindowRect(window, &r));
        const int y = dy >= 0 ? r.top + dy : (r.top + r.bottom) / 2;
        auto run =
            RunProcess({"xdotool", "mousemove", Num((r.left + r.right) / 2), Num(y), "click", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // Shows the tab `steps` to the right of the first: by the keyboard (the tab row has the
    // focus at the start), or as the sheet's own message PSM_SETCURSEL.
    static HWND Tab(HWND sheet, int steps, const char* cls, const char* title = nullptr,
                    bool byKeys = false) {
        if (byKeys) {
            for (int i = 0; i < steps; ++i) Keys(sheet, {"Right"});
        } else {
            PostMessageA(sheet, PSM_SETCURSEL, static_cast<WPARAM>(steps), 0);
        }
        HWND found = 0;
        EXPECT_TRUE(WaitFor([&] { return (found = Find(sheet, cls, title)) != 0; }))
            << "no " << cls << " " << (title ? title : "");
        return found;
    }
    // Waits for `control` to end: its exit code; its standard error in Errors().
    int Closed() {
        if (!WaitFor([&] { return control_->Ended(); })) {
            ADD_FAILURE() << "the sheet stayed open\n" << UiLog();
            control_->Kill(SIGKILL);
        }
        int code = control_->Wait();
        std::ifstream in(errors_);
        errorText_.assign(std::istreambuf_iterator<char>(in), {});
        return code;
    }
    const std::string& Errors() const { return errorText_; }

    // The stand-in client with these commands, up to its window.
    // It finds its libraries on the build's module path, which the applet does not use.
    void StartClient(const std::vector<std::string>& commands, const char* until) {
        std::vector<std::string> argv{(testing_support::BinDir() / "hvclient").string()};
        argv.insert(argv.end(), commands.begin(), commands.end());
        setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
        client_ = std::make_unique<ChildProcess>(argv);
        unsetenv("HOST_MODULE_PATH");
        std::string line;
        while (client_->ReadLine(line) && line != until) {
        }
        ASSERT_EQ(line, until);
    }
    // The client key's values (names and bytes), for "nothing written".
    std::map<std::string, std::vector<BYTE>> ClientValues() {
        std::map<std::string, std::vector<BYTE>> values;
        HKEY key = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kClientKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return values;
        for (DWORD i = 0;; ++i) {
            char name[256];
            BYTE data[1024];
            DWORD nameSize = sizeof name, size = sizeof data, type = 0;
            if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &size) !=
                ERROR_SUCCESS)
                break;
            values[name] = std::vector<BYTE>(data, data + size);
        }
        RegCloseKey(key);
        return values;
    }
    // What control `id` of `window` shows, read from outside as `hostctl ctl` does, or "".
    static std::string Describe(HWND window, int id) {
        std::string text;
        return host::DescribeControl(window, id, text) ? text : std::string();
    }
    // The value of the line "name: value" in what control `id` of `window` shows.
    static std::string Shown(HWND window, int id, const std::string& name) {
        const std::string lines = "\n" + Describe(window, id);
        const size_t at = lines.find("\n" + name + ": ");
        if (at == std::string::npos) return "(none)";
        const size_t from = at + name.size() + 3;
        return lines.substr(from, lines.find('\n', from) - from);
    }
    // Clicks control `id` of `page` in its middle, `dx` pixels to the right of it (two clicks
    // apart by more than the display's double-click slop are two single clicks).
    static void ClickControl(HWND page, int id, int dx = 0) {
        RECT r{};
        ASSERT_EQ(std::sscanf(Shown(page, id, "rect").c_str(), "%d %d %d %d", &r.left, &r.top,
                              &r.right, &r.bottom),
                  4)
            << Describe(page, id);
        POINT middle{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
        ASSERT_TRUE(ClientToScreen(page, &middle));
        auto run = RunProcess({"xdotool", "mousemove", Num(middle.x), Num(middle.y), "click", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // The server page, shown by the sheet's own message (the spin is on it).
    // The page before it (the dial-up page) has spins too, which may still show until the
    // sheet has turned: the spin is looked for once the tab control shows the server's tab.
    static HWND ServerPage(HWND sheet) {
        PostMessageA(sheet, PSM_SETCURSEL, 1, 0);
        EXPECT_TRUE(WaitFor([&] {
            return Describe(sheet, IDC_PROPSHEET_TAB).find("item 1: [4682] (selected)\n") !=
                   std::string::npos;
        })) << Describe(sheet, IDC_PROPSHEET_TAB);
        HWND spin = Tab(sheet, 1, "msctls_updown32");
        return spin != 0 ? GetParent(spin) : 0;
    }
    // What the stand-in client heard since the last look, up to a message of the test's own
    // posted behind the applet's.
    std::string ClientHeard() {
        PostMessageA(FindWindowA(nullptr, "hvclient"), WM_USER + 1, 0, 0);
        std::string heard, line;
        while (client_->ReadLine(line) && line != "message 1025 0 0") heard += line + "\n";
        EXPECT_EQ(line, "message 1025 0 0");
        return heard;
    }
    std::unique_ptr<ChildProcess> control_, client_;
    std::string errors_, errorText_;
};

}  // namespace panel_display
