// The brand indicator and the device's browser with the client running: the indicator in the
// browser's menu bar, a tap on it reaching the client, and the browser's pages coming through
// the client's proxy.
#include <gtest/gtest.h>

#include "PlatformDll.h"
#include "startup_support.h"

namespace startup_test {
namespace {

constexpr char kBrowserPath[] = "\\windows\\iexplore.exe";

class StartupBrandTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const std::filesystem::path www = Device() / "www";
        std::string body;
        origin_ = StartOrigin(www, 100, &body, &originPort_);
        ASSERT_NE(originPort_, 0);
        std::ofstream(www / "page.html")
            << "<html><head><title>Origin</title></head><body><p>Hello from the origin &amp; "
               "its page</p></body></html>";
        // No optimisation: the client relays the browser's requests to the origin itself.
        SetDword(kParameters, u"Trace", kTraceAll);
        SetDword(kParameters, u"EnableOptimization", 0);
    }
    void TearDown() override {
        if (browser_) {
            if (HWND frame = FindWindowW(nullptr, u"Internet Explorer"))
                PostMessageW(frame, WM_CLOSE, 0, 0);
            browser_->Wait();
        }
        unsetenv("HOST_MODULE_PATH");
        if (client_) {
            if (HWND main = FindClientWindow()) PostMessageW(main, WM_CLOSE, 0, 0);
            client_->Wait();
        }
        tray_.reset();
        ownDisplay_.reset();
        if (!sharedDisplay_.empty()) setenv("DISPLAY", sharedDisplay_.c_str(), 1);
        StartupTest::TearDown();
    }

    std::string PageUrl() const {
        return "http://127.0.0.1:" + std::to_string(originPort_) + "/page.html";
    }
    std::string OriginLog() const { return ReadFile(Device() / "www/requests.log"); }
    std::string BrowserLog() const { return ReadFile(Device() / "run/hostbrowse.log"); }

    // The browser's menu-bar toolbar: the first child of its "menu_worker" window.
    static HWND Toolbar() {
        HWND worker = FindWindowW(u"menu_worker", nullptr);
        return worker != 0 ? GetWindow(worker, GW_CHILD) : 0;
    }
    // The indicator: a window of class "brandWindow" in that toolbar.
    static HWND BrandWindow() {
        HWND toolbar = Toolbar();
        for (HWND w = toolbar != 0 ? GetWindow(toolbar, GW_CHILD) : 0; w != 0;
             w = GetWindow(w, GW_HWNDNEXT)) {
            WCHAR cls[64] = {};
            GetClassNameW(w, cls, 64);
            if (Narrow(cls) == "brandWindow") return w;
        }
        return 0;
    }
    // Whether the client's proxy takes connections on 127.0.0.1:8000.
    static bool ProxyListens() {
        return RunProcess({"bash", "-c", "exec 3<>/dev/tcp/127.0.0.1/8000"}).exitCode == 0;
    }
    static bool BrowserInFront() {
        HWND frame = FindWindowW(nullptr, u"Internet Explorer");
        return frame != 0 && GetForegroundWindow() == frame;
    }

    void StartClient() {
        client_ = std::make_unique<ChildProcess>(ClientCommand());
        ASSERT_NE(WaitForClientIdle(), 0u);
        // Start-up points the browser at the client's proxy, which listens on a thread of its
        // own.
        ASSERT_TRUE(WaitFor(
            [&] { return Text(kInternetSettings, u"ProxyServer") == "http=localhost:8000"; }));
        ASSERT_TRUE(WaitFor(ProxyListens)) << TraceTail();
    }
    void StartBrowser(const std::string& url) {
        std::vector<std::string> argv{(BinDir() / "hostctl").string(), "run", kBrowserPath};
        if (!url.empty()) argv.push_back(url);
        browser_ = std::make_unique<ChildProcess>(argv);
    }
    void CloseBrowser() {
        HWND frame = FindWindowW(nullptr, u"Internet Explorer");
        ASSERT_NE(frame, 0u);
        ASSERT_TRUE(PostMessageW(frame, WM_CLOSE, 0, 0));
        EXPECT_EQ(browser_->Wait(), 0);
        browser_.reset();
    }

    // A test with a display of its own ends its programs before the display.
    std::unique_ptr<ChildProcess> ownDisplay_;
    std::unique_ptr<ChildProcess> tray_;
    std::string sharedDisplay_;
    std::unique_ptr<ChildProcess> origin_;
    std::unique_ptr<ChildProcess> client_;
    std::unique_ptr<ChildProcess> browser_;
    int originPort_ = 0;
};

