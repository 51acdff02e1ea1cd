// The client program's update check after a login to tests/peers/optserver: the query it sends
// tests/peers/updserver, the update page opened in the device's browser (hostbrowse, which
// fetches it through the client's proxy), a check not yet due, and the failures that leave the
// client running.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

#include "Updater.h"
#include "startup_support.h"
#include "updater_support.h"

namespace startup_test {
namespace {

using updater_test::UpdateServer;

constexpr char kServerAddress[] = "127.0.0.2";
// What the device's browser sends as its agent.
constexpr char kBrowserAgent[] = "Mozilla/2.0 (compatible; MSIE 3.02; Windows CE)";

class StartupUpdateTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetLoginSettings(u"127.0.0.2");
        SetProfile("Device", "OEMInfo", "Acme Pocket 3");
        SetProfile("Device", "PlatformType", "PocketPC");
        SetProfile("Device", "ProcessorType", "2577");
        SetProfile("Device", "ScreenWidth", "240");
        SetProfile("Device", "ScreenHeight", "320");
    }

    void TearDown() override {
        KillClient();
        client_.reset();
        optserver_.reset();
        StartupTest::TearDown();
    }

    // Starts the optimisation server and points the client at it. With a relay port (that of
    // the update server, which the client's proxy then asks the server for) it relays the
    // browser's requests to the update server, and logs them.
    void StartOptServer(int relayPort = 0) {
        std::vector<std::string> argv{std::string(HOST_TEST_SOURCE_DIR) + "/peers/optserver",
                                      "--host", kServerAddress, "--log",
                                      (Device() / "optserver.log").string()};
        if (relayPort != 0) {
            argv.push_back("--relay-port");
            argv.push_back(std::to_string(relayPort));
        }
        optserver_ = std::make_unique<ChildProcess>(argv);
        std::string line;
        ASSERT_TRUE(optserver_->ReadLine(line, 20000));
        int check = 0, first = 0, count = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &check, &first, &count), 3) << line;
        SetDword(kParameters, u"ServerDiagPort", static_cast<DWORD>(check));
        SetPortTable(u"ServerPorts", first, count);
    }

    std::unique_ptr<UpdateServer> StartUpdateServer(const std::string& mode) {
        std::filesystem::remove(Device() / "updserver.log");
        auto server = std::make_unique<UpdateServer>(Device() / "updserver.log",
                                                     std::vector<std::string>{"--mode", mode});
        EXPECT_NE(server->Port(), 0);
        return server;
    }

    static void SetUrl(const std::string& url) {
        SetString(kUpdateKey, u"url", std::u16string(url.begin(), url.end()));
    }

    // Starts the client and logs it in.
    HWND LogIn() {
        client_ = std::make_unique<ChildProcess>(ClientCommand());
        HWND hWnd = WaitForClientIdle();
        if (hWnd == 0) return 0;
        const UINT login = RegisterWindowMessageW(u"WM_LOGIN");
        PostMessageW(hWnd, login, 0, 1);
        if (!LoggedIn(20000)) {
            ADD_FAILURE() << "no login\n" << TraceTail();
            return 0;
        }
        return hWnd;
    }

    // Waits for a line of the trace log holding `text`.
    bool Traced(const std::string& text) {
        return WaitFor([&] { return TraceText().find(text) != std::string::npos; });
    }

    void EndClient(HWND hWnd) { CloseClient(hWnd, *client_); }

    // What the device's browser, installed with the client, has done: empty when it never ran.
    std::string BrowserLog() const { return ReadFile(Device() / "run/hostbrowse.log"); }

    // The current local time of the device as a FILETIME.
    static int64_t LocalNow() {
        SYSTEMTIME local;
        GetLocalTime(&local);
        FILETIME ft;
        SystemTimeToFileTime(&local, &ft);
        return static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
    }

    std::unique_ptr<ChildProcess> optserver_;
    std::unique_ptr<ChildProcess> client_;
};

