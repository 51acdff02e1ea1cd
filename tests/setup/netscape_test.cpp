// Netscape Navigator 4.5's profile and preferences file, rewritten for the local proxy and put
// back, through aidcall as the installer and uninstaller call the libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup_support.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPrefs[] = "C/Program Files/Netscape/Users/jo_smith/prefs.js";

class NetscapeTest : public DesktopDeviceTest {
protected:
    void SetUp() override {
        DesktopDeviceTest::SetUp();
        SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion",
                "4.7 (en)");
        SetInstall("C:\\Program Files\\Netscape\\Communicator\\Program");
        SetText(HKEY_CURRENT_USER, "Software\\Netscape\\Netscape Navigator\\biff", "CurrentUser",
                "jo smith");
        // The default browser: ".htm" opens with Netscape.
        SetText(HKEY_CLASSES_ROOT, "htmlfile\\shell\\open\\command", "",
                "\"C:\\Program Files\\Netscape\\Communicator\\Program\\netscape.exe\" \"%1\"");
        WriteFile("C/Program Files/Netscape/Communicator/Program/netscape.exe", "program");
    }
    void SetInstall(const std::string& folder) {
        SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator\\4.7 (en)\\Main",
                "Install Directory", folder);
    }
    // doNetscape points the preferences at the local proxy, keeping `kept` (the lines that are
    // no proxy lines) ahead of the lines it writes; the uninstaller with no proxy saved then
    // writes direct connections (mode 3) in their place.
    void ExpectRewriteAndRestore(const std::string& kept) {
        EXPECT_EQ(Aid({"SetupAid.dll", "doNetscape", "1", "+", "getNetscapeSettings", "1"}),
                  "0\n0 127.0.0.1 8000\n");
        EXPECT_EQ(ReadFile(kPrefs), kept +
                                        "user_pref(\"network.proxy.http\", \"127.0.0.1\");\n"
                                        "user_pref(\"network.proxy.http_port\", 8000);\n"
                                        "user_pref(\"network.proxy.type\", 1);\n");
        // The rewrite left nothing beside the preferences.
        EXPECT_EQ(FilesBesidePrefs(), 1u);
        SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\HVClient", "UseProxy", 0);
        EXPECT_EQ(Aid({"RemoveAid.dll", "UninstInitialize"}), "0\n");
        EXPECT_EQ(ReadFile(kPrefs), kept + "user_pref(\"network.proxy.type\", 3);\n");
        EXPECT_EQ(FilesBesidePrefs(), 1u);
    }
    // The files of the profile folder.
    size_t FilesBesidePrefs() {
        size_t n = 0;
        for (const auto& entry : fs::directory_iterator(Fs(kPrefs).parent_path())) {
            (void)entry;
            ++n;
        }
        return n;
    }
};

TEST_F(NetscapeTest, PreferencesPointAtTheLocalProxyAndComeBack) {
    const std::string longLine = "user_pref(\"mail.long\", \"" + std::string(600, 'm') + "\");\n";
    const std::string nulLine = std::string("user_pref(\"odd\", \"a\0b\");\n", 25);
    const std::string others =
        "// prefs\n" + longLine + nulLine + "user_pref(\"network.proxy.ftp_port\", 21);\n";
    WriteFile(kPrefs, others +
                          "user_pref(\"network.proxy.http\", \"corp\");\n"
                          "user_pref(\"network.proxy.http_port\", 3128);\n"
                          "user_pref(\"network.proxy.type\", 1);\n");
    EXPECT_EQ(Aid({"SetupAid.dll", "GetBrowserType", "+", "getNetscapeSettings", "1"}),
              "1\n0 corp 3128\n");
    ExpectRewriteAndRestore(others);
}

// A last line without its line feed stays a line of its own: the lines written after it
// neither join it nor are read through it.
TEST_F(NetscapeTest, ALastLineWithoutItsLineFeedStaysApart) {
    const std::string last = "user_pref(\"mail.server\", \"a,b\", \"x";
    WriteFile(kPrefs, "user_pref(\"network.proxy.type\", 0);\n" + last);
    ExpectRewriteAndRestore(last + "\n");
}

