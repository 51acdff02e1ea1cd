// Installing the client's cabinet on a Pocket PC: the licence, the device checks before it,
// what Install_Exit leaves behind (platform library name, wake-up notification, the client
// started through its shortcut), and the wake-up reaching the running client.
#include <gtest/gtest.h>

#include "ce_support.h"

namespace ce_setup_test {
namespace {

using CabInstallTest = CeSetupTest;

TEST_F(CabInstallTest, PocketPcInstallStartsTheClientAndWakesIt) {
    ASSERT_EQ(Install(), 0) << UiLog();
    for (const char* file : {"Halvoran PPC.exe", "PocketPlat.dll"})
        EXPECT_TRUE(Installed(file)) << file;
    EXPECT_TRUE(fs::exists(Fs("Windows/Start Menu/Programs/Halvoran.lnk")));
    EXPECT_TRUE(fs::exists(Fs("Windows/AppMgr/Halvoran for Windows CE.DAT")));
    EXPECT_EQ(Text(u"Software\\Halvoran\\Platform", u"PlatformName"), "PocketPlat.dll");
    EXPECT_EQ(Text(kParameters, u"Programs"), "\\Program Files\\Halvoran");
    EXPECT_EQ(Text(u"SOFTWARE\\Apps\\Halvoran for Pocket PC", u"InstallDir", HKEY_LOCAL_MACHINE),
              "\\Program Files\\Halvoran");
    // The setup library stays outside the program folder, for the removal.
    EXPECT_TRUE(fs::exists(Fs("Windows/AppMgr/Halvoran for Pocket PC.dll")));

    // The shortcut was opened with no parameters (box unticked), and started the client.
    const std::string log = UiLog();
    const std::string opened =
        "verb=\"open\" file=\"\\\\Windows\\\\Start Menu\\\\Programs\\\\Halvoran.lnk\" "
        "parameters=\"\"";
    size_t at = log.find(opened);
    ASSERT_NE(at, std::string::npos) << log;
    std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("mask=0x440"), std::string::npos) << line;
    size_t process = line.find("process=");
    ASSERT_NE(process, std::string::npos) << line;
    EXPECT_NE(std::stoul(line.substr(process + 8)), 0u) << line;
    ASSERT_TRUE(WaitFor([] { return ClientWindow() != 0; })) << log;

    auto notifications = Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    const DWORD handle = Dword(kParameters, u"Notify");
    char expected[160];
    std::snprintf(expected, sizeof expected,
                  "0x%08x event=11 \"\\Program Files\\Halvoran\\Halvoran PPC.exe\" "
                  "\"WakeUpNotification\"",
                  handle);
    EXPECT_EQ(notifications[0], expected);

    // Waking the device runs the wake-up instance, which tells the running client.
    const pid_t client = ClientPid();
    auto woken = RunProcess({Hostctl(), "wakeup"});
    EXPECT_EQ(woken.exitCode, 0) << woken.err;
    const std::string handled = "CeHandleAppNotifications pid=" + std::to_string(client) + " path=";
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(Device() / "run/notify.log").find(handled) != std::string::npos;
    })) << ReadAll(Device() / "run/notify.log");
    EXPECT_EQ(ClientPid(), client);
}