TEST_F(StartupUpdateTest, LoginAsksTheUpdateServerAndOpensTheUpdatePage) {
    auto server = StartUpdateServer("found");
    ASSERT_NO_FATAL_FAILURE(StartOptServer(server->Port()));
    // An address without a query of its own: the client starts one.
    SetUrl(server->Base() + "/check");
    HWND hWnd = LogIn();
    ASSERT_NE(hWnd, 0u);
    // The update query, then the browser's request for the update page.
    ASSERT_TRUE(WaitFor([&] { return server->Targets().size() >= 2; }))
        << BrowserLog() << TraceTail();

    const auto targets = server->Targets();
    const auto agents = server->Agents();
    ASSERT_EQ(agents.size(), targets.size());
    // The client's own version, the server it logged in to, and its platform library's language.
    const std::regex query(
        "/check\\?AppName=Quar&AppVers=[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+&Hvsrv=127\\.0\\.0\\.2&"
        "siProcType=2577&Platform=PocketPC&Model=Acme\\+Pocket\\+3&Screen=240\\.320&UiLang=en0&"
        "silent=1");
    EXPECT_TRUE(std::regex_match(targets[0], query)) << targets[0];
    EXPECT_EQ(agents[0], "Client Updater");
    EXPECT_NE(Dword(kUpdateKey, u"lasthigh"), 0xDEADBEEFu);
    EXPECT_NE(Dword(kUpdateKey, u"lastlow"), 0xDEADBEEFu);

    // The browser opened the same address without the silent mark, and asked for it through the
    // client's proxy, which the optimisation server relayed with the client's device line.
    const std::string page = targets[0].substr(0, targets[0].size() - std::strlen("silent=1"));
    const std::string address = server->Base() + page;
    const std::string browser = BrowserLog();
    EXPECT_NE(browser.find(" start PocketPC url=" + address + "\n"), std::string::npos) << browser;
    EXPECT_NE(browser.find(" proxy localhost:8000\n"), std::string::npos) << browser;
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], page);
    EXPECT_EQ(agents[1], kBrowserAgent);
    const std::string relayed = ReadFile(Device() / "optserver.log");
    const size_t relay = relayed.find("relay GET " + page + " HTTP/1.1\n");
    ASSERT_NE(relay, std::string::npos) << relayed;
    EXPECT_NE(relayed.find("\nUA-HV: ", relay), std::string::npos) << relayed;
    // The browser shows the page.
    EXPECT_TRUE(WaitFor([&] { return BrowserLog().find(" page " + address) != std::string::npos; }))
        << BrowserLog();

    // Still logged in and running.
    EXPECT_TRUE(LoggedIn(0));
    EXPECT_NE(TraceText().find("update found"), std::string::npos) << TraceTail();
    EndClient(hWnd);
}

TEST_F(StartupUpdateTest, CheckNotYetDueAsksNothing) {
    ASSERT_NO_FATAL_FAILURE(StartOptServer());
    auto server = StartUpdateServer("found");
    SetUrl(server->Base() + "/check?");
    SetDword(kUpdateKey, u"interval", 7);
    const int64_t last = LocalNow() - 60LL * 60 * 10000000;
    SetDword(kUpdateKey, u"lasthigh", static_cast<DWORD>(static_cast<uint64_t>(last) >> 32));
    SetDword(kUpdateKey, u"lastlow", static_cast<DWORD>(last));
    HWND hWnd = LogIn();
    ASSERT_NE(hWnd, 0u);
    ASSERT_TRUE(Traced("no check due")) << TraceTail();
    EXPECT_TRUE(server->Targets().empty());
    EXPECT_EQ(Dword(kUpdateKey, u"lastlow"), static_cast<DWORD>(last));
    EndClient(hWnd);
    EXPECT_EQ(BrowserLog(), "");
}

TEST_F(StartupUpdateTest, FailedQueriesLeaveTheClientRunning) {
    ASSERT_NO_FATAL_FAILURE(StartOptServer());
    for (const auto& c : updater_test::kQueryFailures) {
        SCOPED_TRACE(c.mode ? c.mode : "refused");
        auto server = StartUpdateServer(c.mode ? c.mode : "none");
        const std::string base = server->Base();
        if (c.mode == nullptr) server.reset();
        SetUrl(base + "/check?");
        HWND hWnd = LogIn();
        ASSERT_NE(hWnd, 0u);
        EXPECT_TRUE(Traced("update query failed, error " + std::to_string(c.error))) << TraceTail();
        if (server) {
            EXPECT_EQ(server->Targets().size(), 1u);
        }
        EXPECT_TRUE(LoggedIn(0));
        EXPECT_EQ(Read(kUpdateKey, u"lasthigh").type, static_cast<DWORD>(REG_NONE));
        EndClient(hWnd);
    }
    EXPECT_EQ(BrowserLog(), "");
}

TEST_F(StartupUpdateTest, AnAddressTooLongForTheQueryTracesWhy) {
    ASSERT_NO_FATAL_FAILURE(StartOptServer());
    auto server = StartUpdateServer("found");
    SetUrl(server->Base() + "/check?pad=" + std::string(2000, 'a') + "&");
    HWND hWnd = LogIn();
    ASSERT_NE(hWnd, 0u);
    EXPECT_TRUE(Traced("address and query too long")) << TraceTail();
    EXPECT_TRUE(server->Targets().empty());
    EXPECT_TRUE(LoggedIn(0));
    EndClient(hWnd);
    EXPECT_EQ(BrowserLog(), "");
}

}  // namespace
}  // namespace startup_test
