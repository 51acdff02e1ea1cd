// The handheld's installer as the setup tests run it: a Pocket PC device with its browser, the
// build's Halvoran_PPC.CAB installed and removed with the built hostctl, the setup library's
// dialogs worked with the display's own mouse (xdotool) as a user would, its message boxes
// answered from a file.
#pragma once

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/own_network.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/wait.h"

namespace ce_setup_test {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

inline constexpr char16_t kParameters[] = u"Software\\Halvoran\\Proxy\\Parameters";
inline constexpr char16_t kInternetSettings[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";
inline constexpr char16_t kUserAgent[] =
    u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings\\User Agent";
inline constexpr char kPackage[] = "Halvoran for Pocket PC";

inline std::string Hostctl() {
    return (BinDir() / "hostctl").string();
}
inline fs::path BuiltCabinet() {
    return BinDir().parent_path() / "share" / "cab" / "Halvoran_PPC.CAB";
}

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Narrow(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class CeSetupTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        // The installations start the client, whose local proxy listens on the fixed port 8000.
        if (const std::string why = testing_support::EnterOwnNetwork(); !why.empty())
            GTEST_SKIP() << why;
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        auto placed = RunProcess({Hostctl(), "install", "pocketpc"});
        ASSERT_EQ(placed.exitCode, 0) << placed.err;
        Answers("");
    }

    // Message boxes from now on are answered from these lines, the first first.
    void Answers(const std::string& lines) {
        fs::remove(Device() / "run" / "answers.pos");
        SetAnswers(lines);
    }

    // Registry helpers over HKEY_CURRENT_USER unless a root is given.
    static std::string Text(const char16_t* key, const char16_t* name,
                            HKEY root = HKEY_CURRENT_USER) {
        auto v = testing_support::registry::Read(key, name, root);
        if (v.rc != ERROR_SUCCESS || v.type != REG_SZ) return "<missing>";
        std::u16string text(reinterpret_cast<const char16_t*>(v.bytes.data()), v.bytes.size() / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return Narrow(text);
    }
    static DWORD Dword(const char16_t* key, const char16_t* name) {
        auto v = testing_support::registry::Read(key, name);
        DWORD value = 0xDEADBEEF;
        if (v.rc == ERROR_SUCCESS && v.bytes.size() == 4) std::memcpy(&value, v.bytes.data(), 4);
        return value;
    }
    static void SetText(const char16_t* key, const char16_t* name, const std::string& text) {
        testing_support::registry::SetString(key, name, std::u16string(text.begin(), text.end()));
    }

    // A dialog of the device with this title, waited for.
    static HWND WaitForDialog(const char16_t* title, int ms = 30000) {
        HWND found = 0;
        WaitFor([&] { return (found = FindWindowW(u"#32770", title)) != 0; }, ms);
        return found;
    }
    // The control of another process's dialog that shows `text` (ids are its process's own).
    static HWND Control(HWND dialog, const std::u16string& text) {
        for (HWND c = GetWindow(dialog, GW_CHILD); c != 0; c = GetWindow(c, GW_HWNDNEXT)) {
            WCHAR buffer[128] = {};
            GetWindowTextW(c, buffer, 128);
            if (text == buffer) return c;
        }
        return 0;
    }
    // Clicks the control with the display's mouse. Dialogs of tests that share the display
    // sit at its top left: the dialog is moved away from them and raised first.
    static bool Click(HWND dialog, const std::u16string& text) {
        HWND control = Control(dialog, text);
        if (control == 0) return false;
        const std::string window = std::to_string(dialog);
        RunProcess(
            {"xdotool", "windowmove", "--sync", window, "500", "300", "windowraise", window});
        RECT r{};
        if (!WaitFor([&] { return GetWindowRect(control, &r) && r.left >= 500; }, 10000))
            return false;
        return RunProcess({"xdotool", "mousemove", std::to_string((r.left + r.right) / 2),
                           std::to_string((r.top + r.bottom) / 2), "click", "1"})
                   .exitCode == 0;
    }
    // Accepts the licence agreement ("Accept & Install", 103) once it shows.
    bool AcceptLicence() {
        HWND dialog = WaitForDialog(u"Install Halvoran");
        return dialog != 0 && Click(dialog, u"Accept && Install") &&
               WaitFor([&] { return !IsWindow(dialog); }, 20000);
    }
    // Finishes "Setup Complete", ticking the greeting box first when asked to.
    bool FinishSetup(bool tick = false) {
        HWND dialog = WaitForDialog(u"Setup Complete");
        if (dialog == 0 || (tick && !Click(dialog, u"View Halvoran Greeting page. "))) return false;
        return Click(dialog, u"Finish") && WaitFor([&] { return !IsWindow(dialog); }, 20000);
    }

    std::unique_ptr<ChildProcess> StartInstall(const fs::path& cabinet = BuiltCabinet()) {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{Hostctl(), "cab", "install", cabinet.string()});
    }
    // Installs the cabinet, accepting the licence and finishing "Setup Complete" unticked;
    // the installer's exit code.
    int Install(const fs::path& cabinet = BuiltCabinet()) {
        auto installer = StartInstall(cabinet);
        EXPECT_TRUE(AcceptLicence()) << UiLog();
        EXPECT_TRUE(FinishSetup()) << UiLog();
        return installer->Wait();
    }

    static HWND ClientWindow() { return FindWindowW(u"Halvoran", u"Halvoran"); }
    // Closes the running client and waits for its process to end, not only its window: until
    // then its image is in use and cannot be deleted or replaced.
    static bool StopClient() {
        const pid_t client = ClientPid();
        if (client == 0) return true;
        PostMessageW(ClientWindow(), WM_CLOSE, 0, 0);
        return WaitFor([&] { return ClientWindow() == 0 && Ended(client); });
    }
    // Whether a process is gone or only waits to be reaped.
    static bool Ended(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return true;
        const size_t name = line.rfind(')');
        return name == std::string::npos || line.compare(name, 3, ") Z") == 0;
    }
    static pid_t ClientPid() {
        DWORD pid = 0;
        if (HWND hWnd = ClientWindow()) GetWindowThreadProcessId(hWnd, &pid);
        return static_cast<pid_t>(pid);
    }

    std::vector<std::string> Notifications() const {
        auto list = RunProcess({Hostctl(), "notify", "list"});
        std::vector<std::string> lines;
        std::istringstream in(list.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The package's files on the device.
    bool Installed(const char* name) const {
        return fs::exists(Fs(std::string("Program Files/Halvoran/") + name));
    }
};

}  // namespace ce_setup_test
