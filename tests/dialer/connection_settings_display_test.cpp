// The Connection Settings dialog as a user meets it: the installed dialer started with
// "hostctl run", its Settings button clicked and the dialog typed into with the display's own
// mouse and keyboard (xdotool), read back by "hostctl ctl" and "hostctl reg"; the entry saved
// is then dialled, and logs in to the simulated modem.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device_files.h"
#include "dialer_display.h"
#include "host/win32.h"
#include "installed_dialer.h"
#include "support/ras_fixture.h"

namespace {

using testing_support::ChildProcess;
using testing_support::RunProcess;
using testing_support::WaitFor;
using namespace dialer_tests;
namespace reg = testing_support::registry;

constexpr char kEntries[] = "Software\\Corvex\\Corvex Dialer\\3.00.000\\Connectoids";

std::string Hostrun(const std::vector<std::string>& command) {
    auto result = RunProcess(command);
    EXPECT_EQ(result.exitCode, 0) << command[0] << " " << command[1] << ": " << result.err;
    return result.out;
}

// The modem answers the login of "work" with the password that the test types in; the dialer
// dials through the device's dial-up daemon, ended afterwards.
class ConnectionSettingsDisplayTest : public ras_tests::RasTest {
protected:
    void SetUp() override {
        RasTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        SetAnswers("");
        for (std::vector<std::string> command :
             {std::vector<std::string>{"init", "--profile", "desktop"},
              {"install", "dialer"},
              {"install", "ras"}}) {
            command.insert(command.begin(), HostctlPath());
            Hostrun(command);
        }
        ASSERT_NO_FATAL_FAILURE(StartModem({"--login", "work:n3w-pw"}));
        Hostrun({HostctlPath(), "modem", "add", "Test Modem", "COM3", modem_->Link().string(),
                 "--login"});
        const HKEY lm = HKEY_LOCAL_MACHINE;
        const std::u16string root = u"Software\\Corvex\\Corvex Dialer\\3.00.000";
        reg::SetDword(root + u"\\Devices\\@All", u"Any", 1, lm);
        reg::SetDword(root + u"\\Devices\\Test Modem", u"rTiming", 125, lm);
        auto entry = [&](const char16_t* number, const char16_t* name) {
            const std::u16string key = root + u"\\Connectoids\\" + number;
            reg::SetString(key, u"Name", name, lm);
            reg::SetDword(key, u"Control", 4294967295u, lm);
            for (const char16_t* value : {u"Device", u"DisplayPhone", u"PhoneNumber", u"Domain",
                                          u"Optimization", u"UserName", u"Password"})
                reg::SetString(key, value, u"", lm);
        };
        entry(u"1", u"New Connection");
        entry(u"2", u"Work");
    }
    void TearDown() override {
        KillDialers();
        RasTest::TearDown();
    }

    static std::string RegGet(const std::string& key, const char* value) {
        auto result = RunProcess({HostctlPath(), "reg", "get", "HKCU", key, value});
        if (result.exitCode != 0) return "<missing>";
        while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
        return result.out;
    }
    // No file of the device holds the password, as text or as hexadecimal.
    void ExpectNoPasswordInTheDevice() const {
        EXPECT_EQ(FilesHolding(Device(), "n3w-pw"), std::vector<std::string>{});
    }
};

TEST_F(ConnectionSettingsDisplayTest, ANewEntryTypedInAndSaved) {
    ChildProcess dialer({HostctlPath(), "run", kDialerPath});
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
    const std::string dump = Hostrun({HostctlPath(), "reg", "dump", "HKCU", key});
    EXPECT_NE(dump.find("Password"), std::string::npos) << dump;
    EXPECT_NE(dump.find("binary"), std::string::npos) << dump;
    ExpectNoPasswordInTheDevice();

    // Closed, the status window lists the saved entry and keeps its own selected; opened again
    // on that entry, the next new entry (the item above "Work") is numbered on.
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }));
    EXPECT_TRUE(Shows(status, 1102, "item 0: My Connection\n")) << Ctl(status, 1102);
    EXPECT_TRUE(Shows(status, 1102, "Work (selected)")) << Ctl(status, 1102);
    Click(status, 1115);
    ASSERT_TRUE(
        WaitFor([&] { return (settings = FindWindowA(nullptr, "Connection Settings")) != 0; }));
    ASSERT_TRUE(Shows(settings, 1023, "Work (selected)")) << Ctl(settings, 1023);
    Key("Up");
    EXPECT_TRUE(Shows(settings, 1023, "My Connection #2 (selected)")) << Ctl(settings, 1023);
    Key("Escape");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); }));

    // Chosen in the status window (the item above "Work"), the new entry dials and logs in with
    // what was typed.
    ASSERT_TRUE(FocusByTab(status, 1102)) << Ctl(status, 1102);
    Key("Up");
    ASSERT_TRUE(Shows(status, 1102, "My Connection (selected)")) << Ctl(status, 1102);
    Click(status, 1111);
    EXPECT_TRUE(Shows(status, 1049, "text: Connected\n", 30000)) << Ctl(status, 1049);
    EXPECT_TRUE(modem_->WaitForLine("ATDT5551234"));
    EXPECT_TRUE(modem_->WaitForLine("# login user=work accepted"));
    ASSERT_TRUE(Shows(status, 1111, "text: &Disconnect\n")) << Ctl(status, 1111);
    Click(status, 1111);
    EXPECT_TRUE(Shows(status, 1111, "text: &Connect\n")) << Ctl(status, 1111);
    ExpectNoPasswordInTheDevice();
    PickMenu(status, kMainMenu, "File", "Exit");
    EXPECT_EQ(dialer.Wait(), 0);
}

// Enter with a change made asks whether to save it, whatever button the template makes its
// default; No closes the dialog and keeps the entry as it was.
TEST_F(ConnectionSettingsDisplayTest, EnterWithAChangeAsksFromTheDisplay) {
    SetAnswers("NO\n");
    ChildProcess dialer({HostctlPath(), "run", kDialerPath});
    HWND status = 0;
    ASSERT_TRUE(WaitFor([&] { return (status = FindWindowA(nullptr, "Corvex Dialer")) != 0; }));
    SendMessageA(status, WM_NULL, 0, 0);
    Click(status, 1115);
    HWND settings = 0;
    ASSERT_TRUE(
        WaitFor([&] { return (settings = FindWindowA(nullptr, "Connection Settings")) != 0; }));
    ASSERT_TRUE(Shows(settings, 1023, "Work (selected)")) << Ctl(settings, 1023);
    ASSERT_TRUE(FocusByTab(settings, 1026)) << Ctl(settings, 1026);
    Type("5559999");
    ASSERT_TRUE(Shows(settings, 1115, "enabled")) << Ctl(settings, 1115);
    Key("Return");
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(settings); })) << UiLog();
    EXPECT_NE(UiLog().find("caption=\"Save Connection Settings\""), std::string::npos) << UiLog();
    auto phone =
        RunProcess({HostctlPath(), "reg", "get", "HKLM",
                    "Software\\Corvex\\Corvex Dialer\\3.00.000\\Connectoids\\2", "PhoneNumber"});
    EXPECT_EQ(phone.out, "\n");
    PickMenu(status, kMainMenu, "File", "Exit");
    EXPECT_EQ(dialer.Wait(), 0);
}

}  // namespace
