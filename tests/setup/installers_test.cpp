// HVSetup and the two support libraries on a desktop device, run as their installer runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup_support.h"
#include "support/wait.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BinDir;
using testing_support::RunProcess;

class HVSetupTest : public DesktopDeviceTest {
protected:
    // The source folder C:\Setup with hvsetup and its "Halvoran" folder; hvsetup runs there.
    void Source(bool withIcon) {
        WriteFile("C/Setup/Halvoran/Halvoran_PPC.CAB", "MSCF cabinet one");
        WriteFile("C/Setup/Halvoran/Halvoran_HPC.CAB", "MSCF cabinet two");
        WriteFile("C/Setup/Halvoran/Halvoran.ini",
                  "[CEAppManager]\r\nVersion=1.0\r\nComponent=Halvoran\r\n[Halvoran]\r\n"
                  "Description=Halvoran\r\nCabFiles=Halvoran_PPC.CAB,Halvoran_HPC.CAB\r\n");
        if (withIcon) WriteFile("C/Setup/Halvoran/cmain.ico", "icon");
        fs::copy_file(BinDir() / "hvsetup", Fs("C/Setup/hvsetup.exe"));
    }
    int Run() {
        auto run = RunProcess({(BinDir() / "hostctl").string(), "run", "C:\\Setup\\hvsetup.exe"});
        return run.exitCode;
    }
    std::string AppMgrLog() { return ReadFile("../run/ceappmgr.log"); }
};

TEST_F(HVSetupTest, HandsThePackagesToTheApplicationManager) {
    Source(true);
    ASSERT_EQ(Run(), 0);
    for (const char* name : {"Halvoran_PPC.CAB", "Halvoran_HPC.CAB", "Halvoran.ini", "cmain.ico"})
        EXPECT_TRUE(fs::exists(Fs(std::string("C/Program Files/Sync/Halvoran/") + name))) << name;
    // One argument, unquoted, however the shell was given it.
    ASSERT_TRUE(testing_support::WaitFor([&] {
        return AppMgrLog().find("cab Halvoran_HPC.CAB") != std::string::npos;
    })) << AppMgrLog();
    std::string log = AppMgrLog();
    EXPECT_EQ(log.find("argument "), log.rfind("argument ")) << log;
    EXPECT_NE(log.find("argument C:\\Program Files\\Sync\\Halvoran\\Halvoran.ini\n"),
              std::string::npos)
        << log;
    // A second run overwrites what the first copied.
    WriteFile("C/Setup/Halvoran/Halvoran_PPC.CAB", "MSCF changed");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile("C/Program Files/Sync/Halvoran/Halvoran_PPC.CAB"), "MSCF changed");
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();
}

TEST_F(HVSetupTest, FailuresExitWithTheirCodes) {
    Source(false);
    SetAnswers("OK\n");
    EXPECT_EQ(Run(), 6);
    EXPECT_TRUE(fs::exists(Fs("C/Program Files/Sync/Halvoran/Halvoran.ini")));
    EXPECT_NE(UiLog().find("caption=\"Error\" text=\"Failed to copy files to Halvoran "
                           "directory.  (2)\""),
              std::string::npos)
        << UiLog();
    EXPECT_FALSE(fs::exists(Device() / "run" / "ceappmgr.log"));

    // The Application Manager's name in mixed case: 4, without a box.
    fs::remove(Device() / "run" / "ui.log");
    SetText(HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe", "",
            "C:\\Program Files\\Sync\\CeAppMgr.exe");
    EXPECT_EQ(Run(), 4);
    EXPECT_EQ(UiLog().find("MessageBox"), std::string::npos) << UiLog();

    // No packages: 7.
    SetText(HKEY_LOCAL_MACHINE,
            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\CEAppMgr.exe", "",
            "C:\\Program Files\\Sync\\CEAPPMGR.EXE");
    fs::remove(Fs("C/Setup/Halvoran/Halvoran_PPC.CAB"));
    fs::remove(Fs("C/Setup/Halvoran/Halvoran_HPC.CAB"));
    SetAnswers("OK\n");
    EXPECT_EQ(Run(), 7);
    EXPECT_NE(UiLog().find("text=\"Failed to find source files.  (2)\""), std::string::npos)
        << UiLog();
}

using AidTest = DesktopDeviceTest;

