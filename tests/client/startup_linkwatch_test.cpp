// The network monitor against real ICMP: the client in a network namespace of the test's own,
// joined by veth links to a router namespace and from there to the server's namespace. The
// router's kernel answers the probe whose time-to-live runs out there. Bringing the client's
// link up starts a login without any user action; taking it down sends the browser's requests
// straight to the origin again.
#include <gtest/gtest.h>
#include <sched.h>
#include "host/false_reports.h"

#include <cstdio>

#include "startup_support.h"

namespace startup_test {
namespace {

using testing_support::RunProcess;

constexpr char16_t kNetMonitorKey[] = u"Software\\Halvoran\\Proxy\\NetMonitor";
constexpr char kServer[] = "10.12.0.2";
// The origin sits on the client's loopback device under an address the router can reach, so
// that it answers both through the server and, with the link down, directly.
constexpr char kOrigin[] = "10.99.0.1";

class StartupLinkWatchTest : public StartupTest {
protected:
    void SetUp() override {
        // The start-up fixture makes the client's network namespace first: the device and
        // everything started later live in it.
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        router_ = Holder();
        server_ns_ = Holder();
        if (router_ == nullptr || server_ns_ == nullptr)
            GTEST_SKIP() << "cannot make the router's and the server's namespaces";
        const std::string r = "nsenter --net=/proc/" + std::to_string(router_->Pid()) + "/ns/net ";
        const std::string s =
            "nsenter --net=/proc/" + std::to_string(server_ns_->Pid()) + "/ns/net ";
        const std::string script =
            "ip addr add 10.99.0.1/32 dev lo\n"
            "ip link add c0 type veth peer name r0 netns " +
            std::to_string(router_->Pid()) +
            "\n"
            "ip addr add 10.11.0.2/24 dev c0\n" +
            r + "ip link set lo up\n" + r + "ip link add r1 type veth peer name s0 netns " +
            std::to_string(server_ns_->Pid()) + "\n" + r + "ip addr add 10.11.0.1/24 dev r0\n" + r +
            "ip addr add 10.12.0.1/24 dev r1\n" + r + "ip link set r0 up\n" + r +
            "ip link set r1 up\n" + r + "ip route add 10.99.0.1/32 via 10.11.0.2\n" + r +
            "sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'\n" + s + "ip link set lo up\n" + s +
            "ip addr add 10.12.0.2/24 dev s0\n" + s + "ip link set s0 up\n" + s +
            "ip route add default via 10.12.0.1\n";
        std::string err;
        if (!Sh(script, &err)) GTEST_SKIP() << "cannot make veth links and routes: " << err;
        serverNs_ = s;
    }

    void TearDown() override {
        KillClient();
        client_.reset();
        server_.reset();
        origin_.reset();
        router_.reset();
        server_ns_.reset();
        StartupTest::TearDown();
    }

    // A process that holds a network namespace of its own until it is killed.
    static std::unique_ptr<ChildProcess> Holder() {
        auto p = std::make_unique<ChildProcess>(
            std::vector<std::string>{"unshare", "-n", "sh", "-c", "echo ready; exec sleep 600"});
        std::string line;
        if (!p->ReadLine(line, 10000) || line != "ready") return nullptr;
        return p;
    }

    static bool LinkUp(bool up) {
        if (!up) return Sh("ip link set c0 down");
        return Sh("ip link set c0 up\nip route replace default via 10.11.0.1");
    }

    std::string Curl() const {
        HOST_STRING_COPY_FALSE_REPORTS_BEGIN
        // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
        return RunProcess({"curl", "-sS", "--max-time", "10", "-x", "127.0.0.1:8000",
                           std::string("http://") + kOrigin + ":" + std::to_string(originPort_) +
                               "/page.txt"})
            .out;
        HOST_STRING_COPY_FALSE_REPORTS_END
    }

    std::unique_ptr<ChildProcess> router_;
    std::unique_ptr<ChildProcess> server_ns_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> origin_;
    std::unique_ptr<ChildProcess> client_;
    std::string serverNs_;
    int originPort_ = 0;
};

TEST_F(StartupLinkWatchTest, LinkUpLogsInAndLinkDownRelaysToTheOrigin) {
    // The origin, on the client's side.
    const std::filesystem::path www = Device() / "www";
    std::filesystem::create_directories(www);
    std::ofstream(www / "page.txt") << "the origin's page\n";
    origin_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/proxy_origin.py", www.string(), "1",
        kOrigin});
    std::string line;
    ASSERT_TRUE(origin_->ReadLine(line, 20000));
    originPort_ = std::stoi(line);

    // The server, in its namespace, also taking the origin's port for relayed requests.
    std::vector<std::string> argv{"nsenter",
                                  "--net=/proc/" + std::to_string(server_ns_->Pid()) + "/ns/net",
                                  std::string(HOST_TEST_SOURCE_DIR) + "/peers/optserver",
                                  "--host",
                                  kServer,
                                  "--relay-port",
                                  std::to_string(originPort_),
                                  "--device",
                                  "31",
                                  "--log",
                                  (Device() / "optserver.log").string()};
    server_ = std::make_unique<ChildProcess>(argv);
    ASSERT_TRUE(server_->ReadLine(line, 20000));
    int check = 0, first = 0, count = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &check, &first, &count), 3) << line;
    SetPortTable(u"ServerPorts", first, count);
    SetDword(kParameters, u"ServerDiagPort", static_cast<DWORD>(check));
    SetString(kParameters, u"MarvokServer", u"10.12.0.2");
    SetDword(kParameters, u"EnableOptimization", 1);
    SetDword(kParameters, u"ConnectTO", 2);
    SetDword(kParameters, u"Trace", kTraceAll);
    // Probes every 3 s towards the server: time-out 1 s, time-to-live 1, 32 bytes, 1 try. The
    // router's round trip is short, so every answered probe counts.
    SetDword(kNetMonitorKey, u"PollTime", 3);
    SetDword(kNetMonitorKey, u"PingParams", 0x01200101);
    SetDword(kNetMonitorKey, u"AlwaysOptimize", 1);
    SetString(kNetMonitorKey, u"PingTarget", u"10.12.0.2");

    ASSERT_TRUE(LinkUp(false));
    client_ = std::make_unique<ChildProcess>(ClientCommand());
    HWND hWnd = WaitForClientIdle();
    ASSERT_NE(hWnd, 0u);
    // Link down: probes go unanswered, nothing logs in.
    ASSERT_TRUE(
        WaitFor([&] { return TraceText().find("NMProbe: no reply") != std::string::npos; }, 10000))
        << TraceTail();
    EXPECT_FALSE(LoggedIn(0));

    ASSERT_TRUE(LinkUp(true));
    ASSERT_TRUE(LoggedIn(20000)) << TraceTail();
    EXPECT_NE(TraceText().find("status 11013"), std::string::npos);
    EXPECT_EQ(Curl(), "the origin's page\n");
    EXPECT_NE(ReadFile(Device() / "optserver.log").find("relay GET /page.txt"), std::string::npos);

    ASSERT_TRUE(LinkUp(false));
    ASSERT_TRUE(WaitFor([] { return !LoggedIn(0); }, 15000)) << TraceTail();
    std::filesystem::remove(Device() / "optserver.log");
    EXPECT_EQ(Curl(), "the origin's page\n");
    EXPECT_FALSE(std::filesystem::exists(Device() / "optserver.log"));

    ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
    EXPECT_EQ(client_->Wait(), 0);
}

}  // namespace
}  // namespace startup_test