// Each device that cannot take the client is told so before the licence, and the
// installation is cancelled after it: nothing of the package is placed, though `Programs`
// is written first.
TEST_F(CabInstallTest, UnfitDevicesCancelAfterTheLicence) {
    struct Case {
        const char* what;
        const char* key;    // profile.ini [Device] key, or nullptr
        const char* value;  // its value, or the browser's Version
        const char* box;    // the message box's text, or nullptr when none shows
        int exitCode;
    } kCases[] = {
        {"Windows CE 2", "OSMajor", "2", "error: Windows platform [3] version [2] incorrect", 1},
        {"one byte short", "StoreFreeBytes", "204799", "error: insufficient free storage [204799]",
         1},
        {"just enough store", "StoreFreeBytes", "204800", nullptr, 0},
        {"another browser", nullptr, "MSIE 4.01", nullptr, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh start for each case: no installation, no record of boxes.
        RunProcess({Hostctl(), "cab", "uninstall", kPackage});
        ASSERT_TRUE(StopClient());
        fs::remove(Device() / "run/ui.log");
        SetProfile("Device", "OSMajor", "3");
        SetProfile("Device", "StoreFreeBytes", "8388608");
        testing_support::registry::SetString(kUserAgent, u"Version", u"MSIE 3.02",
                                             HKEY_LOCAL_MACHINE);
        if (c.key != nullptr) {
            SetProfile("Device", c.key, c.value);
        } else {
            testing_support::registry::SetString(
                kUserAgent, u"Version", std::u16string(c.value, c.value + std::strlen(c.value)),
                HKEY_LOCAL_MACHINE);
        }
        Answers("OK\n");

        auto installer = StartInstall();
        ASSERT_TRUE(AcceptLicence()) << UiLog();
        if (c.exitCode == 0) {
            ASSERT_TRUE(FinishSetup()) << UiLog();
        }
        EXPECT_EQ(installer->Wait(), c.exitCode);

        const std::string log = UiLog();
        const size_t licence = log.find("SHInitDialog");
        ASSERT_NE(licence, std::string::npos) << log;
        const size_t box = log.find("MessageBox");
        if (c.box != nullptr) {
            EXPECT_NE(log.find(std::string("caption=\"Install Cancelled\" text=\"") + c.box + "\""),
                      std::string::npos)
                << log;
            EXPECT_LT(box, licence) << log;
        } else {
            EXPECT_EQ(box, std::string::npos) << log;
        }
        EXPECT_EQ(Installed("Halvoran PPC.exe"), c.exitCode == 0);
        EXPECT_EQ(Text(kParameters, u"Programs"), "\\Program Files\\Halvoran");
        if (c.exitCode != 0) {
            EXPECT_FALSE(fs::exists(Fs("Windows/AppMgr/Halvoran for Pocket PC.dll")));
            EXPECT_FALSE(fs::exists(Fs("Windows/AppMgr/Halvoran for Pocket PC.new.dll")));
            EXPECT_FALSE(testing_support::registry::KeyExists(
                u"SOFTWARE\\Apps\\Halvoran for Pocket PC", HKEY_LOCAL_MACHINE));
        }
    }
}

// A file that cannot be placed (a folder holds its name) is a failure the installer counts:
// Install_Exit then does nothing at all, and the installer reports the failure.
TEST_F(CabInstallTest, InstallExitIsIdleAfterFailures) {
    fs::create_directories(Fs("Program Files/Halvoran/PocketPlat.dll"));
    auto installer = StartInstall();
    ASSERT_TRUE(AcceptLicence()) << UiLog();
    EXPECT_EQ(installer->Wait(), 3);
    EXPECT_TRUE(Installed("Halvoran PPC.exe"));
    // No browser values saved, no platform name, no notification, no client started.
    EXPECT_EQ(Text(kParameters, u"ProxyServer"), "<missing>");
    EXPECT_EQ(Text(u"Software\\Halvoran\\Platform", u"PlatformName"), "<missing>");
    EXPECT_TRUE(Notifications().empty());
    EXPECT_EQ(UiLog().find("Halvoran.lnk"), std::string::npos) << UiLog();
    EXPECT_EQ(ClientWindow(), 0u);
}

// "Setup Complete" shows its title in the navigation bar; ticking its box shows our greeting
// page, shipped in the cabinet, in the device's browser.
TEST_F(CabInstallTest, SetupCompleteIsTitledAndItsGreetingPageShows) {
    auto installer = StartInstall();
    ASSERT_TRUE(AcceptLicence()) << UiLog();
    HWND dialog = WaitForDialog(u"Setup Complete");
    ASSERT_NE(dialog, 0u);
    HWND bar = FindWindowW(u"HostNavBar", u"Setup Complete");
    EXPECT_TRUE(bar != 0 && IsWindowVisible(bar)) << UiLog();
    ASSERT_TRUE(FinishSetup(true)) << UiLog();
    EXPECT_EQ(installer->Wait(), 0);
    EXPECT_TRUE(Installed("hvgreet.htm"));
    const fs::path log = Device() / "run" / "hostbrowse.log";
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(log).find("page file://\\Program Files\\Halvoran\\hvgreet.htm") !=
               std::string::npos;
    })) << ReadAll(log);
}

