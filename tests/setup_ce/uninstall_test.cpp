// Removing the client: the browser gets its own proxy values back whole (from the hook when
// the client does not run, from the client itself when it does), and the package, its keys,
// its notification and the images moved aside all go.
#include <gtest/gtest.h>

#include "ce_support.h"

namespace ce_setup_test {
namespace {

class UninstallTest : public CeSetupTest {
protected:
    // The browser's own proxy values, longer than the texts the setup hooks once cut them to.
    const std::string server_ = "gateway.example:3128;" + std::string(300, 's') + ".example:80";
    const std::string overrides_ = "<local>;*.intranet.example;10.1.2.3;abcd";  // 40 characters

    void SetBrowserProxy() {
        ASSERT_EQ(overrides_.size(), 40u);
        SetText(kInternetSettings, u"ProxyServer", server_);
        testing_support::registry::SetDword(kInternetSettings, u"ProxyEnable", 1);
        SetText(kInternetSettings, u"ProxyOverride", overrides_);
    }
    void ExpectBrowserProxyBack() {
        EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), server_);
        EXPECT_EQ(Dword(kInternetSettings, u"ProxyEnable"), 1u);
        EXPECT_EQ(Text(kInternetSettings, u"ProxyOverride"), overrides_);
    }
    // Installs with the browser's values set, and stops the client (SIGSTOP) once it has
    // pointed the browser at itself: it then answers nothing until continued. Its process.
    pid_t InstallAndStopTheClient() {
        SetBrowserProxy();
        EXPECT_EQ(Install(), 0) << UiLog();
        if (!WaitFor([] { return ClientWindow() != 0; })) return 0;
        const pid_t client = ClientPid();
        if (!WaitFor([] {
                return Text(kInternetSettings, u"ProxyServer").find("8000") != std::string::npos;
            }))
            return 0;
        return kill(client, SIGSTOP) == 0 ? client : 0;
    }
    void ExpectNothingLeft() {
        EXPECT_FALSE(fs::exists(Fs("Program Files/Halvoran")));
        EXPECT_FALSE(fs::exists(Fs("Windows/Start Menu/Programs/Halvoran.lnk")));
        EXPECT_FALSE(fs::exists(Fs("Windows/AppMgr/Halvoran for Windows CE.DAT")));
        EXPECT_FALSE(fs::exists(Fs("Windows/AppMgr/Halvoran for Pocket PC.dll")));
        EXPECT_FALSE(testing_support::registry::KeyExists(u"Software\\Halvoran"));
        EXPECT_FALSE(testing_support::registry::KeyExists(u"SOFTWARE\\Apps\\Halvoran for Pocket PC",
                                                          HKEY_LOCAL_MACHINE));
        EXPECT_TRUE(Notifications().empty());
    }
};

TEST_F(UninstallTest, ClientStoppedTheHookRestoresTheBrowser) {
    SetBrowserProxy();
    ASSERT_EQ(Install(), 0) << UiLog();
    ASSERT_TRUE(StopClient());
    // The browser runs, and its proxy is another one by now.
    ChildProcess browser({Hostctl(), "run", "\\Windows\\iexplore.exe"});
    ASSERT_TRUE(WaitFor([] { return FindWindowW(nullptr, u"Internet Explorer") != 0; }));
    SetText(kInternetSettings, u"ProxyServer", "elsewhere.example:8080");
    SetText(kInternetSettings, u"ProxyOverride", "");
    fs::remove(Device() / "run" / "hostbrowse.log");

    auto removed = RunProcess({Hostctl(), "cab", "uninstall", kPackage});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    ExpectBrowserProxyBack();
    // The browser was told and read its proxy again.
    EXPECT_TRUE(WaitFor([&] {
        return ReadAll(Device() / "run" / "hostbrowse.log").find("proxy " + server_) !=
               std::string::npos;
    })) << ReadAll(Device() / "run" / "hostbrowse.log");
    ExpectNothingLeft();
}

// While the client runs the hook closes it and leaves the browser to the client's own exit;
// the client's images, still in use, are moved aside and deleted once it has ended.
TEST_F(UninstallTest, ClientRunningItsImagesGoOnceItEnds) {
    // Stopped, it cannot end before the removal has moved its images aside.
    const pid_t client = InstallAndStopTheClient();
    ASSERT_NE(client, 0) << UiLog();
    const std::string redirected = Text(kInternetSettings, u"ProxyServer");

    ChildProcess remover({Hostctl(), "cab", "uninstall", kPackage});
    const bool moved = WaitFor([&] { return fs::exists(Fs("Windows/Halvoran PPC.exe.old")); });
    EXPECT_TRUE(moved);
    EXPECT_TRUE(fs::exists(Fs("Windows/PocketPlat.dll.old")));
    // The hook left the browser alone.
    EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), redirected);
    kill(client, SIGCONT);
    EXPECT_EQ(remover.Wait(), 0);
    EXPECT_FALSE(fs::exists(Fs("Windows/Halvoran PPC.exe.old")));
    EXPECT_FALSE(fs::exists(Fs("Windows/PocketPlat.dll.old")));
    // The client gave the browser its proxy back itself.
    ExpectBrowserProxyBack();
    ExpectNothingLeft();
}

