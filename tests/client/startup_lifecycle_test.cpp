// The handheld client's life on a device: first start, its main window, the trace log, the
// provisioning file, and the end on WM_CLOSE and on Ctrl-C.
#include <gtest/gtest.h>

#include "startup_support.h"

namespace startup_test {
namespace {

constexpr char16_t kNetMonitor[] = u"Software\\Halvoran\\Proxy\\NetMonitor";

// Lines of the trace log appear in this order.
void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (const auto& line : lines) {
        size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line;
        at = found + line.size();
    }
}

class StartupLifecycleTest : public StartupTest {
protected:
    // Starts the client with the browser pointing at a proxy of its own and tracing on, and
    // waits until its message loop has run the provisioning step that start-up posts to it,
    // as its trace log shows: the last thing start-up does. The log of an earlier start is
    // removed first, so that only this start's lines count.
    HWND Start(ChildProcess*& child) {
        SetDword(kParameters, u"Trace", kTraceAll);
        SetString(kInternetSettings, u"ProxyServer", u"gateway.example:3128");
        SetDword(kInternetSettings, u"ProxyEnable", 1);
        std::filesystem::remove(Fs("My Documents/HVLog.txt"));
        child = new ChildProcess(ClientCommand());
        HWND hWnd = WaitForClientIdle();
        if (hWnd != 0 && !WaitForTrace("ApplyConfigFile: Exit")) {
            ADD_FAILURE() << "start-up never applied its provisioning file\n" << TraceText();
        }
        return hWnd;
    }

