// The client logging in to tests/peers/optserver over TCP, as the status dialog asks for it
// (WM_LOGIN with lParam 1): the settings it keeps, the browser's requests relayed through the
// server, the error box of every failure answer, and the browser's proxy setting across ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "startup_support.h"

namespace startup_test {
namespace {

// The server runs on a loopback address of its own, so that it can take the origin's port for
// the relayed requests (a URL's port is the port the client uses at the server).
constexpr char kServerAddress[] = "127.0.0.2";
constexpr DWORD kDevice = 4711;
constexpr DWORD kOriginServer = 7;
constexpr const char* kChromium = "/usr/bin/chromium";

struct CurlResult {
    int exitCode;
    std::string body;
};

class StartupLoginTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        www_ = Device() / "www";
        origin_ = StartOrigin(www_, 40000, &body_, &originPort_);
        ASSERT_NE(originPort_, 0);
        // With no route off the device the monitor's probes go unanswered and report nothing.
        SetLoginSettings(u"127.0.0.2");
    }

    void TearDown() override {
        KillClient();
        client_.reset();
        server_.reset();
        origin_.reset();
        StartupTest::TearDown();
    }

    // Starts the server with `options` and points the client's settings at it. The server
    // relays on the origin's port number at its own address. That number is one the system
    // handed out on 127.0.0.1, and another socket may hold it on every address at that moment:
    // the server then ends at once, and the origin is started again on another port.
    void StartServer(std::vector<std::string> options) {
        std::string line;
        for (int attempt = 1;; ++attempt) {
            std::vector<std::string> argv{std::string(HOST_TEST_SOURCE_DIR) + "/peers/optserver",
                                          "--host",
                                          kServerAddress,
                                          "--relay-port",
                                          std::to_string(originPort_),
                                          "--device",
                                          std::to_string(kDevice),
                                          "--oserver",
                                          std::to_string(kOriginServer),
                                          "--log",
                                          (Device() / "optserver.log").string()};
            argv.insert(argv.end(), options.begin(), options.end());
            server_ = std::make_unique<ChildProcess>(argv);
            if (server_->ReadLine(line, 20000)) break;
            ASSERT_TRUE(attempt < 3 &&
                        testing_support::WaitFor([&] { return server_->Ended(); }, 5000))
                << "the server did not start";
            origin_ = StartOrigin(www_, 40000, &body_, &originPort_);
            ASSERT_NE(originPort_, 0);
        }
        int check = 0, first = 0, count = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &check, &first, &count), 3) << line;
        first_ = first;
        count_ = count;
        SetDword(kParameters, u"ServerDiagPort", static_cast<DWORD>(check));
        SetPortTable(static_cast<WORD>(first), static_cast<WORD>(count));
    }

    static void SetPortTable(WORD first, WORD count) {
        StartupTest::SetPortTable(u"ServerPorts", first, count);
    }

    HWND StartClient() {
        client_ = std::make_unique<ChildProcess>(ClientCommand());
        return WaitForClientIdle();
    }

    static void AskForLogin(HWND hWnd) {
        const UINT login = RegisterWindowMessageW(u"WM_LOGIN");
        ASSERT_NE(login, 0u);
        ASSERT_TRUE(PostMessageW(hWnd, login, 0, 1));
    }

    void EndClient(HWND hWnd) { CloseClient(hWnd, *client_); }

    CurlResult Curl(const std::string& path) const {
        auto result =
            testing_support::RunProcess({"curl", "-sS", "--max-time", "20", "-x", "127.0.0.1:8000",
                                         "http://127.0.0.1:" + std::to_string(originPort_) + path});
        return {result.exitCode, result.out};
    }

    std::string ServerLog() const { return ReadFile(Device() / "optserver.log"); }
    std::string OriginLog() const { return ReadFile(www_ / "requests.log"); }

    void ExpectUserProxyBack() {
        EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "gateway.example:3128");
        EXPECT_EQ(Dword(kInternetSettings, u"ProxyEnable"), 1u);
        EXPECT_EQ(Text(kInternetSettings, u"ProxyOverride"), "<local>");
    }

    // Each answer's box, no login, and the browser's requests straight to the origin.
    struct FailureCase {
        const char* what;
        std::vector<std::string> options;
        std::string box;
        std::string trace = "";  // a line the trace log must hold
    };
    void ExpectFailureBoxes(const std::vector<FailureCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            std::filesystem::remove(Device() / "run/ui.log");
            StartServer(c.options);
            HWND hWnd = StartClient();
            ASSERT_NE(hWnd, 0u);
            AskForLogin(hWnd);
            ASSERT_TRUE(WaitFor([&] { return UiLog().find(c.box) != std::string::npos; }))
                << UiLog() << "\n"
                << TraceTail();
            EXPECT_FALSE(LoggedIn(0));
            if (!c.trace.empty()) {
                EXPECT_TRUE(WaitFor([&] { return TraceText().find(c.trace) != std::string::npos; }))
                    << c.trace;
            }
            const CurlResult got = Curl("/page.bin");
            EXPECT_EQ(got.exitCode, 0);
            EXPECT_TRUE(got.body == body_);
            EXPECT_EQ(ServerLog().find("relay "), std::string::npos);
            EndClient(hWnd);
            ExpectUserProxyBack();
            server_.reset();
            std::filesystem::remove(Device() / "optserver.log");
            DeleteValue(kParameters, u"ServerIP");
        }
    }

    // What a login answer of a status and a code leads to: a login, a box with this text, or
    // nothing. A row without a box waits for the main thread to have handled the answer.
    static constexpr const char* kLogin = "login";
    static constexpr const char* kNothing = "";
    static constexpr const char* kUnusable = "Result code: 0x200d001c; error code: 0x200d001e";
    static constexpr const char* kAllPorts = "Could not connect to server for login. ";
    struct StatusCase {
        int status;
        int code;
        std::string outcome;
    };
    void ExpectStatusOutcomes(const std::vector<StatusCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.status) + " with code " + std::to_string(c.code));
            std::filesystem::remove(Device() / "run/ui.log");
            std::filesystem::remove(Fs("My Documents/HVLog.txt"));
            StartServer({"--mode", "status", "--status", std::to_string(c.status), "--code",
                         std::to_string(c.code)});
            HWND hWnd = StartClient();
            ASSERT_NE(hWnd, 0u);
            AskForLogin(hWnd);
            if (c.outcome == kLogin) {
                EXPECT_TRUE(LoggedIn(20000)) << TraceTail();
            } else if (c.outcome == kNothing) {
                // The main thread traces each answer as it takes it; a message sent afterwards
                // is answered once that handling is over.
                const std::string handled = "response code " + std::to_string(c.code) + ", socket";
                ASSERT_TRUE(WaitFor([&] { return TraceText().find(handled) != std::string::npos; }))
                    << TraceTail();
                SendMessageW(hWnd, WM_NULL, 0, 0);
                EXPECT_FALSE(LoggedIn(0));
                EXPECT_EQ(UiLog(), "");
            } else {
                EXPECT_TRUE(WaitFor([&] { return UiLog().find(c.outcome) != std::string::npos; }))
                    << UiLog() << TraceTail();
                EXPECT_FALSE(LoggedIn(0));
            }
            EndClient(hWnd);
            server_.reset();
            std::filesystem::remove(Device() / "optserver.log");
            DeleteValue(kParameters, u"ServerIP");
            DeleteValue(kParameters, u"Port");
        }
    }

    std::filesystem::path www_;
    std::string body_;
    int originPort_ = 0;
    int first_ = 0;
    int count_ = 0;
    std::unique_ptr<ChildProcess> origin_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> client_;
};

