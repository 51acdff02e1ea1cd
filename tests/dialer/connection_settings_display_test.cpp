// The Connection Settings dialog as a user meets it: the installed dialer started with
// "hostctl run", its Settings button clicked and the dialog typed into with the display's own
// mouse and keyboard (xdotool), read back by "hostctl ctl" and "hostctl reg".
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/win32.h"
#include "modem_sim.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "support/wait.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;

constexpr char kDialerPath[] = "C:\\Program Files\\Corvex Dialer\\Corvex Dialer.exe";
constexpr char kRoot[] = "Software\\Corvex\\Corvex Dialer\\3.00.000";
constexpr char kEntries[] = "Software\\Corvex\\Corvex Dialer\\3.00.000\\Connectoids";

std::string Hostctl() {
    return (BinDir() / "hostctl").string();
}

std::string Hostrun(const std::vector<std::string>& command) {
    auto result = RunProcess(command);
    EXPECT_EQ(result.exitCode, 0) << command[0] << " " << command[1] << ": " << result.err;
    return result.out;
}

class ConnectionSettingsDisplayTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        for (std::vector<std::string> command :
             {std::vector<std::string>{"init", "--profile", "desktop"},
              {"install", "dialer"},
              {"install", "ras"}}) {
            command.insert(command.begin(), Hostctl());
            Hostrun(command);
        }
        modem_ = std::make_unique<testing_support::ModemSim>(Device(), std::vector<std::string>{});
        ASSERT_TRUE(modem_->Ready());
        Hostrun({Hostctl(), "modem", "add", "Test Modem", "COM3", modem_->Link().string()});
        Hostrun({Hostctl(), "reg", "set", "HKLM", std::string(kRoot) + "\\Devices\\@All", "Any",
                 "dword", "1"});
        auto entry = [&](const std::string& number, const std::string& name) {
            const std::string key = std::string(kEntries) + "\\" + number;
            Hostrun({Hostctl(), "reg", "set", "HKLM", key, "Name", "sz", name});
            Hostrun({Hostctl(), "reg", "set", "HKLM", key, "Control", "dword", "4294967295"});
            for (const char* value : {"Device", "DisplayPhone", "PhoneNumber", "Domain",
                                      "Optimization", "UserName", "Password"})
                Hostrun({Hostctl(), "reg", "set", "HKLM", key, value, "sz", ""});
        };
        entry("1", "New Connection");
        entry("2", "Work");
    }
    void TearDown() override {
        while (HWND window = FindWindowA(nullptr, "Corvex Dialer")) {
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            if (pid == 0) break;
            kill(static_cast<pid_t>(pid), SIGKILL);
            WaitFor([&] { return !IsWindow(window); }, 5000);
        }
        modem_.reset();
        DeviceTest::TearDown();
    }

    // A click at the middle of the window's control (its rectangle as hostctl gives it, in the
    // window's client area), by the display's pointer.
    static void Click(HWND window, int id, int below = -1) {
        const std::string text = Ctl(window, id);
        const size_t at = text.find("rect: ");
        ASSERT_NE(at, std::string::npos) << text;
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(text.c_str() + at, "rect: %d %d %d %d", &left, &top, &right, &bottom),
                  4)
            << text;
        // `below` >= 0: that many pixels below the control (an item of its open list).
        POINT p{(left + right) / 2, below < 0 ? (top + bottom) / 2 : bottom + below};
        ASSERT_TRUE(ClientToScreen(window, &p));
        Hostrun({"xdotool", "mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"});
    }
    static void Type(const char* text) { Hostrun({"xdotool", "type", "--delay", "20", text}); }
    static void Key(const char* key) { Hostrun({"xdotool", "key", key}); }
    static std::string Ctl(HWND window, int id) {
        return Hostrun({Hostctl(), "ctl", std::to_string(window), std::to_string(id)});
    }
    static std::string RegGet(const std::string& key, const char* value) {
        auto result = RunProcess({Hostctl(), "reg", "get", "HKCU", key, value});
        if (result.exitCode != 0) return "<missing>";
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    // Whether a control's description holds the text, waited for.
    static bool Shows(HWND window, int id, const std::string& text) {
        return WaitFor([&] { return Ctl(window, id).find(text) != std::string::npos; }, 10000, 50);
    }

    std::unique_ptr<testing_support::ModemSim> modem_;
};

