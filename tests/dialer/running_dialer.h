// The installed Windows dialer running on the real parts, as its end-to-end tests work it: a
// simulated modem on COM3 with a login (modemsim), installed as "Test Modem", the machine's entry
// "Work" for it, the device's dial-up daemon (rasd, started by the dial-up library). The program
// is started with "hostctl run"; what it shows is read as "hostctl ctl" reads it, its logs with
// tests/peers/logstore.py, its message boxes from run/ui.log; the display's own mouse clicks it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/ras.h"
#include "host/shell.h"
#include "host/text.h"
#include "host/win32.h"
#include "installed_dialer.h"
#include "support/ras_fixture.h"

namespace dialer_tests {

inline const std::u16string kRoot = u"Software\\Corvex\\Corvex Dialer\\3.00.000";
inline const std::u16string kEntry = kRoot + u"\\Connectoids\\1";

// The status window's controls and commands.
inline constexpr int kStatusText = 1049;
inline constexpr int kConnect = 1111;
inline constexpr int kStateLine1 = 1022;
inline constexpr int kStateLine2 = 1082;
inline constexpr int kBytesIn = 1032;
inline constexpr int kBytesOut = 1034;
inline constexpr int kPrecall = 1013;
inline constexpr WPARAM kExit = 32797;

class DialerTest : public ras_tests::RasTest {
protected:
    void SetUp() override {
        RasTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        // Every message box is answered with its default button unless a test says otherwise.
        SetAnswers("");
        ASSERT_NO_FATAL_FAILURE(InstallDialer(Hostctl()));
    }
    void TearDown() override {
        KillDialers();
        if (dialer_) dialer_->Wait();
        dialer_.reset();
        RasTest::TearDown();
    }

    // The modem with the user "work" and the switches, installed as device_ ("Test Modem") on
    // COM3, the machine's entry "Work" for it with a plain password, both logs kept; for the
    // tests that click, the window placed apart from other tests' windows and above them.
    void Provision(std::vector<std::string> switches = {}) {
        namespace reg = testing_support::registry;
        switches.insert(switches.begin(), {"--login", "work:s3cret-pw"});
        ASSERT_NO_FATAL_FAILURE(StartModem(switches));
        auto added = testing_support::RunProcess(
            {Hostctl(), "modem", "add", device_, "COM3", modem_->Link().string(), "--login"});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        const HKEY lm = HKEY_LOCAL_MACHINE;
        const std::u16string device = host::Utf8ToWide(device_);
        reg::SetDword(kRoot + u"\\Devices\\" + device, u"rTiming", 125, lm);
        // The settle after each opening of the port is a real wait, not what these tests look
        // at: kept short.
        reg::SetDword(kRoot + u"\\Devices\\" + device, u"iDelay", 50, lm);
        reg::SetString(kEntry, u"Name", u"Work", lm);
        reg::SetString(kEntry, u"Device", device, lm);
        reg::SetString(kEntry, u"PhoneNumber", u"5551234", lm);
        reg::SetString(kEntry, u"UserName", u"work", lm);
        reg::SetString(kEntry, u"Password", u"s3cret-pw", lm);
        reg::SetDword(kRoot, u"CallLog", 10, lm);
        reg::SetDword(kRoot, u"AlertLog", 10, lm);
        if (clicks_) {
            // Where the tests that click find it, above other tests' windows.
            reg::SetDword(kRoot, u"PosX", 600);
            reg::SetDword(kRoot, u"PosY", 40);
            reg::SetDword(kRoot, u"Topmost", 1);
        }
    }

    void StartDialer() {
        dialer_ = std::make_unique<testing_support::ChildProcess>(
            std::vector<std::string>{Hostctl(), "run", kDialerPath});
        ASSERT_TRUE(testing_support::WaitFor(
            [&] { return (window_ = FindWindowA(nullptr, kDialerTitle)) != 0; }));
        // Answered once the dialog's modal loop runs: start-up is over by then.
        SendMessageA(window_, WM_NULL, 0, 0);
        ASSERT_TRUE(testing_support::WaitFor([&] { return IsWindowVisible(window_); }));
    }
    // File > Exit, as the menu posts it; the dialer's exit code.
    int Exit() {
        PostMessageA(window_, WM_COMMAND, kExit, 0);
        int code = dialer_->Wait();
        dialer_.reset();
        return code;
    }

