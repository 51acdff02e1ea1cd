// Upgrading over an installed client: a client that outlives the WM_CLOSE it is sent keeps
// its images, which are moved aside; a package whose "client.ini" names another provider asks
// first, and No takes only that file out again.
#include <gtest/gtest.h>

#include "ce_support.h"

namespace ce_setup_test {
namespace {

class UpgradeTest : public CeSetupTest {
protected:
    // The client's cabinet with a "client.ini" of `server` (ServerOverride 1) added.
    fs::path UpgradeCabinet(const std::string& server) {
        std::u16string ini =
            u"\xfeff"
            u"REGEDIT4\r\n\r\n"
            u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
            u"\"MarvokServer\"=\"" +
            std::u16string(server.begin(), server.end()) + u"\"\r\n$ServerOverride=1\r\n";
        std::ofstream(Device() / "client.ini", std::ios::binary)
            .write(reinterpret_cast<const char*>(ini.data()),
                   static_cast<std::streamsize>(ini.size() * 2));
        std::ofstream(Device() / "upgrade.cabdesc")
            << "[Package]\nName=Halvoran for Pocket PC\nDAT=Halvoran for Windows CE.DAT\n"
               "Folder=\\Program Files\\Halvoran\nSetup=setup.dll\n"
               "[Files]\nHalvoran PPC.exe=%InstallDir%\nPocketPlat.dll=%InstallDir%\n"
               "client.ini=%InstallDir%\n"
               "[Shortcuts]\n\\Windows\\Start Menu\\Programs\\Halvoran.lnk=Halvoran PPC.exe\n"
               "[Sources]\nHalvoran PPC.exe=bin/halvoran-ppc\nPocketPlat.dll=lib/PocketPlat.so\n"
               "setup.dll=lib/setup.so\nclient.ini="
            << (Device() / "client.ini").string() << "\n";
        const fs::path cabinet = Device() / "upgrade.cab";
        auto made = RunProcess(
            {Hostctl(), "cab", "make", cabinet.string(), (Device() / "upgrade.cabdesc").string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return cabinet;
    }
    // Installs the client over the user's own browser proxy, waits until the client has put its
    // own there, and stops it (SIGSTOP): it answers nothing, a WM_CLOSE waits in its queue. Its
    // process, or 0 after a failed check.
    pid_t InstallAndStopTheClient() {
        SetText(kInternetSettings, u"ProxyServer", "gateway.example:3128");
        EXPECT_EQ(Install(), 0) << UiLog();
        EXPECT_TRUE(WaitFor([] { return ClientWindow() != 0; })) << UiLog();
        EXPECT_TRUE(WaitFor([] {
            return Text(kInternetSettings, u"ProxyServer").find("8000") != std::string::npos;
        }));
        const pid_t client = ClientPid();
        if (HasFailure() || client <= 0 || kill(client, SIGSTOP) != 0) return 0;
        return client;
    }
};

TEST_F(UpgradeTest, OverAClientOutlivingItsCloseWithAnotherProvider) {
    const pid_t client = InstallAndStopTheClient();
    ASSERT_NE(client, 0);
    SetText(kParameters, u"MarvokServer", "mine.example");
    const fs::path cabinet = UpgradeCabinet("other.example");
    Answers("NO\n");

    auto installer = StartInstall(cabinet);
    ASSERT_TRUE(AcceptLicence()) << UiLog();
    for (const char* old : {"Windows/Halvoran PPC.exe.old", "Windows/PocketPlat.dll.old"})
        EXPECT_TRUE(WaitFor([&] { return fs::exists(Fs(old)); })) << old;
    // Its images moved aside, it dies: like a client still running when the upgrade's wait
    // for it runs out, it has not given the browser its proxy back; the wait ends at once.
    ASSERT_EQ(kill(client, SIGKILL), 0);
    ASSERT_TRUE(FinishSetup()) << UiLog();
    EXPECT_EQ(installer->Wait(), 0) << UiLog();
    // The browser still had the client's own proxy when it was saved: the client's backup of
    // the browser's was saved instead.
    EXPECT_EQ(Text(kParameters, u"ProxyServer"), "gateway.example:3128");
    EXPECT_NE(UiLog().find("caption=\"Install Halvoran\" text=\"This upgrade was not provided by "
                           "your existing Halvoran service provider."),
              std::string::npos)
        << UiLog();
    // No: the provider's file is gone, the new program stays.
    EXPECT_FALSE(Installed("client.ini"));
    EXPECT_EQ(ReadAll(Fs("Program Files/Halvoran/Halvoran PPC.exe")),
              ReadAll(BinDir() / "halvoran-ppc"));
    EXPECT_EQ(ReadAll(Fs("Program Files/Halvoran/PocketPlat.dll")),
              ReadAll(BinDir().parent_path() / "lib" / "PocketPlat.so"));
    EXPECT_EQ(Notifications().size(), 1u);
}

// A client slow to close (it goes on once its images are moved aside) has given the browser its
// proxy back before the upgrade saves it.
TEST_F(UpgradeTest, OverAClientSlowToCloseTheBrowsersOwnProxyIsSaved) {
    const pid_t client = InstallAndStopTheClient();
    ASSERT_NE(client, 0);
    auto installer = StartInstall();
    ASSERT_TRUE(AcceptLicence()) << UiLog();
    EXPECT_TRUE(WaitFor([&] { return fs::exists(Fs("Windows/Halvoran PPC.exe.old")); }));
    kill(client, SIGCONT);
    ASSERT_TRUE(FinishSetup()) << UiLog();
    EXPECT_EQ(installer->Wait(), 0);
    EXPECT_EQ(Text(kParameters, u"ProxyServer"), "gateway.example:3128");
    // The old client ends on the WM_CLOSE it was sent.
    EXPECT_TRUE(WaitFor([&] { return kill(client, 0) != 0 || ClientPid() != client; }));
}

// The question comes only when the package names another server, and Yes installs on.
TEST_F(UpgradeTest, TheSameProviderIsNotAskedAndYesInstallsOn) {
    ASSERT_EQ(Install(), 0) << UiLog();
    struct Case {
        const char* server;
        const char* answer;
        bool asked;
    } kCases[] = {{"mine.example", "NO", false}, {"other.example", "YES", true}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.server);
        ASSERT_TRUE(StopClient());
        SetText(kParameters, u"MarvokServer", "mine.example");
        fs::remove(Device() / "run" / "ui.log");
        Answers(std::string(c.answer) + "\n");
        ASSERT_EQ(Install(UpgradeCabinet(c.server)), 0) << UiLog();
        EXPECT_EQ(UiLog().find("This upgrade was not provided") != std::string::npos, c.asked)
            << UiLog();
        EXPECT_TRUE(Installed("Halvoran PPC.exe"));
    }
}

}  // namespace
}  // namespace ce_setup_test