TEST_F(StartupBrandTest, IndicatorJoinsTheBrowsersMenuBarAndATapReachesTheClient) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    StartBrowser("");
    ASSERT_TRUE(WaitFor(BrowserInFront)) << BrowserLog();

    // Within a second of the browser coming to the front.
    HWND brand = 0;
    ASSERT_TRUE(WaitFor([&] { return (brand = BrandWindow()) != 0; }, 1000)) << "no brand window\n"
                                                                             << TraceTail();
    DWORD owner = 0, client = 0;
    GetWindowThreadProcessId(brand, &owner);
    GetWindowThreadProcessId(FindClientWindow(), &client);
    EXPECT_EQ(owner, client);
    HWND toolbar = Toolbar();
    RECT bar = {}, box = {};
    ASSERT_TRUE(GetWindowRect(toolbar, &bar));
    ASSERT_TRUE(GetWindowRect(brand, &box));
    EXPECT_EQ(box.left - bar.left, 188);
    EXPECT_EQ(box.top - bar.top, 3);
    EXPECT_EQ(box.right - box.left, 16);
    EXPECT_EQ(box.bottom - box.top, 16);

    // With the browser gone, so is the indicator; a new browser gets a new one.
    ASSERT_NO_FATAL_FAILURE(CloseBrowser());
    EXPECT_TRUE(WaitFor([&] { return !IsWindow(brand); }));
    StartBrowser("");
    ASSERT_TRUE(WaitFor(BrowserInFront));
    HWND again = 0;
    ASSERT_TRUE(WaitFor([&] { return (again = BrandWindow()) != 0; }, 1000)) << TraceTail();
    EXPECT_TRUE(IsWindowVisible(again));

    // A tap on the indicator brings the client's settings dialog up. The click is sent to the
    // indicator's window itself: other tests' windows may cover the same place of the display.
    const std::string id = std::to_string(again);
    ASSERT_TRUE(Sh("xdotool mousemove --window " + id + " 8 8 click --window " + id + " 1"));
    EXPECT_TRUE(WaitFor([&] {
        return TraceText().find("OpenSettingsDialog: Entered") != std::string::npos;
    })) << TraceTail();

    // Once the dialog is done with (its OK, if it came up), the client opens the browser on its
    // own start page, and the running browser takes that over.
    EXPECT_TRUE(WaitFor([&] {
        if (HWND dialog = FindWindowW(u"#32770", nullptr))
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return BrowserLog().find("handed to the running browser") != std::string::npos;
    })) << BrowserLog();
}