TEST_F(StartupLoginTest, LoginRelaysThroughTheServerWithItsNumbers) {
    StartServer({});
    HWND hWnd = StartClient();
    ASSERT_NE(hWnd, 0u);
    // The browser points at the client while it runs.
    EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "http=localhost:8000");
    EXPECT_FALSE(LoggedIn(0));

    AskForLogin(hWnd);
    ASSERT_TRUE(LoggedIn(20000)) << TraceText();
    EXPECT_EQ(Text(kParameters, u"ServerIP"), kServerAddress);
    const DWORD port = Dword(kParameters, u"Port");
    EXPECT_GE(port, static_cast<DWORD>(first_));
    EXPECT_LT(port, static_cast<DWORD>(first_ + count_));
    EXPECT_EQ(Dword(kParameters, u"Device"), kDevice);
    EXPECT_EQ(Dword(kParameters, u"OServer"), kOriginServer);

    // The request the server got: 29 bytes, origin server 255 and no device yet.
    const std::string log = ServerLog();
    const size_t login = log.find("login ");
    ASSERT_NE(login, std::string::npos) << log;
    const std::string hex = log.substr(login + 6, log.find('\n', login) - login - 6);
    EXPECT_EQ(hex.size(), 58u) << hex;
    EXPECT_EQ(hex.substr(0, 6), "0000ff") << hex;
    EXPECT_EQ(hex.substr(40, 10), "0101050004") << hex;

    // The browser's request goes through the server, which names the device by its numbers.
    const CurlResult got = Curl("/page.bin");
    EXPECT_EQ(got.exitCode, 0);
    EXPECT_TRUE(got.body == body_) << got.body.size() << " bytes";
    const std::string relayed = ServerLog();
    EXPECT_NE(relayed.find("relay GET /page.bin HTTP/1.1"), std::string::npos) << relayed;
    char line[64];
    std::snprintf(line, sizeof line, "UA-HV: %lu%03lu", static_cast<unsigned long>(kDevice),
                  static_cast<unsigned long>(kOriginServer));
    EXPECT_NE(relayed.find(line), std::string::npos) << relayed;
    // The origin saw the request from the server, without the device line.
    EXPECT_NE(OriginLog().find("GET /page.bin"), std::string::npos);
    EXPECT_EQ(OriginLog().find("UA-HV"), std::string::npos);

    // A real browser too: the page and its script come through the server.
    if (std::filesystem::exists(kChromium)) {
        std::ofstream(www_ / "index.html")
            << "<!DOCTYPE html><html><body><p id=\"marker\">not run</p>"
               "<script src=\"/page.js\"></script></body></html>";
        std::ofstream(www_ / "page.js")
            << "document.getElementById('marker').textContent = 'script ran';\n";
        const auto profile = Device() / "chromium-profile";
        std::filesystem::create_directories(profile);
        const auto run = testing_support::RunProcess(
            {"timeout", "-s", "KILL", "60", kChromium, "--headless", "--no-sandbox",
             "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile.string(),
             "--proxy-server=127.0.0.1:8000", "--proxy-bypass-list=<-loopback>", "--dump-dom",
             "http://127.0.0.1:" + std::to_string(originPort_) + "/index.html"},
            75000);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.out.find("script ran"), std::string::npos) << run.out;
        // Both requests, on one kept-alive connection, came through the server, and the origin
        // got them without the device line.
        EXPECT_NE(ServerLog().find("relay GET /index.html"), std::string::npos) << ServerLog();
        EXPECT_NE(ServerLog().find("relay GET /page.js"), std::string::npos) << ServerLog();
        EXPECT_EQ(OriginLog().find("UA-HV"), std::string::npos) << OriginLog();
    }

    EndClient(hWnd);
    ExpectUserProxyBack();
    if (getenv("LOGIN_DEBUG")) std::fprintf(stderr, "%s\n", TraceText().c_str());
}