TEST_F(ConnectionSettingsDisplayTest, ANewEntryTypedInAndSaved) {
    ChildProcess dialer({Hostctl(), "run", kDialerPath});
    HWND status = 0;
    ASSERT_TRUE(WaitFor([&] { return (status = FindWindowA(nullptr, "Corvex Dialer")) != 0; }));
    SendMessageA(status, WM_NULL, 0, 0);
    ASSERT_TRUE(Shows(status, 1102, "item 0: Work (selected)\n")) << Ctl(status, 1102);

    Click(status, 1115);
    HWND settings = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (settings = FindWindowA(nullptr, "Connection Settings")) != 0; }));
    ASSERT_TRUE(Shows(settings, 1023, "Work (selected)")) << Ctl(settings, 1023);

    // The entry list has the focus; "New Connection" is the item above "Work". The other
    // fields are reached by Tab: phone number, device, optimisation, user name, password.
    Key("Up");
    ASSERT_TRUE(Shows(settings, 1023, "My Connection (selected)")) << Ctl(settings, 1023);
    Key("Tab");
    Type("5551234");
    Key("Tab");
    Key("Down");
    ASSERT_TRUE(Shows(settings, 1028, "Test Modem (selected)")) << Ctl(settings, 1028);
    Key("Tab");
    Key("Tab");
    Type("work");
    Key("Tab");
    Type("n3w-pw");
    ASSERT_TRUE(Shows(settings, 1115, "enabled")) << Ctl(settings, 1115);
    Click(settings, 1115);

    const std::string key = std::string(kEntries) + "\\1";
    ASSERT_TRUE(WaitFor([&] { return RegGet(key, "Name") != "<missing>"; }));
    EXPECT_TRUE(WaitFor([&] { return Ctl(settings, 1115).find("enabled") == std::string::npos; }))
        << Ctl(settings, 1115);
    EXPECT_EQ(RegGet(key, "Name"), "My Connection");
    EXPECT_EQ(RegGet(key, "PhoneNumber"), "5551234");
    EXPECT_EQ(RegGet(key, "DisplayPhone"), "5551234");
    EXPECT_EQ(RegGet(key, "Device"), "Test Modem");
    EXPECT_EQ(RegGet(key, "UserName"), "work");
    EXPECT_EQ(RegGet(key, "Control"), "4294967295");
    EXPECT_EQ(RegGet(kEntries, "Last"), "1");
    const std::string dump = Hostrun({Hostctl(), "reg", "dump", "HKCU", key});
    EXPECT_NE(dump.find("Password"), std::string::npos) << dump;
    EXPECT_NE(dump.find("binary"), std::string::npos) << dump;
    // The password is nowhere in the device, as text or as hexadecimal.
    const std::string hex = "6e33772d7077";
    for (const auto& file : std::filesystem::recursive_directory_iterator(Device())) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (char& c : bytes)
            if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
        EXPECT_EQ(bytes.find("n3w-pw"), std::string::npos) << file.path();
        EXPECT_EQ(bytes.find(hex), std::string::npos) << file.path();
    }

    // Closed, the status window lists the saved entry; opened again (the status window's list
    // has no selection now, so on the first entry), the next new entry is numbered on.
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }));
    EXPECT_TRUE(Shows(status, 1102, "My Connection")) << Ctl(status, 1102);
    Click(status, 1115);
    ASSERT_TRUE(
        WaitFor([&] { return (settings = FindWindowA(nullptr, "Connection Settings")) != 0; }));
    ASSERT_TRUE(Shows(settings, 1023, "item 0: My Connection (selected)")) << Ctl(settings, 1023);
    Key("Down");
    EXPECT_TRUE(Shows(settings, 1023, "My Connection #2 (selected)")) << Ctl(settings, 1023);
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }));
    PostMessageA(status, WM_COMMAND, 32797, 0);
    EXPECT_EQ(dialer.Wait(), 0);
}

}  // namespace