// A client that outlives the removal's wait: the browser gets its own values back before the
// client's keys go, and the removal says it is incomplete, in a box and by its exit code. When
// the client ends at last, it leaves the browser and the removed keys alone.
TEST_F(UninstallTest, AClientOutlivingTheWaitLeavesTheRemovalIncomplete) {
    const pid_t client = InstallAndStopTheClient();
    ASSERT_NE(client, 0) << UiLog();
    Answers("OK\n");

    auto removed = RunProcess({Hostctl(), "cab", "uninstall", kPackage}, 60000);
    EXPECT_EQ(removed.exitCode, 3) << removed.err;
    EXPECT_NE(UiLog().find("caption=\"Warning\" text=\"Halvoran was not removed completely"),
              std::string::npos)
        << UiLog();
    ExpectBrowserProxyBack();
    EXPECT_FALSE(testing_support::registry::KeyExists(u"Software\\Halvoran"));
    // The images the client still holds stay.
    EXPECT_TRUE(fs::exists(Fs("Windows/Halvoran PPC.exe.old")));
    kill(client, SIGCONT);
    EXPECT_TRUE(WaitFor([&] { return Ended(client); }));
    ExpectBrowserProxyBack();
    EXPECT_FALSE(testing_support::registry::KeyExists(u"Software\\Halvoran"));
}

// A platform library name with a folder in it names no file of the client: closing a running
// client moves and deletes only what lies in the program folder.
TEST_F(UninstallTest, APlatformNameThatLeadsElsewhereIsSkipped) {
    ASSERT_EQ(Install(), 0) << UiLog();
    ASSERT_TRUE(WaitFor([] { return ClientWindow() != 0; })) << UiLog();
    const pid_t client = ClientPid();
    ASSERT_EQ(kill(client, SIGSTOP), 0);
    fs::create_directories(Fs("Program Files/Keep"));
    std::ofstream(Fs("Program Files/Keep/keep.dll")) << "someone else's";
    std::ofstream(Fs("Windows/keep.dll.old")) << "someone else's too";
    SetText(u"Software\\Halvoran\\Platform", u"PlatformName", "..\\Keep\\keep.dll");

    ChildProcess remover({Hostctl(), "cab", "uninstall", kPackage});
    EXPECT_TRUE(WaitFor([&] { return fs::exists(Fs("Windows/Halvoran PPC.exe.old")); }));
    kill(client, SIGCONT);
    // The client's platform library, still in use, could not be deleted.
    EXPECT_EQ(remover.Wait(), 3);
    EXPECT_EQ(ReadAll(Fs("Program Files/Keep/keep.dll")), "someone else's");
    EXPECT_EQ(ReadAll(Fs("Windows/keep.dll.old")), "someone else's too");
    EXPECT_FALSE(fs::exists(Fs("Windows/Halvoran PPC.exe.old")));
}

// The wake-up notification's steps as the setup library tells them to the debug console: set
// at the installation, cleared at the removal, where a handle the device does not know is only
// logged.
TEST_F(UninstallTest, NotificationStepsReachTheDebugConsole) {
    const fs::path said = Device() / "dbgcons.out";
    ChildProcess console(
        {"sh", "-c", "exec \"$0\" >\"$1\"", (BinDir() / "dbgcons").string(), said.string()});
    ASSERT_TRUE(WaitFor([] { return FindWindowW(u"dbgcons", u"dbgcons") != 0; }));
    ASSERT_EQ(Install(), 0) << UiLog();
    const DWORD handle = Dword(kParameters, u"Notify");
    ASSERT_TRUE(StopClient());
    testing_support::registry::SetDword(kParameters, u"Notify", 0x1234);
    auto removed = RunProcess({Hostctl(), "cab", "uninstall", kPackage});
    EXPECT_EQ(removed.exitCode, 0) << removed.err;
    PostMessageW(FindWindowW(u"dbgcons", u"dbgcons"), WM_CLOSE, 0, 0);
    EXPECT_EQ(console.Wait(), 0);

    // The setup library's lines (level 0x80000000); the key's handle is the host's own.
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(said));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("2147483648 ", 0) != 0) continue;
        line.erase(0, 11);
        if (line.rfind("hKey: 0x", 0) == 0 && line.size() == 16) line = "hKey: 0x*";
        lines.push_back(line);
    }
    char set[80];
    std::snprintf(set, sizeof set, "SetNotify end, Notification handle: 0x%08x; result: 0", handle);
    char kept[40];
    std::snprintf(kept, sizeof kept, "hNotify: 0x%08x", handle);
    const std::vector<std::string> expected = {
        // Installed: no handle to clear yet, then the new one kept.
        "SetNotify", "CheckNotification", "GetNotifyHandle", "GetNotifyHandle end, result: 2",
        "CheckNotify end, result: 2", "SetNotifyHandle", kept, "RegKeyCreate result: 0",
        "hKey: 0x*", "RegValueSet result: 0", "SetNotifyHandle end, result: 0", set,
        // Removed: the unknown handle fails to clear (6, an invalid handle).
        "CheckNotification", "GetNotifyHandle", "GetNotifyHandle end, result: 0",
        "CeClearUserNotification returned FALSE; result: 6",
        "CheckNotification: hNotify: 0x00001234; result 6", "CheckNotify end, result: 6"};
    EXPECT_EQ(lines, expected) << ReadAll(said);
}

}  // namespace
}  // namespace ce_setup_test
