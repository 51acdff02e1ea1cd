// The stand-in desktop client as the control panel meets it: its window "hvclient" takes the
// panel's messages (reading the log switches when told they changed), and its client mode goes
// back to 0 when it ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "host/process.h"
#include "host/registry.h"
#include "host/text.h"
#include "host/window.h"
#include "stand_in.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;

using StandInWindowTest = StandInClientTest;

TEST_F(StandInWindowTest, TheWindowEmptiesTheCacheAndClosesOnRequest) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    ChildProcess client(Argv(
        {"share|2", "cache|C:\\cache|100000", "page|0|1|a/b|body", "mainwindow", "lookup|a/b"}));
    std::string line;
    for (const char* expected : {"share 0 0 0 0 0", "cache 0", "page 0", "mainwindow"}) {
        ASSERT_TRUE(client.ReadLine(line));
        EXPECT_EQ(line, expected);
    }
    HWND window = FindWindowA(nullptr, "hvclient");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PostMessageA(window, 5039, 0, 0));
    // The log switches, as a log page writes them before it tells the client.
    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvoran\\Client\\HVClient", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto [name, value] : {std::pair<const char*, DWORD>{"DataLogEnabled", 1},
                               {"DataLogToFile", 1},
                               {"DataLogAppend", 0},
                               {"NetLogToFile", 1}})
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
    // A switch stored as text is none the client reads.
    RegSetValueExA(key, "NetLogAppend", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    ASSERT_TRUE(PostMessageA(window, 5043, 2, 0));
    ASSERT_TRUE(PostMessageA(window, 5043, 0, 0));
    auto expect = [&](std::initializer_list<const char*> lines) {
        for (const char* expected : lines) {
            ASSERT_TRUE(client.ReadLine(line));
            EXPECT_EQ(line, expected);
        }
    };
    expect({"message 5039 0 0", "emptied 0", "message 5043 2 0", "logswitches 1 1 0 - 1 -",
            "message 5043 0 0", "logswitches 1 1 0 - 1 -"});
    // Read again at the next message.
    RegDeleteValueA(key, "DataLogEnabled");
    RegCloseKey(key);
    ASSERT_TRUE(PostMessageA(window, 5043, 3, 0));
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    expect({"message 5043 3 0", "logswitches - 1 0 - 1 -", "message 16 0 0", "closed"});
    ASSERT_TRUE(client.ReadLine(line));
    EXPECT_EQ(line, "lookup none");
    EXPECT_EQ(client.Wait(), 0);
}

TEST_F(StandInWindowTest, TheClientModeGoesBackToZeroWhenTheClientEnds) {
    ChildProcess panel(Argv({"watch", "hold"}));  // another holder of the section
    std::string line;
    ASSERT_TRUE(panel.ReadLine(line));
    ASSERT_TRUE(panel.ReadLine(line));
    EXPECT_EQ(Client({"share|1", "modes"}), "share 0 0 0 0 0\nmodes 0 1 1 0\n");
    EXPECT_EQ(Client({"watch"}), "watch 0 0 1 0 0\n");
    panel.Kill(SIGKILL);
    panel.Wait();
}

// A client whose libraries are missing still has its window and mutex; it runs under the
// client's image name, writes its App Paths entry, can be told to hang on WM_CLOSE, and sends a
// message to a window by its title.
TEST_F(StandInWindowTest, BareClientKeepsWindowMutexImageAndAppPath) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    unsetenv("HOST_MODULE_PATH");  // neither library can be found
    ChildProcess client(Argv({"bare", "apppath", "ignoreclose", "mainwindow"}));
    std::string line;
    for (const char* expected :
         {"bare", "apppath C:\\Program Files\\Halvoran", "ignoreclose", "mainwindow"}) {
        ASSERT_TRUE(client.ReadLine(line));
        EXPECT_EQ(line, expected);
    }
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, u"HalvoranClient");
    EXPECT_NE(mutex, 0u);
    if (mutex != 0) CloseHandle(mutex);

    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\hvclient.exe",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    char path[MAX_PATH] = {};
    DWORD size = sizeof path, type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(path, "C:\\Program Files\\Halvoran");

    std::string image;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == static_cast<DWORD>(client.Pid()))
            image = host::WideToUtf8(entry.szExeFile);
    }
    CloseHandle(snapshot);
    EXPECT_EQ(image, "HVCLIENT.EXE");

    HWND window = FindWindowA(nullptr, "hvclient");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PostMessageA(window, WM_CLOSE, 0, 0));
    ASSERT_TRUE(PostMessageA(window, 5039, 0, 0));
    for (const char* expected : {"message 16 0 0", "message 5039 0 0"}) {
        ASSERT_TRUE(client.ReadLine(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_TRUE(IsWindow(window));
    EXPECT_FALSE(client.Ended());
    client.Kill(SIGKILL);
    client.Wait();
}

// "send" reaches a window of another program by its title and answers with its result.
TEST_F(StandInWindowTest, SendReachesAWindowByTitle) {
    if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
    ChildProcess receiver(Argv({"bare", "mainwindow"}));
    std::string line;
    ASSERT_TRUE(receiver.ReadLine(line));
    ASSERT_TRUE(receiver.ReadLine(line));
    ASSERT_EQ(line, "mainwindow");
    EXPECT_EQ(Client({"bare", "send|hvclient", "send|hvclient|5042", "send|nothing here"}),
              "bare\nsent 0\nsent 0\nno window nothing here\n");
    for (const char* expected : {"message 5031 0 0", "message 5042 0 0"}) {
        ASSERT_TRUE(receiver.ReadLine(line));
        EXPECT_EQ(line, expected);
    }
    ASSERT_TRUE(PostMessageA(FindWindowA(nullptr, "hvclient"), WM_CLOSE, 0, 0));
    EXPECT_EQ(receiver.Wait(), 0);
}

}  // namespace