TEST_F(AidTest, InternetExplorerSettingsReadAndRewritten) {
    SetIE(true, "proxy:80");
    EXPECT_EQ(Aid({"SetupAid.dll", "getIExplorerSettings"}), "100 proxy 80\n");
    EXPECT_EQ(Aid({"RemoveAid.dll", "getIExplorerSettings"}), "100 proxy 80\n");

    SetIE(true, "ftp=f:21;https=s:443");
    EXPECT_EQ(Aid({"SetupAid.dll", "doIExplorer", "1", "127.0.0.1", "8000"}), "0\n");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"),
              "ftp=f:21;http=127.0.0.1:8000;https=s:443");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyEnable"), std::string("\1\0\0\0", 4));

    SetIE(true, "http=h:1");
    EXPECT_EQ(Aid({"SetupAid.dll", "doIExplorer", "0", "127.0.0.1", "8000"}), "0\n");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"), "");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyEnable"), std::string("\0\0\0\0", 4));
}

TEST_F(AidTest, BadInternetExplorerSettingsGiveResults) {
    struct Case {
        const char* what;
        std::vector<BYTE> enable;
        DWORD enableType;
        std::string list;
        const char *get, *set;
    } cases[] = {
        {"10000 characters", {1, 0, 0, 0}, REG_BINARY, std::string(10000, 'p'), "-4  \n", "0\n"},
        {"ends http=", {1, 0, 0, 0}, REG_BINARY, "ftp=f:21;http=", "-4  \n", "0\n"},
        {"switch as a DWORD", {1, 0, 0, 0}, REG_DWORD, "p:80", "1  \n", "0\n"},
        {"empty switch", {}, REG_BINARY, "p:80", "-6  \n", "-1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetValue(HKEY_CURRENT_USER, kIE, "ProxyEnable", c.enableType, c.enable);
        SetText(HKEY_CURRENT_USER, kIE, "ProxyServer", c.list);
        EXPECT_EQ(Aid({"SetupAid.dll", "getIExplorerSettings"}), c.get);
        EXPECT_EQ(Aid({"SetupAid.dll", "doIExplorer", "1", "127.0.0.1", "8000"}), c.set);
    }
    // The long list was merged whole, not cut.
    SetIE(true, "ftp=" + std::string(10000, 'f') + ":21");
    EXPECT_EQ(Aid({"SetupAid.dll", "doIExplorer", "1", "127.0.0.1", "8000"}), "0\n");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"),
              "ftp=" + std::string(10000, 'f') + ":21;http=127.0.0.1:8000");
}

// The process list's names: up to 12 characters get ".exe" within the 16-byte field (15 and
// the NUL); a longer name leaves the field as it was (here empty).
TEST_F(AidTest, TaskListNamesFitTheirField) {
    std::vector<std::unique_ptr<testing_support::ChildProcess>> held;
    for (const char* name : {"ABCDEFGHIJKL.EXE", "ABCDEFGHIJKLM.EXE", "HVCLIENT.EXE"}) {
        fs::copy_file(BinDir() / "hvclient", Fs(std::string("C/") + name));
        held.push_back(std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            (BinDir() / "hostctl").string(), "run", std::string("C:\\") + name, "hold"}));
        std::string line;
        ASSERT_TRUE(held.back()->ReadLine(line));
        EXPECT_EQ(line, "holding");
    }
    std::string list = Aid({"SetupAid.dll", "GetTaskList", "256"});
    EXPECT_NE(list.find(" ABCDEFGHIJKL.ex\n"), std::string::npos) << list;
    EXPECT_NE(list.find(" HVCLIENT.exe\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("ABCDEFGHIJKLM"), std::string::npos) << list;
    // A list of one entry at most holds none (the maximum counts its end).
    EXPECT_EQ(Aid({"SetupAid.dll", "GetTaskList", "1"}), "0\n");
    // By name, never the caller itself: "HVCLIENT" ends the one of that name.
    EXPECT_EQ(Aid({"SetupAid.dll", "shutdownProcess", "HVCLIENT"}), "0\n");
    EXPECT_EQ(held[2]->Wait(), 137);
    EXPECT_EQ(Aid({"SetupAid.dll", "shutdownProcess", "AIDCALL"}), "-1\n");
    for (auto& process : held) process->Kill(9);
}

// The desktop's browser: Internet Explorer's switch as REG_BINARY, its frame titled as the
// support libraries count it.
TEST_F(AidTest, TheDesktopBrowserTakesTheBinarySwitchAndIsCounted) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetIE(true, "ftp=f:21;http=127.0.0.1:8000");
    EXPECT_EQ(Aid({"SetupAid.dll", "GetBrowserType", "+", "RunningBrowsers", "2"}), "2\n0\n");
    testing_support::ChildProcess browser({(BinDir() / "hostctl").string(), "run",
                                           "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE",
                                           "http://127.0.0.1:9/start"});
    ASSERT_TRUE(testing_support::WaitFor([&] {
        return FindWindowA(nullptr, "http://127.0.0.1:9/start - Microsoft Internet Explorer") != 0;
    }));
    EXPECT_NE(ReadFile("../run/hostbrowse.log").find("proxy 127.0.0.1:8000"), std::string::npos)
        << ReadFile("../run/hostbrowse.log");
    // Counted afresh at every call.
    EXPECT_EQ(Aid({"SetupAid.dll", "RunningBrowsers", "2", "+", "RunningBrowsers", "3", "+",
                   "RunningBrowsers", "0"}),
              "1\n1\n0\n");
    PostMessageA(FindWindowA(nullptr, "http://127.0.0.1:9/start - Microsoft Internet Explorer"),
                 WM_CLOSE, 0, 0);
    EXPECT_EQ(browser.Wait(), 0);
}