// Answers that cannot be read: the box of their result, no login, and the browser's requests
// straight to the origin.
TEST_F(StartupLoginTest, UnreadableAnswersShowTheirBoxAndRelayToTheOrigin) {
    ExpectFailureBoxes({
        {"closes",
         {"--mode", "close"},
         "The login attempt failed (the server closed the connection). "},
        {"cut in its header",
         {"--mode", "cut", "--cut", "30"},
         "The login attempt failed (the server closed the connection). "},
        {"garbage",
         {"--mode", "garbage", "--garbage", "200"},
         "The login attempt failed (the server closed the connection). "},
        {"a header that never ends",
         {"--mode", "endless"},
         "Result code: 0x200d0021; error code: 0x200d001e",
         "no end of the header in "},
        {"body cut short",
         {"--mode", "truncated"},
         "Result code: 0x200d001c; error code: 0x200d001e"},
        {"item longer than the body",
         {"--mode", "hugetlv"},
         "Result code: 0x200d001c; error code: 0x200d001e"},
        {"reason of two words",
         {"--mode", "twowords"},
         "Result code: 0x200d0021; error code: 0x200d001e"},
    });
}

// Refusals, and answers of a status that does not log in: the same.
TEST_F(StartupLoginTest, RefusalsShowTheirBoxAndRelayToTheOrigin) {
    ExpectFailureBoxes({
        {"503 with code 4 on every port",
         {"--mode", "status", "--status", "503", "--code", "4"},
         "Could not connect to server for login. "},
        {"authorisation failed",
         {"--mode", "refuse", "--code", "13"},
         "Result code: 0x200d0029; error code: 0x0000000d (13)"},
        {"authorisation failed, a script for a page",
         {"--mode", "refuse", "--code", "13", "--url", "javascript:alert(1)"},
         "Result code: 0x200d0029; error code: 0x0000000d (13)",
         "URL from the server ignored: not a web address"},
        {"server error",
         {"--mode", "refuse", "--code", "2"},
         "Result code: 0x200d0029; error code: 0x00000002 (2)"},
        {"authorisation expired",
         {"--mode", "refuse", "--code", "14"},
         "Result code: 0x200d0029; error code: 0x0000000e (14)"},
        {"no usable answer",
         {"--mode", "refuse", "--code", "15"},
         "Result code: 0x200d0029; error code: 0x0000000f (15)"},
        {"403",
         {"--mode", "status", "--status", "403", "--code", "13"},
         "Result code: 0x200d001c; error code: 0x200d001e"},
        {"503 with code 13",
         {"--mode", "status", "--status", "503", "--code", "13"},
         "Result code: 0x200d0029; error code: 0x0000000d (13)"},
    });
}

