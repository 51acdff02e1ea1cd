// The proxy's listener and relay list: optimised and unoptimised relays, the server change that
// closes idle browser connections, a second listener and a taken port, shut-down with relays
// running, bad input from browsers, and accept failures that pass.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "TraceLog.h"
#include "proxy_support.h"
#include "support/linux_sockets.h"
#include "support/registry.h"

namespace {

using namespace proxy_test;

std::string Get(Browser& browser, const std::string& url) {
    if (!browser.Send("GET " + url + " HTTP/1.1\r\nHost: o\r\n\r\n")) return "<send failed>";
    std::string status, body;
    if (!browser.ReadAnswer(status, body)) return "<no answer>";
    return body;
}

TEST_F(ProxyTest, RelaysGoToTheServerOnlyWhenLoggedInWithAServerName) {
    StartProxy();
    // Logged in, but a host of four characters is no server.
    gConnectState = TCONN_SERVER;
    proxy_->SetHalvoranServer("abcd", static_cast<DWORD>(http1_));
    {
        Browser browser(port_);
        EXPECT_EQ(Get(browser, Url(http2_, "/whoami")), std::to_string(http2_));
    }
    // A server, but not logged in.
    gConnectState = 0;
    proxy_->SetHalvoranServer("127.0.0.1", static_cast<DWORD>(http1_));
    {
        Browser browser(port_);
        EXPECT_EQ(Get(browser, Url(http2_, "/whoami")), std::to_string(http2_));
    }
    // Logged in with a server: every request goes to it, on the URL's port or else its own.
    gConnectState = TCONN_SERVER;
    Browser browser(port_);
    EXPECT_EQ(Get(browser, "http://origin.invalid/whoami"), std::to_string(http1_));
    EXPECT_EQ(Get(browser, "http://origin.invalid:" + std::to_string(http2_) + "/whoami"),
              std::to_string(http2_));
    EXPECT_EQ(Get(browser, "http://origin.invalid/headers")
                  .rfind("GET /headers HTTP/1.1\r\nUA-HV: 5002007\n", 0),
              0u);
    // CONNECT still goes to the host it names.
    Browser tunnel(port_);
    ASSERT_TRUE(tunnel.Send("CONNECT 127.0.0.1:" + std::to_string(echo_) + " HTTP/1.1\r\n\r\n"));
    const std::string answer = "HTTP/1.0 200 Connection established\nProxy-Agent: Halvoran\r\n\r\n";
    EXPECT_EQ(tunnel.Read(answer.size()), answer);
    ASSERT_TRUE(tunnel.Send("ping"));
    EXPECT_EQ(tunnel.Read(4), "ping");
}

TEST_F(ProxyTest, ServerChangeClosesIdleBrowserConnections) {
    StartProxy();
    Browser idle(port_);
    EXPECT_EQ(Get(idle, Url(http1_, "/whoami")), std::to_string(http1_));
    // A tunnel is closed as well.
    Browser tunnel(port_);
    ASSERT_TRUE(tunnel.Send("CONNECT 127.0.0.1:" + std::to_string(echo_) + " HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(tunnel.Read(10).empty());
    EXPECT_FALSE(idle.ClosedWithin(300));

    gConnectState = TCONN_SERVER;
    proxy_->SetHalvoranServer("127.0.0.1", static_cast<DWORD>(http2_));
    EXPECT_TRUE(idle.ClosedWithin(5000));
    EXPECT_TRUE(tunnel.ClosedWithin(5000));
    EXPECT_TRUE(RelaysDrain());
    // The browser comes back and gets a relay to the server.
    Browser again(port_);
    EXPECT_EQ(Get(again, "http://origin.invalid/whoami"), std::to_string(http2_));
}

TEST_F(ProxyTest, SecondListenerAndTakenPortEndWithTheErrorBox) {
    StartProxy();
    // A second proxy in the same system while the first runs.
    HvProxy second("127.0.0.1", static_cast<DWORD>(FreePort()));
    ASSERT_EQ(second.InitProxy(), 0u);
    second.ShutDown();
    EXPECT_EQ(second.GetResult(), PROXY_ANOTHER_LISTENER);
    EXPECT_EQ(g_proxyErrorBoxes, 1);
    // The first still serves.
    Browser browser(port_);
    EXPECT_EQ(Get(browser, Url(http1_, "/whoami")), std::to_string(http1_));

    // The port taken by another program.
    const int taken = port_;
    StopProxy();
    const ws::SOCKET holder = ws::socket(AF_INET, SOCK_STREAM, 0);
    ws::sockaddr_in a = Loopback(http1_);
    ASSERT_EQ(ws::bind(holder, reinterpret_cast<ws::sockaddr*>(&a), sizeof a), SOCKET_ERROR);
    a = Loopback(taken);
    ASSERT_EQ(ws::bind(holder, reinterpret_cast<ws::sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(ws::listen(holder, 1), 0);
    HvProxy blocked("127.0.0.1", static_cast<DWORD>(taken));
    ASSERT_EQ(blocked.InitProxy(), 0u);
    blocked.ShutDown();
    EXPECT_EQ(blocked.GetResult(), PROXY_BIND_FAILED);
    EXPECT_EQ(blocked.GetStatus(), PROXY_BIND_FAILED);
    EXPECT_EQ(g_proxyErrorBoxes, 2);
    ws::closesocket(holder);
}

TEST_F(ProxyTest, ShutDownEndsRunningRelaysAndClosesTheirBrowsers) {
    StartProxy();
    Browser tunnel(port_);
    ASSERT_TRUE(tunnel.Send("CONNECT 127.0.0.1:" + std::to_string(echo_) + " HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(tunnel.Read(10).empty());
    Browser waiting(port_);
    ASSERT_TRUE(waiting.Send("GET " + Url(http1_, "/whoami") + " HTTP/1.1\r\n"));
    Browser silent(port_);
    EXPECT_TRUE(RelaysReach(3)) << proxy_->RelayCount();

    const auto start = Clock::now();
    StopProxy();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(tunnel.ClosedWithin(1000));
    EXPECT_TRUE(waiting.ClosedWithin(1000));
    EXPECT_TRUE(silent.ClosedWithin(1000));
    EXPECT_FALSE(Browser(port_).Connected());
}

// Each case is sent on a connection of its own; the proxy answers or closes, and goes on
// serving others.
TEST_F(ProxyTest, BadInputGetsAClosedConnectionAndTheProxyGoesOn) {
    StartProxy();
    const std::string origin = "127.0.0.1:" + std::to_string(http1_);
    struct Case {
        const char* name;
        std::string bytes;
        bool shutWrite;
    };
    const std::vector<Case> cases = {
        {"garbage", std::string("\x01\x02garbage\0\xff\r\n\r\n", 15), false},
        {"header without end", "GET http://" + origin + "/whoami HTTP/1.1\r\nHost: o\r\n", true},
        {"request line of 64 KiB", "GET http://" + origin + "/" + std::string(64 * 1024, 'x'),
         false},
        {"unknown method", "BREW http://" + origin + "/ HTTP/1.1\r\n\r\n", false},
        {"URL without host", "GET /whoami HTTP/1.1\r\nHost: o\r\n\r\n", false},
        {"empty host", "GET http:///whoami HTTP/1.1\r\n\r\n", false},
        {"port 70000", "GET http://127.0.0.1:70000/ HTTP/1.1\r\n\r\n", false},
        {"host that does not resolve", "GET http://no.such.host.invalid/ HTTP/1.1\r\n\r\n", false},
        {"client closes mid-body",
         "POST http://" + origin + "/echo HTTP/1.1\r\nContent-Length: 100000\r\n\r\nabc", true},
        {"bad Content-Length",
         "POST http://" + origin + "/echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n", false},
        {"half a request, then nothing", "GE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser(port_);
        ASSERT_TRUE(browser.Connected());
        browser.Send(c.bytes);
        if (c.shutWrite) browser.ShutWrite();
        EXPECT_TRUE(browser.ClosedWithin(10000));
        EXPECT_TRUE(browser.Buffered().empty()) << browser.Buffered();
        Browser other(port_);
        EXPECT_EQ(Get(other, Url(http2_, "/whoami")), std::to_string(http2_));
    }
    // Port 0 stands for 80; whatever is there, the relay answers or closes.
    Browser zero(port_);
    zero.Send("GET http://127.0.0.1:0/ HTTP/1.0\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(zero.ClosedWithin(10000));
    EXPECT_TRUE(RelaysDrain());
}

int OpenDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
    return count - 3;  // ".", ".." and the directory's own
}

// The relay's steps and failures in the client's log, each line as the developers grep for it.
TEST_F(ProxyTest, RelayTracesItsStepsAndFailures) {
    testing_support::registry::SetDword(u"Software\\Halvoran\\Proxy\\Parameters", u"Trace",
                                        TRACE_FILE | TRACE_ERROR | TRACE_WARNING | TRACE_INFO);
    LogOpen();
    StartProxy();
    {
        // A request whose host closes after answering; the relay ends on the host's close.
        Browser browser(port_);
        ASSERT_TRUE(browser.Send("GET " + Url(http1_, "/whoami") +
                                 " HTTP/1.1\r\nHost: o\r\nConnection: close\r\n\r\n"));
        EXPECT_TRUE(browser.ClosedWithin(10000));
    }
    {
        // The browser goes away between requests.
        Browser browser(port_);
        EXPECT_EQ(Get(browser, Url(http1_, "/whoami")), std::to_string(http1_));
    }
    for (const std::string bytes :
         {"GET /whoami HTTP/1.1\r\n\r\n", "BREW http://h/ HTTP/1.1\r\n\r\n"}) {
        Browser browser(port_);
        browser.Send(bytes);
        EXPECT_TRUE(browser.ClosedWithin(10000));
    }
    {
        // The browser ends in the middle of a header.
        Browser browser(port_);
        browser.Send("GET " + Url(http1_, "/whoami") + " HTTP/1.1\r\nHost: o\r\n");
        browser.ShutWrite();
        EXPECT_TRUE(browser.ClosedWithin(10000));
    }
    EXPECT_TRUE(RelaysDrain());
    StopProxy();
    g_dwTraceFlags = 0;

    // The log is UTF-16; every line of the relay is ASCII.
    const std::string raw = ReadFile(Fs("My Documents/HVLog.txt"));
    std::string log;
    for (size_t i = 2; i + 1 < raw.size(); i += 2) log += raw[i];
    for (const char* line :
         {R"(Proxy object \S+, _bUseHvServer: 0)", R"(Wait for Client\(\d+\))",
          R"(Wait for both Host\(\d+\) and Client\(\d+\))", R"(Client socket\(\d+\) data pending)",
          R"(Host socket\(\d+\) data pending)", "ERROR: No HostPort", "ERROR: Unknown request type",
          R"(ERROR: CHvProxySockets::Start\(\) 2nd header read returned 0x0)",
          R"(WARNING: browser read returned 0x0 on socket \d+)",
          R"(WARNING: Host\(\d+\) recv err=0x0)", R"(Connecting to '127.0.0.1' Host Socket=\d+)"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(std::regex_search(log, std::regex(line)));
    }
}

TEST_F(ProxyTest, FiveHundredConnectionsAtOnceAreServedAndReleased) {
    StartProxy();
    const int descriptorsBefore = OpenDescriptors();
    constexpr int kConnections = 500;
    std::vector<std::unique_ptr<Browser>> browsers;
    for (int i = 0; i < kConnections; ++i) {
        browsers.push_back(std::make_unique<Browser>(port_));
        ASSERT_TRUE(browsers.back()->Connected()) << i;
    }
    // Half send a request at once; the others stay silent and then go away.
    for (int i = 0; i < kConnections; i += 2)
        ASSERT_TRUE(browsers[i]->Send("GET " + Url(http1_, "/whoami") +
                                      " HTTP/1.1\r\nHost: o\r\nConnection: close\r\n\r\n"));
    for (int i = 0; i < kConnections; i += 2) {
        SCOPED_TRACE(i);
        std::string status, body;
        ASSERT_TRUE(browsers[i]->ReadAnswer(status, body, 60000));
        EXPECT_EQ(body, std::to_string(http1_));
    }
    browsers.clear();
    EXPECT_TRUE(RelaysDrain(60000));
    // Every relay read the settings at once; the registry's connections are bounded whatever
    // the number of readers, and nothing else of the burst is left open.
    EXPECT_LE(testing_support::OwnDescriptorsEndingIn({"/registry.db", "/registry.db-wal"}), 64);
    EXPECT_LE(OpenDescriptors() - descriptorsBefore, 64);
    Browser browser(port_);
    EXPECT_EQ(Get(browser, Url(http2_, "/whoami")), std::to_string(http2_));
}

TEST_F(ProxyTest, AcceptWithoutFreeDescriptorsIsRetriedAndTheProxyGoesOn) {
    StartProxy();
    // One request first: the sanitizers look up each type once, reading the process's maps,
    // which they cannot do without a descriptor to spare.
    {
        Browser first(port_);
        EXPECT_EQ(Get(first, Url(http1_, "/whoami")), std::to_string(http1_));
    }
    EXPECT_TRUE(RelaysDrain());
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Not one descriptor to spare while the proxy accepts the connection; nothing else of the
    // proxy runs meanwhile.
    Browser late(port_, false);
    // The limit is the lowest free descriptor, not the number of open ones: a gap below it
    // would let the accept through, and the relay would then run without descriptors.
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool connected = late.Connect(port_);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_TRUE(connected);
    EXPECT_EQ(Get(late, Url(http1_, "/whoami")), std::to_string(http1_));
    Browser other(port_);
    EXPECT_EQ(Get(other, Url(http2_, "/whoami")), std::to_string(http2_));
}

}  // namespace