    // Whether the trace log shows `line` within half a minute.
    bool WaitForTrace(const std::string& line) const {
        for (int i = 0; i < 1500; ++i) {
            if (TraceText().find(line) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // What every orderly end leaves behind.
    void ExpectOrderlyEnd() {
        ExpectInOrder(TraceText(), {"WinMain: Out of message pump.", "ShutDown: Entered",
                                    "restore browser proxy", "stop brand", "shut down proxy",
                                    "HvProxy::ShutDown", "ShutDown: Exit", "WinMain: Exit"});
        EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "gateway.example:3128");
        EXPECT_EQ(Dword(kInternetSettings, u"ProxyEnable"), 1u);
        EXPECT_EQ(Text(kParameters, u"IEProxy"), "gateway.example:3128");
        EXPECT_FALSE(InstanceMutexHeld());
        EXPECT_EQ(FindClientWindow(), 0u);
    }
};

TEST_F(StartupLifecycleTest, FirstStartWritesDefaultsShowsItsWindowAndEndsOnClose) {
    ChildProcess* child = nullptr;
    HWND hWnd = Start(child);
    std::unique_ptr<ChildProcess> owner(child);
    ASSERT_NE(hWnd, 0u) << "no window \"Halvoran\"";

    WCHAR name[64];
    ASSERT_GT(GetClassNameW(hWnd, name, 64), 0);
    EXPECT_EQ(Narrow(name), "Halvoran");
    ASSERT_GT(GetWindowTextW(hWnd, name, 64), 0);
    EXPECT_EQ(Narrow(name), "Halvoran");
    RECT rect = {};
    ASSERT_TRUE(GetWindowRect(hWnd, &rect));
    EXPECT_EQ(rect.right - rect.left, 1);
    EXPECT_EQ(rect.bottom - rect.top, 1);
    EXPECT_TRUE(IsWindowVisible(hWnd));
    EXPECT_TRUE(InstanceMutexHeld());

    // Numeric settings are created with their defaults; with no server configured and none
    // discovered, the platform's default name is stored.
    const struct {
        const char16_t* key;
        const char16_t* name;
        DWORD value;
    } kDefaults[] = {
        {kNetMonitor, u"AlwaysOptimize", 0},
        {kNetMonitor, u"PollTime", 5},
        {kNetMonitor, u"Threshold", 400},
        {kParameters, u"CloseTO", 75},
        {kParameters, u"ConnectTO", 15},
        {kParameters, u"RecvTO", 30},
        {kParameters, u"TickleTO", 60},
        {kParameters, u"Port", 0},
        {kParameters, u"ServerDiagPort", 8007},
        {kParameters, u"AtpDiagPort", 8901},
        {kParameters, u"Config", 0},
        {kParameters, u"EnableOptimization", 1},
    };
    for (const auto& d : kDefaults) EXPECT_EQ(Dword(d.key, d.name), d.value) << Narrow(d.name);
    EXPECT_EQ(Read(kParameters, u"ServerPorts").type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(Read(kParameters, u"ServerPorts").bytes.size(), 20u);
    EXPECT_NE(Text(kParameters, u"MarvokServer"), "<missing>");
    EXPECT_NE(Text(kParameters, u"MarvokServer"), "");
    EXPECT_EQ(Read(kParameters, u"ServerIP").type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(Read(kParameters, u"Device").type, static_cast<DWORD>(REG_NONE));
    EXPECT_TRUE(KeyExists(u"Software\\Halvoran\\Transport"));

    // The trace log: UTF-16LE with its byte-order mark and header, then scope lines.
    std::string bytes = TraceBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    std::string log = TraceText();
    EXPECT_EQ(log.rfind("*****\r\nLog file opened: ", 0), 0u) << log.substr(0, 60);
    EXPECT_NE(log.find("] WinMain: Entered\r\n"), std::string::npos);
    ExpectInOrder(log, {"PrevInstance: Entered", "CreateMainWindow: Entered", "ResolveServerName",
                        "HvProxy::InitProxy", "SetBrowserProxy", "SetProxyServer",
                        "CSvrConnectionMgr::Init", "StartNetMonitor", "ApplyConfigFile: Entered"});

    ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(child->Wait(), 0);
    ExpectOrderlyEnd();
}

TEST_F(StartupLifecycleTest, CtrlCEndsTheClientInOrder) {
    ChildProcess* child = nullptr;
    HWND hWnd = Start(child);
    std::unique_ptr<ChildProcess> owner(child);
    ASSERT_NE(hWnd, 0u);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGINT), 0);
    EXPECT_EQ(child->Wait(), 0);
    ExpectOrderlyEnd();
}

// With the proxy's port taken by another program the listener shows its error box; Ctrl-C
// ends the box with the rest, and the client ends in its own order instead of waiting for an
// answer. (The box would be answered by itself only after ten minutes.)
TEST_F(StartupLifecycleTest, CtrlCEndsTheClientWhileThePortsErrorBoxIsUp) {
    // Another program on the port, as one that got there first.
    ChildProcess holder({"python3", "-c",
                         "import signal, socket\n"
                         "s = socket.socket()\n"
                         "s.bind(('127.0.0.1', 8000))\n"
                         "s.listen(1)\n"
                         "print('listening', flush=True)\n"
                         "signal.pause()\n"});
    std::string line;
    ASSERT_TRUE(holder.ReadLine(line)) << "port 8000 is in use";
    ASSERT_EQ(line, "listening");
    std::ofstream(Device() / "answers") << "AFTER 600000 OK\n";

    ChildProcess* child = nullptr;
    HWND hWnd = Start(child);
    std::unique_ptr<ChildProcess> owner(child);
    ASSERT_NE(hWnd, 0u);
    HWND box = 0;
    EXPECT_TRUE(WaitFor([&] { return (box = FindWindowW(u"HostMessageBox", nullptr)) != 0; }))
        << TraceTail();
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGINT), 0);
    const bool ended = WaitFor([&] { return child->Ended(); }, 30000);
    holder.Kill(SIGKILL);
    if (!ended) {
        KillClient();
        FAIL() << "the client does not end\n" << TraceTail();
    }
    EXPECT_EQ(child->Wait(), 0);
    EXPECT_FALSE(IsWindow(box));
    ExpectOrderlyEnd();
}

// "client.ini" in the program folder is applied once after start and deleted; a file with a
// bad line stays where it is (what came before the bad line is applied all the same).
TEST_F(StartupLifecycleTest, ProvisioningFileIsAppliedOnceAndDeletedUnlessItFails) {
    const struct {
        const char* name;
        std::u16string lines;
        bool deleted;
    } kCases[] = {
        {"good",
         u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
         u"\"Config\"=dword:00000007\r\n\"Provisioned\"=\"yes\"\r\n",
         true},
        {"bad line",
         u"[HKEY_CURRENT_USER\\Software\\Halvoran\\Proxy\\Parameters]\r\n"
         u"\"Config\"=dword:00000007\r\n\"Broken\" dword:1\r\n"
         u"\"Provisioned\"=\"yes\"\r\n",
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::u16string file = u"\xFEFFREGEDIT4\r\n" + c.lines;
        std::filesystem::path ini = Fs("Program Files/Halvoran/client.ini");
        std::ofstream(ini, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size() * 2));
        SetDword(kParameters, u"Config", 0);
        DeleteValue(kParameters, u"Provisioned");

        ChildProcess* child = nullptr;
        HWND hWnd = Start(child);
        std::unique_ptr<ChildProcess> owner(child);
        ASSERT_NE(hWnd, 0u);
        EXPECT_EQ(Dword(kParameters, u"Config"), 7u);
        EXPECT_EQ(Text(kParameters, u"Provisioned"), c.deleted ? "yes" : "<missing>");
        EXPECT_EQ(std::filesystem::exists(ini), !c.deleted);
        if (!c.deleted) {
            EXPECT_NE(TraceText().find("client.ini not applied"), std::string::npos);
        }
        ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
        EXPECT_EQ(child->Wait(), 0);
        std::filesystem::remove(ini);
    }
}

}  // namespace
}  // namespace startup_test