// Cancel in the licence tells the user, then cancels; the device checks had passed. The box
// keeps the front: the display's Return key answers it.
TEST_F(CabInstallTest, DecliningTheLicenceCancels) {
    unsetenv("HOST_ANSWERS");  // the box shows and waits for the display's key
    auto installer = StartInstall();
    HWND dialog = WaitForDialog(u"Install Halvoran");
    ASSERT_NE(dialog, 0u);
    ASSERT_TRUE(Click(dialog, u"Cancel"));
    HWND box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = FindWindowW(u"HostMessageBox", u"Warning")) != 0; }));
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == box; }));
    RunProcess({"xdotool", "key", "Return"});
    EXPECT_EQ(installer->Wait(), 1);
    EXPECT_NE(UiLog().find("caption=\"Warning\" text=\"Halvoran will not be installed.\""),
              std::string::npos)
        << UiLog();
    EXPECT_FALSE(Installed("Halvoran PPC.exe"));
}

// The desktop's install program hands the package to the Application Manager, which installs it
// into the handheld $HOST_HANDHELD names with hostctl's installer: the whole chain from a
// desktop device (beside this test's handheld) to the client running on the handheld.
TEST_F(CabInstallTest, TheDesktopInstallProgramInstallsOnTheHandheld) {
    const fs::path desktop = Device() / "desktop";
    auto init = RunProcess({Hostctl(), "init", "--profile", "desktop", desktop.string()});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    const fs::path source = desktop / "fs/C/Setup";
    fs::create_directories(source / "Halvoran");
    fs::copy_file(BuiltCabinet(), source / "Halvoran/Halvoran_PPC.CAB");
    std::ofstream(source / "Halvoran/Halvoran.ini")
        << "[CEAppManager]\r\nVersion=1.0\r\nComponent=Halvoran\r\n[Halvoran]\r\n"
           "Description=Halvoran\r\nCabFiles=Halvoran_PPC.CAB\r\n";
    std::ofstream(source / "Halvoran/cmain.ico") << "icon";
    fs::copy_file(BinDir() / "hvsetup", source / "hvsetup.exe");

    auto hvsetup =
        RunProcess({"env", "HOST_DEVICE=" + desktop.string(), "HOST_HANDHELD=" + Device().string(),
                    Hostctl(), "run", "C:\\Setup\\hvsetup.exe"});
    ASSERT_EQ(hvsetup.exitCode, 0) << hvsetup.err;
    // The handheld's installer asks its questions on the handheld.
    ASSERT_TRUE(AcceptLicence()) << UiLog();
    ASSERT_TRUE(FinishSetup()) << UiLog();

    const fs::path appMgrLog = desktop / "run/ceappmgr.log";
    ASSERT_TRUE(WaitFor([&] {
        const std::string log = ReadAll(appMgrLog);
        return log.find("installed ") != std::string::npos ||
               log.find("failed ") != std::string::npos;
    })) << ReadAll(appMgrLog);
    EXPECT_EQ(ReadAll(appMgrLog),
              "argument C:\\Program Files\\Sync\\Halvoran\\Halvoran.ini\n"
              "cab Halvoran_PPC.CAB\ninstalled Halvoran_PPC.CAB\n");
    EXPECT_TRUE(Installed("Halvoran PPC.exe"));
    EXPECT_EQ(Text(u"SOFTWARE\\Apps\\Halvoran for Pocket PC", u"InstallDir", HKEY_LOCAL_MACHINE),
              "\\Program Files\\Halvoran");
    EXPECT_TRUE(WaitFor([] { return ClientWindow() != 0; })) << UiLog();
    // Nothing of the package went to the desktop itself.
    EXPECT_FALSE(fs::exists(desktop / "fs/Program Files/Halvoran"));
    EXPECT_FALSE(fs::exists(desktop / "fs/C/Program Files/Halvoran"));
}

}  // namespace
}  // namespace ce_setup_test