TEST_F(StartupBrandTest, BrowserFollowsTheProxyChangeAndItsPagesGoThroughTheClient) {
    StartBrowser("");
    ASSERT_TRUE(WaitFor(BrowserInFront)) << BrowserLog();
    ASSERT_NO_FATAL_FAILURE(StartClient());
    // The client's notice of the change makes the running browser read its proxy again.
    ASSERT_TRUE(WaitFor([&] {
        return BrowserLog().find("proxy localhost:8000\n") != std::string::npos;
    })) << BrowserLog();

    // Enter in the address edit opens what it holds.
    HWND frame = FindWindowW(nullptr, u"Internet Explorer");
    HWND address = GetWindow(frame, GW_CHILD);
    WCHAR cls[64] = {};
    GetClassNameW(address, cls, 64);
    ASSERT_EQ(Narrow(cls), "Edit");
    const std::string page = PageUrl();
    const std::u16string url(page.begin(), page.end());
    ASSERT_TRUE(SendMessageW(address, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(url.c_str())));
    WCHAR typed[128] = {};
    GetWindowTextW(address, typed, 128);
    EXPECT_EQ(Narrow(typed), page);
    ASSERT_TRUE(PostMessageW(address, WM_KEYDOWN, VK_RETURN, 1));

    // The page came through the client, which marks what it relays.
    ASSERT_TRUE(WaitFor([&] {
        return BrowserLog().find("page " + PageUrl()) != std::string::npos;
    })) << BrowserLog();
    // Shown as text: tags and the title left out, entities decoded.
    HWND view = 0;
    for (HWND w = GetWindow(frame, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) {
        GetClassNameW(w, cls, 64);
        if (Narrow(cls) == "BrowseView") view = w;
    }
    ASSERT_NE(view, 0u);
    WCHAR shown[256] = {};
    EXPECT_TRUE(WaitFor([&] {
        GetWindowTextW(view, shown, 256);
        return Narrow(shown) == "Hello from the origin & its page";
    })) << Narrow(shown);
    const std::string request = OriginLog();
    EXPECT_NE(request.find("GET /page.html HTTP/1.1"), std::string::npos) << request;
    EXPECT_NE(request.find("UA-HV: "), std::string::npos) << request;

    // The platform library opens a page the same way, through the same browser.
    setenv("HOST_MODULE_PATH", testing_support::LibDir().c_str(), 1);
    CPlatformDll dll;
    ASSERT_EQ(dll.LoadPlatform(), 0);
    const std::u16string second = url + u"?again";
    EXPECT_EQ(dll.Plat_Navigate(second.c_str()), 0u);
    EXPECT_TRUE(WaitFor([&] {
        return BrowserLog().find("page " + page + "?again") != std::string::npos;
    })) << BrowserLog();
    const std::string requests = OriginLog();
    const size_t again = requests.find("GET /page.html?again HTTP/1.1");
    ASSERT_NE(again, std::string::npos) << requests;
    EXPECT_NE(requests.find("UA-HV: ", again), std::string::npos) << requests;
    unsetenv("HOST_MODULE_PATH");
}

TEST_F(StartupBrandTest, HpcBrowserIsClosedBeforeTheClientRewritesItsProxy) {
    SetString(u"Software\\Halvoran\\Platform", u"PlatformName", u"HPCFull.dll");
    SetProfile("Device", "Platform", "HPC2000");
    SetProfile("Device", "PlatformType", "HPC2000");
    SetString(kInternetSettings, u"ProxyServer", u"gateway.example:3128");
    SetDword(kInternetSettings, u"ProxyEnable", 1);
    StartBrowser("");
    ASSERT_TRUE(WaitFor([] { return FindWindowW(u"IE_WINCE_CLASS", nullptr) != 0; }));

    ASSERT_NO_FATAL_FAILURE(StartClient());
    // The browser went while the user's proxy was still set, and for good.
    EXPECT_EQ(browser_->Wait(), 0);
    browser_.reset();
    EXPECT_NE(BrowserLog().find("close ProxyServer=gateway.example:3128\n"), std::string::npos)
        << BrowserLog();
    EXPECT_EQ(FindWindowW(u"IE_WINCE_CLASS", nullptr), 0u);
}

// The H/PC indicator is a taskbar icon. The display's tray is one for the whole display, so this
// test brings a display and a tray of its own.
TEST_F(StartupBrandTest, HpcIndicatorIsATaskbarIconWhoseTapReachesTheClient) {
    std::unique_ptr<ChildProcess>& display = ownDisplay_;
    std::string name;
    display = testing_support::StartXvfb("640x240x24", name);
    ASSERT_TRUE(display) << "no display of its own";
    sharedDisplay_ = std::getenv("DISPLAY");
    setenv("DISPLAY", name.c_str(), 1);
    tray_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "trayer", "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "64",
        "--heighttype", "pixel", "--height", "24"});

    SetString(u"Software\\Halvoran\\Platform", u"PlatformName", u"HPCFull.dll");
    SetProfile("Device", "Platform", "HPC2000");
    SetProfile("Device", "PlatformType", "HPC2000");
    ASSERT_NO_FATAL_FAILURE(StartClient());
    const std::string notifyIcon = "callback=0x" + [] {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%X", RegisterWindowMessageW(u"WM_NOTIFYICON"));
        return std::string(hex);
    }();
    ASSERT_TRUE(WaitFor([&] { return UiLog().find("message=add") != std::string::npos; }))
        << UiLog();
    const std::string added = UiLog().substr(UiLog().find("message=add"));
    EXPECT_NE(added.find("id=100 "), std::string::npos) << added;
    EXPECT_NE(added.find(notifyIcon), std::string::npos) << added;

    // Docked once the tray is up: an icon added before it docks at its next change, which a
    // change of the client's connection state makes.
    const UINT login = RegisterWindowMessageW(u"WM_LOGIN");
    auto docked = [&] {
        const std::string log = UiLog();
        const size_t at = log.rfind("docked=0x");
        return at == std::string::npos
                   ? 0u
                   : static_cast<HWND>(std::strtoul(log.c_str() + at + 9, nullptr, 16));
    };
    ASSERT_TRUE(WaitFor([&] {
        if (docked() != 0) return true;
        PostMessageW(FindClientWindow(), login, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
    })) << UiLog();

    // Each change of the client's state changes the icon.
    ASSERT_TRUE(PostMessageW(FindClientWindow(), login, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return UiLog().find("message=modify") != std::string::npos; }));

    const std::string id = std::to_string(docked());
    ASSERT_TRUE(Sh("xdotool mousemove --window " + id + " 8 8 click 1"));
    EXPECT_TRUE(WaitFor([&] {
        return TraceText().find("OpenSettingsDialog: Entered") != std::string::npos;
    })) << TraceTail();

    // The icon goes with the client.
    ASSERT_TRUE(WaitFor([&] {
        if (HWND dialog = FindWindowW(u"#32770", nullptr))
            PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        return TraceText().find("OpenSettingsDialog: Exit") != std::string::npos;
    }));
    ASSERT_TRUE(PostMessageW(FindClientWindow(), WM_CLOSE, 0, 0));
    EXPECT_EQ(client_->Wait(), 0);
    client_.reset();
    const std::string log = UiLog();
    EXPECT_NE(log.find("message=delete", log.find("message=add")), std::string::npos) << log;
}

}  // namespace
}  // namespace startup_test