// Only status 200 logs in. Under any other status a code 0 or 1 is a refusal (15): the box of
// the unusable answer, or, for "503", the next port; code 4 keeps its own handling.
TEST_F(StartupLoginTest, OnlyStatus200LogsIn) {
    ExpectStatusOutcomes({
        {200, 0, kLogin},
        {200, 1, kNothing},
        {200, 4, kNothing},
        {503, 0, kAllPorts},
        {503, 1, kAllPorts},
        {503, 4, kAllPorts},
    });
}

TEST_F(StartupLoginTest, Status403Or500NeverLogsIn) {
    ExpectStatusOutcomes({
        {403, 0, kUnusable},
        {403, 1, kUnusable},
        {403, 4, kNothing},
        {500, 0, kUnusable},
        {500, 1, kUnusable},
        {500, 4, kNothing},
    });
}

// A server that closes at every byte of its answer: each attempt fails with its box and leaves
// the client running, relaying straight to the origin; the whole answer then logs in.
TEST_F(StartupLoginTest, AnAnswerCutAtEveryByteIsRefused) {
    StartServer({"--mode", "cutall"});
    SetDword(kParameters, u"Trace", 0x12);  // errors only: a hundred attempts follow
    HWND hWnd = StartClient();
    ASSERT_NE(hWnd, 0u);
    // Status line, three header lines, the blank line and the 9 bytes of the body.
    const size_t answer = std::string(
                              "HTTP/1.1 200 OK\r\nContent-Type: application/x-Rsp1\r\n"
                              "Content-Length: 9\r\nContent-Transfer-Encoding: binary"
                              "\r\n\r\n")
                              .size() +
                          9;
    auto boxes = [&] {
        const std::string log = UiLog();
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    };
    for (size_t cut = 0; cut < answer; ++cut) {
        SCOPED_TRACE(cut);
        AskForLogin(hWnd);
        ASSERT_TRUE(WaitFor([&] { return boxes() == cut + 1; })) << UiLog() << TraceTail();
        const std::string log = UiLog();
        const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
        if (cut < answer - 9) {
            EXPECT_NE(last.find("the server closed the connection"), std::string::npos) << last;
        } else {
            EXPECT_NE(last.find("Result code: 0x200d001c"), std::string::npos) << last;
        }
        EXPECT_FALSE(LoggedIn(0));
        if (cut % 25 == 0) {
            EXPECT_EQ(Curl("/page.bin").body, body_);
        }
    }
    EXPECT_EQ(ServerLog().find("relay "), std::string::npos);
    AskForLogin(hWnd);
    EXPECT_TRUE(LoggedIn(20000)) << TraceTail();
    EndClient(hWnd);
}