// With diagnostics on, each step says what it did on the standard output, between the results.
TEST_F(AidTest, DiagnosticsLinesOfTheSmallExports) {
    SetIE(true, "proxy:80");
    const struct {
        std::vector<std::string> calls;
        std::vector<std::string> lines;
    } kCases[] = {
        {{"SetupAid.dll", "doVerbose", "+", "ChkDUNVer", "1.2", "1"},
         {"DUN Version (string) = 1.2\n", "DUN Version (double) = 1.20\n", "1\n"}},
        {{"SetupAid.dll", "doVerbose", "+", "ChkBlock", "DiagnosedBlock"},
         {"GetLastError() returned 00000000\n", "0\n"}},
        {{"SetupAid.dll", "doVerbose", "+", "CreateNULLDACLKey", "0", "Software\\Nowhere"},
         {"CreateNULLDACLKey(): RegCreateKeyEx failed: key Software\\Nowhere\n", "0\n"}},
        {{"SetupAid.dll", "doVerbose", "+", "doIExplorer", "1", "127.0.0.1", "8000"},
         {"doIExplorer(): ProxyEnable value=1\n", "Registry value written - ProxyServer\n", "0\n"}},
        {{"RemoveAid.dll", "doVerbose", "+", "UninstUnInitialize"},
         {"This is UninstUnInitialize\n", "0\n"}},
        // Without doVerbose: the results alone.
        {{"SetupAid.dll", "ChkDUNVer", "1.3", "0", "+", "ChkBlock", "QuietBlock"}, {}},
        {{"RemoveAid.dll", "UninstUnInitialize"}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.calls[0] + " " + c.calls.back());
        const std::string out = Aid(c.calls);
        if (c.lines.empty()) {
            EXPECT_EQ(out, c.calls.size() == 2 ? "0\n" : "1\n0\n");
        } else {
            EXPECT_TRUE(LinesInOrder(out, c.lines));
            // The mutex's handle is printed as a number before the error.
            if (c.calls[3] == "ChkBlock") {
                EXPECT_NE(out.find("CreateMutex returned "), std::string::npos) << out;
            }
        }
    }
}

class UninstallTest : public DesktopDeviceTest {
protected:
    static constexpr const char* kClient = "SOFTWARE\\Halvoran\\Client\\HVClient";
    // The stand-in client as "C:\Program Files\Halvoran\HVCLIENT.EXE", its mutex held and its
    // window up; deaf: the window ignores WM_CLOSE.
    std::unique_ptr<testing_support::ChildProcess> StartClient(bool deaf) {
        fs::create_directories(Fs("C/Program Files/Halvoran"));
        fs::copy_file(BinDir() / "hvclient", Fs("C/Program Files/Halvoran/HVCLIENT.EXE"),
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> command = {(BinDir() / "hostctl").string(), "run",
                                            "C:\\Program Files\\Halvoran\\HVCLIENT.EXE", "share|2"};
        if (deaf) command.push_back("ignoreclose");
        command.push_back("mainwindow");
        auto client = std::make_unique<testing_support::ChildProcess>(command);
        std::string line;
        while (client->ReadLine(line, 20000) && line != "mainwindow") {
        }
        EXPECT_EQ(line, "mainwindow");
        return client;
    }
    void SaveProxy(DWORD use, const std::string& host, DWORD port) {
        SetDword(HKEY_LOCAL_MACHINE, kClient, "UseProxy", use);
        SetText(HKEY_LOCAL_MACHINE, kClient, "ProxyHostName", host);
        SetDword(HKEY_LOCAL_MACHINE, kClient, "ProxyPort", port);
    }
};

TEST_F(UninstallTest, StopsAClientThatIgnoresItsWindowAndRestoresTheBrowser) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    WriteFile("C/Program Files/Halvoran/Data/cache/page.1", "page");
    SetIE(true, "ftp=f:21;http=127.0.0.1:8000");
    SaveProxy(1, "oldproxy", 70000);
    auto client = StartClient(true);
    const std::string out =
        Aid({"--virtual-clock", "RemoveAid.dll", "doVerbose", "+", "UninstInitialize"});
    EXPECT_TRUE(
        LinesInOrder(out, {"Mutex Cleared Test Failed: Test 10 of 10 every 1 seconds\n",
                           "shutdownProcess() returned 0\n", "doIExplorer(): ProxyEnable value=1\n",
                           "Registry value written - ProxyServer\n", "0\n"}));
    // Under the virtual clock the ten tests after the kill may all pass before the killed
    // client's mutex is gone: either outcome, said in one line.
    const bool freed = LinesInOrder(
        out, {"shutdownProcess() returned 0\n", "shutdownProcess (kill) worked, mutex free'd\n"});
    const bool held =
        LinesInOrder(out, {"shutdownProcess() returned 0\n",
                           "shutdownProcess (kill) failed, Client mutex still set\n"});
    EXPECT_NE(freed, held) << out;
    // Killed, not closed: hostctl run, which did not kill it, reports the signal (128 + 9).
    EXPECT_EQ(client->Wait(), 137);
    EXPECT_FALSE(fs::exists(Fs("C/Program Files/Halvoran/Data")));
    EXPECT_TRUE(fs::exists(Fs("C/Program Files/Halvoran/HVCLIENT.EXE")));
    // The saved port above 65535 comes back as 65535.
    EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"), "ftp=f:21;http=oldproxy:65535");
}