    // What `hostctl ctl` tells of the control (read as it reads it, without a process each
    // time), and its text.
    static std::string CtlOf(HWND window, int id) {
        std::string text;
        return host::DescribeControl(window, id, text) ? text
                                                       : "<no control " + std::to_string(id) + ">";
    }
    std::string Ctl(int id) const { return CtlOf(window_, id); }
    static std::string TextOf(const std::string& ctl) {
        const size_t at = ctl.find("text: ");
        const size_t end = ctl.find("\nstate: ", at);
        if (at == std::string::npos || end == std::string::npos) return "<no text>";
        return ctl.substr(at + 6, end - at - 6);
    }
    std::string Text(int id) const { return TextOf(Ctl(id)); }
    // Whether the control's states include the word.
    static bool HasState(const std::string& ctl, const std::string& word) {
        const size_t at = ctl.find("\nstate: ");
        if (at == std::string::npos) return false;
        std::istringstream words(ctl.substr(at + 8, ctl.find('\n', at + 8) - at - 8));
        for (std::string w; words >> w;)
            if (w == word) return true;
        return false;
    }
    static std::string IconOf(const std::string& ctl) {
        const size_t at = ctl.find("\nicon: ");
        if (at == std::string::npos) return "-";
        return ctl.substr(at + 7, ctl.find('\n', at + 7) - at - 7);
    }
    // Waits until the window's control shows the text; false (after a failure naming what it
    // showed) when it does not.
    static bool WaitTextOf(HWND window, int id, const std::string& text, int ms = 20000) {
        std::string seen;
        if (testing_support::WaitFor([&] { return (seen = TextOf(CtlOf(window, id))) == text; }, ms,
                                     50))
            return true;
        ADD_FAILURE() << "control " << id << " shows \"" << seen << "\", not \"" << text << "\"";
        return false;
    }
    bool WaitText(int id, const std::string& text, int ms = 20000) const {
        return WaitTextOf(window_, id, text, ms);
    }

    // Presses the button as a posted click (the display's mouse is not needed).
    void Press(int id) const {
        PostMessageA(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                     static_cast<LPARAM>(GetDlgItem(window_, id)));
    }

    // Connects "Work" and waits for the window to show it.
    void ConnectByCommand() {
        Press(kConnect);
        ASSERT_TRUE(WaitText(kStatusText, "Connected\n"));
        ASSERT_TRUE(WaitText(kConnect, "&Disconnect"));
    }

    // Clicks the window's control with the display's mouse, at the middle of the rectangle
    // that `hostctl ctl` gives (in the window's client area).
    void Click(HWND window, int id) const {
        auto ctl = testing_support::RunProcess(
            {Hostctl(), "ctl", std::to_string(window), std::to_string(id)});
        ASSERT_EQ(ctl.exitCode, 0) << ctl.err;
        RECT r{};
        const size_t at = ctl.out.find("\nrect: ");
        ASSERT_NE(at, std::string::npos) << ctl.out;
        ASSERT_EQ(std::sscanf(ctl.out.c_str() + at, "\nrect: %d %d %d %d", &r.left, &r.top,
                              &r.right, &r.bottom),
                  4);
        ASSERT_NO_FATAL_FAILURE(ClickAt(window, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    }
    void Click(int id) const { Click(window_, id); }
    // Clicks the window at a point of its client area, the window raised first (above
    // whatever other tests show).
    static void ClickAt(HWND window, POINT point) {
        ASSERT_TRUE(ClientToScreen(window, &point));
        testing_support::RunProcess({"xdotool", "windowraise", std::to_string(window)});
        auto run = testing_support::RunProcess({"xdotool", "mousemove", std::to_string(point.x),
                                                std::to_string(point.y), "click", "1"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    std::filesystem::path Installed(const char* name) const {
        return Fs("C/Program Files/Corvex Dialer") / name;
    }
    static std::vector<std::string> Lines(const std::filesystem::path& file) {
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static std::string Whole(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The log's records as logstore.py reads them: their fields after slot and number.
    std::vector<std::vector<std::string>> Records(const char* log) const {
        auto result = testing_support::RunProcess(
            {"python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/logstore.py", "read",
             Installed(log).string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::vector<std::vector<std::string>> records;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("record\t")) continue;
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
            fields.erase(fields.begin(), fields.begin() + 3);
            records.push_back(fields);
        }
        return records;
    }
    // The alerts' texts, one a line.
    std::string Alerts() const {
        std::string texts;
        for (const auto& alert : Records("alerts.log")) texts += alert[2] + "\n";
        return texts;
    }
    // The message boxes the dialer showed, as run/ui.log has them.
    std::string Boxes() const { return UiLog(); }
    static std::string RasText(DWORD error) {
        WCHAR text[256] = {};
        RasGetErrorStringW(error, text, 256);
        return host::WideToUtf8(text);
    }
    size_t Dials() const {
        auto commands = modem_->Commands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), "ATDT5551234"));
    }

    std::unique_ptr<testing_support::ChildProcess> dialer_;
    HWND window_ = 0;
    bool clicks_ = false;
    // The name the modem is installed under.
    std::string device_ = "Test Modem";
};

}  // namespace dialer_tests