// The profile lookup's diagnostics: the version, the key it reads and the file it found.
TEST_F(NetscapeTest, DiagnosticsNameTheProfile) {
    WriteFile(kPrefs, "user_pref(\"network.proxy.type\", 0);\n");
    const std::string out =
        Aid({"SetupAid.dll", "doVerbose", "+", "GetBrowserType", "+", "getNetscapeSettings", "1"});
    EXPECT_TRUE(LinesInOrder(
        out,
        {"Netscape Version=4.7 (en)\n",
         "Key to Install Directory=SOFTWARE\\Netscape\\Netscape Navigator\\4.7 (en)\\Main\n",
         "Path to prefs.js=C:\\PROGRAM FILES\\NETSCAPE\\Users\\jo_smith\\prefs.js\n", "1  \n"}));
    SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Netscape\\Netscape Navigator", "CurrentVersion", "5.0");
    EXPECT_NE(Aid({"SetupAid.dll", "doVerbose", "+", "GetBrowserType"})
                  .find("Netscape Version=5.0\nInvalid Netscape Version, > 4.99\n"),
              std::string::npos);
}

TEST_F(NetscapeTest, BadProfilesAndPreferencesGiveResults) {
    WriteFile(kPrefs, "user_pref(\"network.proxy.http\", \"" + std::string(129, 'h') +
                          "\");\nuser_pref(\"network.proxy.http_port\", 1);\n"
                          "user_pref(\"network.proxy.type\", 1);\n");
    EXPECT_EQ(Aid({"SetupAid.dll", "getNetscapeSettings", "1"}), "-5  \n");
    WriteFile(kPrefs, "user_pref(\"network.proxy.type\", x);\n");
    EXPECT_EQ(Aid({"SetupAid.dll", "getNetscapeSettings", "1"}), "-4  \n");
    // A profile folder whose path would not fit: not found, on no drive.
    SetInstall("C:\\" + std::string(240, 'd') + "\\Netscape");
    EXPECT_EQ(Aid({"SetupAid.dll", "getNetscapeSettings", "1", "+", "doNetscape", "1"}),
              "-106  \n-106\n");
    SetInstall("C:\\Program Files\\Communicator");
    EXPECT_EQ(Aid({"SetupAid.dll", "getNetscapeSettings", "1"}), "-104  \n");
    EXPECT_EQ(Aid({"SetupAid.dll", "getNetscapeSettings", "7"}), "-205  \n");
}

// A real browser on the profile the libraries rewrote: through the local proxy while the
// client is installed, directly once it is removed. Each run has a network namespace of its
// own, so the fixed ports of the proxy and the origin meet nothing else.
TEST_F(NetscapeTest, FirefoxFollowsTheRewrittenProfile) {
    if (testing_support::RunProcess({"unshare", "-rn", "true"}).exitCode != 0)
        GTEST_SKIP() << "no network namespace can be made here (unshare -rn)";
    const fs::path profile = Fs(kPrefs).parent_path();
    const fs::path work = Device() / "browser";
    WriteFile("../browser/page.html", "<html><body>page</body></html>");
    // Firefox leaves loopback addresses out of its proxy unless told otherwise; a line of its
    // own that the rewrites keep.
    WriteFile(kPrefs,
              "user_pref(\"network.proxy.allow_hijacking_localhost\", true);\n"
              "user_pref(\"network.proxy.type\", 0);\n");
    auto browse = [&] {
        fs::remove(work / "proxy.log");
        fs::remove(work / "origin.log");
        fs::create_directories(work / "home");
        auto run = testing_support::RunProcess(
            {"unshare", "-rn", "sh", std::string(HOST_TEST_SOURCE_DIR) + "/setup/browser_check.sh",
             std::string(HOST_TEST_SOURCE_DIR) + "/peers", work.string(), profile.string()},
            120000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return std::pair(ReadFile("../browser/proxy.log"), ReadFile("../browser/origin.log"));
    };
    EXPECT_EQ(Aid({"SetupAid.dll", "doNetscape", "1"}), "0\n");
    auto [proxied, origin] = browse();
    EXPECT_NE(proxied.find("GET http://127.0.0.1:9000/page.html"), std::string::npos)
        << proxied << ReadFile("../browser/firefox.out");
    EXPECT_NE(origin.find("GET /page.html"), std::string::npos) << origin;

    // Firefox wrote the preferences itself on leaving; the restore reads what it wrote.
    SetDword(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\HVClient", "UseProxy", 0);
    EXPECT_EQ(Aid({"RemoveAid.dll", "UninstInitialize"}), "0\n");
    EXPECT_NE(ReadFile(kPrefs).find("user_pref(\"network.proxy.type\", 3);"), std::string::npos);
    auto [after, direct] = browse();
    EXPECT_EQ(after, "");
    EXPECT_NE(direct.find("GET /page.html"), std::string::npos)
        << direct << ReadFile("../browser/firefox.out");
}

}  // namespace