// The port choice: a table that offers no port is replaced by the default one; a stored port
// just past the range is not used; a "503" on one port moves on to the next port of the same
// address, which the attempt still knows although the stored one was deleted.
TEST_F(StartupLoginTest, PortChoiceKeepsToTheTable) {
    const struct {
        const char* what;
        std::vector<std::string> options;
        int table;  // 0: the server's own range; -1: a count of 0; 1: stored port past the end
        int logins;
    } kCases[] = {
        {"count of 0", {"--first", "8401", "--ports", "40"}, -1, 1},
        {"stored port past the range", {}, 1, 1},
        {"503 on the first port",
         {"--fail-count", "1", "--mode", "status", "--status", "503", "--code", "4"},
         0,
         2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        StartServer(c.options);
        if (c.table < 0) SetPortTable(8401, 0);
        if (c.table > 0) {
            SetString(kParameters, u"ServerIP", u"127.0.0.2");
            SetDword(kParameters, u"Port", static_cast<DWORD>(first_ + count_));
        }
        std::filesystem::remove(Fs("My Documents/HVLog.txt"));
        HWND hWnd = StartClient();
        ASSERT_NE(hWnd, 0u);
        AskForLogin(hWnd);
        ASSERT_TRUE(LoggedIn(20000)) << TraceTail();
        const std::string log = ServerLog();
        size_t logins = 0;
        for (size_t at = log.find("login "); at != std::string::npos;
             at = log.find("login ", at + 1))
            ++logins;
        EXPECT_EQ(logins, static_cast<size_t>(c.logins)) << log;
        EXPECT_EQ(Text(kParameters, u"ServerIP"), kServerAddress);
        const DWORD port = Dword(kParameters, u"Port");
        EXPECT_GE(port, static_cast<DWORD>(first_));
        EXPECT_LT(port, static_cast<DWORD>(first_ + count_));
        char past[48];
        std::snprintf(past, sizeof past, "port %d\r", first_ + count_);
        EXPECT_EQ(TraceText().find(past), std::string::npos);
        EndClient(hWnd);
        server_.reset();
        std::filesystem::remove(Device() / "optserver.log");
        DeleteValue(kParameters, u"ServerIP");
        DeleteValue(kParameters, u"Port");
    }
}

// A refusal after a login: logged out, "QuarLoggedIn" reset, relays to the origin again.
TEST_F(StartupLoginTest, RefusalAfterALoginLogsOut) {
    StartServer({"--ok-count", "1", "--mode", "refuse", "--code", "13", "--url",
                 "http://portal.example/renew"});
    HWND hWnd = StartClient();
    ASSERT_NE(hWnd, 0u);
    AskForLogin(hWnd);
    ASSERT_TRUE(LoggedIn(20000));
    ASSERT_EQ(Curl("/page.bin").body, body_);
    ASSERT_NE(ServerLog().find("relay "), std::string::npos);

    AskForLogin(hWnd);
    ASSERT_TRUE(WaitFor([&] { return UiLog().find("0x200d0029") != std::string::npos; }))
        << UiLog();
    ASSERT_TRUE(WaitFor([&] { return !LoggedIn(0); }));
    std::filesystem::remove(Device() / "optserver.log");
    EXPECT_EQ(Curl("/page.bin").body, body_);
    EXPECT_EQ(ServerLog().find("relay "), std::string::npos);
    // The server's page is opened with the partner and device names added.
    EXPECT_TRUE(WaitFor([&] {
        return TraceText().find("URL: http://portal.example/renew&PS=") != std::string::npos;
    }));
    EndClient(hWnd);
}

// Bytes that come just after a wait for them ran out are read, not taken for the server's
// close; a close is still seen as one.
TEST_F(StartupLoginTest, BytesAfterAWaitRanOutAreNoClose) {
    std::filesystem::copy_file(testing_support::LibDir() / "TransportLate.so",
                               Fs("Windows/QuarTCP.dll"),
                               std::filesystem::copy_options::overwrite_existing);
    SetString(u"Software\\Halvoran\\Transport", u"TransportName", u"QuarTCP.dll");
    const struct {
        const char* mode;
        const char* box;  // none: logged in
    } kCases[] = {
        {"ok", nullptr},
        {"close", "The login attempt failed (the server closed the connection). "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        std::filesystem::remove(Device() / "run/ui.log");
        StartServer({"--mode", c.mode});
        HWND hWnd = StartClient();
        ASSERT_NE(hWnd, 0u);
        AskForLogin(hWnd);
        if (c.box == nullptr) {
            EXPECT_TRUE(LoggedIn(20000)) << UiLog() << TraceTail();
        } else {
            EXPECT_TRUE(WaitFor([&] { return UiLog().find(c.box) != std::string::npos; }))
                << UiLog() << TraceTail();
            EXPECT_FALSE(LoggedIn(0));
        }
        EndClient(hWnd);
        server_.reset();
        DeleteValue(kParameters, u"ServerIP");
    }
}

// Killed while pointing the browser at itself, the client finds its own setting at the next
// start and keeps the user's backup, which comes back at the end.
TEST_F(StartupLoginTest, BrowserProxyComesBackAfterAKill) {
    HWND hWnd = StartClient();
    ASSERT_NE(hWnd, 0u);
    EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "http=localhost:8000");
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    ASSERT_NE(pid, 0u);
    ASSERT_EQ(kill(static_cast<pid_t>(pid), SIGKILL), 0);
    client_->Wait();
    ASSERT_TRUE(WaitFor([] { return FindClientWindow() == 0; }));
    EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "http=localhost:8000");

    hWnd = StartClient();
    ASSERT_NE(hWnd, 0u);
    EXPECT_EQ(Text(kParameters, u"IEProxy"), "gateway.example:3128");
    EndClient(hWnd);
    ExpectUserProxyBack();
}

}  // namespace
}  // namespace startup_test