TEST_F(UninstallTest, LeavesTheBrowserAloneWithoutInternetExplorer4) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SaveProxy(1, "oldproxy", 0);
    for (const char* version : {"5.00.2614.3500", "none"}) {
        SCOPED_TRACE(version);
        SetIE(true, "http=127.0.0.1:8000");
        if (std::string(version) == "none") {
            // No program opens ".htm" files.
            RegDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");
        } else {
            SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", "Version",
                    version);
        }
        WriteFile("C/Program Files/Halvoran/Data/x", "x");
        auto client = StartClient(false);
        // The real clock: the client closes within the first second of the uninstaller's wait.
        const std::string out = Aid({"RemoveAid.dll", "doVerbose", "+", "UninstInitialize"});
        EXPECT_TRUE(LinesInOrder(out, {"PostMessage WM_CLOSE worked, mutex free'd\n", "0\n"}));
        EXPECT_EQ(out.find("doIExplorer"), std::string::npos) << out;
        EXPECT_EQ(client->Wait(), 0);  // closed by its window
        EXPECT_FALSE(fs::exists(Fs("C/Program Files/Halvoran/Data")));
        EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"), "http=127.0.0.1:8000");
    }
}

// A data folder holding a path too long to delete is kept, and the delete says it failed.
TEST_F(UninstallTest, ADataFolderWithAnOverlongPathIsKept) {
    const std::string name(240, 'n');
    WriteFile("C/Program Files/Halvoran/Data/" + name, "x");
    std::string out = Aid({"RemoveAid.dll", "doVerbose", "+", "UninstInitialize"});
    EXPECT_NE(out.find("\\Data returned 0\n"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(Fs("C/Program Files/Halvoran/Data/" + name)));
    EXPECT_FALSE(fs::exists(Fs("C/tempprefs")));
}

// A saved proxy host of up to 127 characters comes back whole; a longer one reads as no proxy.
TEST_F(UninstallTest, SavedProxyHostsUpTo127CharactersComeBack) {
    const struct {
        std::string host;
        std::string server;
        std::string enable;
    } kCases[] = {
        {std::string(127, 'h'), "http=" + std::string(127, 'h') + ":8080",
         std::string("\1\0\0\0", 4)},
        {std::string(128, 'h'), "", std::string("\0\0\0\0", 4)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.host.size());
        SetIE(true, "http=127.0.0.1:8000");
        SaveProxy(1, c.host, 8080);
        EXPECT_EQ(Aid({"RemoveAid.dll", "UninstInitialize"}), "0\n");
        EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyServer"), c.server);
        EXPECT_EQ(Read(HKEY_CURRENT_USER, kIE, "ProxyEnable"), c.enable);
    }
}

TEST_F(UninstallTest, AnUnkillableClientIsReported) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    SetText(HKEY_LOCAL_MACHINE, "Host\\Failures", "TerminateProcess", "hvclient.exe");
    auto client = StartClient(true);
    std::string out =
        Aid({"--virtual-clock", "RemoveAid.dll", "doVerbose", "+", "UninstInitialize"});
    EXPECT_NE(out.find("shutdownProcess() returned -2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Mutex Cleared Test Failed: Test 10 of 10 every 1 seconds\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(client->Ended());
    client->Kill(9);
    client->Wait();
}

}  // namespace
