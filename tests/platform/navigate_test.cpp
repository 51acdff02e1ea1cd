// Opening pages in the device's browser and closing it, through the platform libraries of both
// families, with the device's browser (hostbrowse) or a bare stand-in installed as
// "\windows\iexplore.exe".
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "PlatformDll.h"
#include "host/clock.h"
#include "host/text.h"
#include "host/win32.h"
#include "support/platform_fixture.h"
#include "support/process.h"
#include "support/registry.h"
#include "support/top_window.h"

namespace {

using testing_support::BinDir;
using Clock = std::chrono::steady_clock;

using platform_tests::WaitServing;

// Counts the keys that reach a window of the test's own.
int g_testKeys = 0;
LRESULT CALLBACK KeyCountProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN || msg == WM_CHAR) ++g_testKeys;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

class NavigateTest : public platform_tests::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (!testing_support::HaveDisplay()) GTEST_SKIP() << testing_support::kNoDisplay;
        std::filesystem::create_directories(Fs("Windows"));
    }
    void TearDown() override {
        host::UseRealClock();
        EndBrowsers();
        if (own_ != 0) DestroyWindow(own_);
        PlatformTest::TearDown();
    }

    static void EndBrowsers() {
        for (const char16_t* cls : {u"IExplore", u"IE_WINCE_CLASS", u"BareBrowser"})
            while (HWND frame = FindWindowW(cls, nullptr)) {
                DWORD pid = 0;
                GetWindowThreadProcessId(frame, &pid);
                if (pid != 0) kill(static_cast<pid_t>(pid), SIGKILL);
                WaitServing([&] { return !IsWindow(frame); }, 5000);
            }
    }

    // The H/PC build on an H/PC device.
    void UseHpc() {
        SetPlatformName(u"HPCFull.dll");
        SetProfile("Device", "Platform", "HPC2000");
        SetProfile("Device", "PlatformType", "HPC2000");
    }
    void Install(const std::string& program) {
        std::filesystem::copy_file(BinDir() / program, Fs("Windows/iexplore.exe"),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    // Starts the installed browser as the device's shell would, and waits until it is in front.
    void Launch(const std::vector<std::string>& args, const char16_t* frameClass) {
        std::vector<std::string> argv{(BinDir() / "hostctl").string(), "run",
                                      "\\windows\\iexplore.exe"};
        argv.insert(argv.end(), args.begin(), args.end());
        runner_ = std::make_unique<testing_support::ChildProcess>(argv);
        ASSERT_TRUE(WaitServing([&] {
            HWND frame = FindWindowW(frameClass, nullptr);
            return frame != 0 && GetForegroundWindow() == frame;
        }));
    }
    std::string BrowserLog() const {
        std::ifstream in(Device() / "run/hostbrowse.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool Logged(const std::string& line) const {
        return WaitServing([&] { return BrowserLog().find(line) != std::string::npos; });
    }
    // Whether the browser has had its answer for url, a page or a failure.
    bool Fetched(const std::string& url) const {
        return WaitServing([&] {
            const std::string log = BrowserLog();
            return log.find("page " + url + " ") != std::string::npos ||
                   log.find("failed " + url + ":") != std::string::npos;
        });
    }
    // A window of the test's own, in front, whose focused child counts the keys it gets.
    void TakeTheFront() {
        own_ = testing_support::MakeWindow(u"NavigateTestFront", KeyCountProc, u"front",
                                           WS_POPUP | WS_VISIBLE, 50, 50, 0,
                                           GetModuleHandleW(nullptr));
        ASSERT_NE(own_, 0u);
        SetForegroundWindow(own_);
        SetFocus(own_);
        g_testKeys = 0;
    }

    HWND own_ = 0;
    std::unique_ptr<testing_support::ChildProcess> runner_;
};

TEST_F(NavigateTest, PocketPcStartsTheBrowserWithTheUrlAndAgainHandsItOver) {
    Install("hostbrowse");
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    EXPECT_EQ(dll.Plat_Navigate(u"http://127.0.0.1:9/first page"), 0u);
    ASSERT_TRUE(Logged("start PocketPC url=http://127.0.0.1:9/first page")) << BrowserLog();
    ASSERT_TRUE(WaitServing([] { return FindWindowW(nullptr, u"Internet Explorer") != 0; }));
    // A page of the device's own, as the client's start page is.
    std::ofstream(Fs("Windows/default.htm")) << "<html><body>Start</body></html>";
    EXPECT_EQ(dll.Plat_Navigate(u"file://\\Windows\\default.htm"), 0u);
    EXPECT_TRUE(Logged("page file://\\Windows\\default.htm 5 characters")) << BrowserLog();

    // The client's settings step opens the browser on its own start page: no parameter.
    EXPECT_EQ(dll.Plat_PostProcessSettings(), 0);
    EXPECT_TRUE(Logged("start PocketPC url=\n")) << BrowserLog();
    // Pocket PC leaves the browser open for a proxy change.
    EXPECT_EQ(dll.Plat_PreSetIEProxy(), 1);
    EXPECT_NE(FindWindowW(nullptr, u"Internet Explorer"), 0u);
}

// A proxy (tests/peers/proxy_origin.py) that records the requests reaching it.
struct RecordingProxy {
    explicit RecordingProxy(const std::filesystem::path& dir) : dir(dir) {
        std::filesystem::create_directories(dir);
        process = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/proxy_origin.py", dir.string(),
            "1"});
        std::string line;
        if (process->ReadLine(line, 20000)) port = std::stoi(line);
    }
    // Each request is recorded before it is answered.
    bool Got(const std::string& url) const {
        std::ifstream in(dir / "requests.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find("GET " + url + " HTTP/") != std::string::npos;
    }

    std::filesystem::path dir;
    std::unique_ptr<testing_support::ChildProcess> process;
    int port = 0;
};

// The device's proxy changes while the browser runs, and everyone is told (WM_SETTINGCHANGE).
// The Pocket PC browser takes the new proxy at once. The H/PC browser keeps the one it started
// with, which is why the platform library closes it before a change: started again, it reads the
// new one.
TEST_F(NavigateTest, BrowserTakesANewProxyAsItsFamilyDoes) {
    const RecordingProxy before(Device() / "proxy-before"), after(Device() / "proxy-after");
    ASSERT_NE(before.port, 0);
    ASSERT_NE(after.port, 0);
    const std::u16string kInternet =
        u"Software\\Microsoft\\windows\\CurrentVersion\\Internet Settings";
    auto setProxy = [&](int port) {
        testing_support::registry::SetDword(kInternet, u"ProxyEnable", 1);
        testing_support::registry::SetString(
            kInternet, u"ProxyServer", u"127.0.0.1:" + host::Utf8ToWide(std::to_string(port)));
    };
    Install("hostbrowse");
    for (const bool hpc : {false, true}) {
        SCOPED_TRACE(hpc ? "H/PC" : "Pocket PC");
        const std::string page = std::string("http://127.0.0.1:9/") + (hpc ? "hpc" : "pocket");
        const char16_t* frameClass = hpc ? u"IE_WINCE_CLASS" : u"IExplore";
        if (hpc) UseHpc();
        setProxy(before.port);
        ASSERT_NO_FATAL_FAILURE(Launch({}, frameClass));
        CPlatformDll dll;
        ASSERT_EQ(dll.LoadPlatform(), 0);

        setProxy(after.port);
        // Sent, so the browser has handled it when this returns.
        SendMessageW(FindWindowW(frameClass, nullptr), WM_SETTINGCHANGE, 0, 0);
        const std::string changed = page + "/changed";
        EXPECT_EQ(dll.Plat_Navigate(host::Utf8ToWide(changed).c_str()), 0u);
        ASSERT_TRUE(Fetched(changed)) << BrowserLog();
        EXPECT_EQ(before.Got(changed), hpc);
        EXPECT_EQ(after.Got(changed), !hpc);

        if (hpc) {
            EXPECT_EQ(dll.Plat_PreSetIEProxy(), 1);
            const std::string restarted = page + "/restarted";
            EXPECT_EQ(dll.Plat_PostSetIEProxy(host::Utf8ToWide(restarted).c_str()), 0);
            ASSERT_TRUE(Fetched(restarted)) << BrowserLog();
            EXPECT_FALSE(before.Got(restarted));
            EXPECT_TRUE(after.Got(restarted));
        }
        EndBrowsers();
    }
}

TEST_F(NavigateTest, MissingBrowserIsTheLaunchsError) {
    for (const bool hpc : {false, true}) {
        SCOPED_TRACE(hpc ? "H/PC" : "Pocket PC");
        if (hpc) UseHpc();
        CPlatformDll dll;
        ASSERT_EQ(dll.LoadPlatform(), 0);
        EXPECT_EQ(dll.Plat_Navigate(u"http://127.0.0.1:9/"),
                  static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    }
}

TEST_F(NavigateTest, HpcDrivesTheOpenBrowsersAddressBar) {
    UseHpc();
    Install("hostbrowse");
    ASSERT_NO_FATAL_FAILURE(Launch({}, u"IE_WINCE_CLASS"));
    ASSERT_NO_FATAL_FAILURE(TakeTheFront());
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    const HWND frame = FindWindowW(u"IE_WINCE_CLASS", nullptr);

    // Enter reaches the browser's address bar, not the window that had the focus.
    EXPECT_EQ(dll.Plat_Navigate(u"http://127.0.0.1:9/typed"), 0u);
    EXPECT_TRUE(Logged("navigate http://127.0.0.1:9/typed")) << BrowserLog();
    EXPECT_EQ(GetForegroundWindow(), frame);
    EXPECT_EQ(g_testKeys, 0);
    EXPECT_EQ(BrowserLog().find("start HPC url=http"), std::string::npos) << "a second browser";

    // No URL: the browser only comes to the front.
    SetForegroundWindow(own_);
    EXPECT_EQ(dll.Plat_Navigate(u""), 0u);
    EXPECT_EQ(GetForegroundWindow(), frame);
    EXPECT_EQ(dll.Plat_PostSetIEProxy(nullptr), 0);

    // Closing it for a proxy change.
    EXPECT_EQ(dll.Plat_PreSetIEProxy(), 1);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_TRUE(Logged("close ProxyServer=")) << BrowserLog();
    EXPECT_EQ(runner_->Wait(), 0);
}

TEST_F(NavigateTest, HpcBrowserWithoutAddressBarOnlyComesToTheFront) {
    UseHpc();
    Install("bare_browser");
    ASSERT_NO_FATAL_FAILURE(Launch({"hpc"}, u"IE_WINCE_CLASS"));
    ASSERT_NO_FATAL_FAILURE(TakeTheFront());
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    EXPECT_EQ(dll.Plat_Navigate(u"http://127.0.0.1:9/"), 0u);
    EXPECT_EQ(GetForegroundWindow(), FindWindowW(u"IE_WINCE_CLASS", nullptr));
    EXPECT_EQ(g_testKeys, 0);
}

TEST_F(NavigateTest, HpcBrowserThatRefusesToCloseIsGivenUpAfter32Tries) {
    UseHpc();
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    // With no browser open the answer comes at once.
    host::UseVirtualClock(1000, 0, true);
    EXPECT_EQ(dll.Plat_PreSetIEProxy(), 1);
    EXPECT_EQ(GetTickCount(), 1000u);
    host::UseRealClock();

    Install("bare_browser");
    ASSERT_NO_FATAL_FAILURE(Launch({"hpc", "refuse"}, u"IE_WINCE_CLASS"));
    host::UseVirtualClock(1000, 0, true);
    EXPECT_EQ(dll.Plat_PreSetIEProxy(), 0);
    EXPECT_EQ(GetTickCount(), 1000u + 32 * 100);
    host::UseRealClock();
    EXPECT_NE(FindWindowW(u"IE_WINCE_CLASS", nullptr), 0u);
}

}  // namespace
