// Server discovery against a real name server: dnsmasq in a network and mount namespace of the
// test's own answers the candidates' addresses; the client, with no server configured, finds
// the server at start-up and keeps its name.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdio>

#include "startup_support.h"

namespace startup_test {
namespace {

using Clock = std::chrono::steady_clock;
using testing_support::RunProcess;

class StartupDiscoveryTest : public StartupTest {
protected:
    void SetUp() override {
        // The name server is the only one this process and its children ask: a network of
        // their own (the start-up fixture's), and a resolv.conf of their own bound over the
        // system's.
        if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "cannot make a mount namespace here";
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (RunProcess({"sh", "-c", "command -v dnsmasq || test -x /usr/sbin/dnsmasq"}).exitCode !=
            0)
            GTEST_SKIP() << "dnsmasq is not installed (Debian package dnsmasq-base)";
        resolv_ = Device() / "resolv.conf";
        std::ofstream(resolv_) << "nameserver 127.0.0.1\n";
        std::string err;
        if (!Sh("mount --make-rprivate /\nmount --bind " + resolv_.string() + " /etc/resolv.conf",
                &err))
            GTEST_SKIP() << "cannot bind a resolv.conf of the test's own: " << err;
        if (!Sh("ip addr add 10.21.0.5/32 dev lo", &err))
            GTEST_SKIP() << "no address on the loopback device: " << err;
    }

    void TearDown() override {
        KillClient();
        client_.reset();
        server_.reset();
        dns_.reset();
        StartupTest::TearDown();
    }

    // dnsmasq with `hosts` as its only records (forward and reverse), ready when it answers.
    void StartNameServer(const std::string& hosts) {
        std::ofstream(Device() / "dns-hosts") << hosts;
        dns_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "/usr/sbin/dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv",
            "--no-hosts", "--bind-interfaces", "--listen-address=127.0.0.1", "--port=53",
            "--user=root", "--pid-file=", "--log-facility=-",
            "--addn-hosts=" + (Device() / "dns-hosts").string()});
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (RunProcess({"getent", "hosts", "d1.cell.zone.tld"}).exitCode != 0) {
            ASSERT_LT(Clock::now(), end) << "dnsmasq does not answer";
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::unique_ptr<ChildProcess> dns_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> client_;
    std::filesystem::path resolv_;
};

// For the reverse name d1.cell.zone.tld the candidates are halvoran.zone.tld, then
// halvoran.cell.zone.tld. The first answers on no address; the second has an address that
// refuses the check beside one that answers.
TEST_F(StartupDiscoveryTest, FindsTheServerInTheDevicesDomain) {
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{std::string(HOST_TEST_SOURCE_DIR) + "/peers/optserver", "--host",
                                 "127.0.0.2", "--log", (Device() / "optserver.log").string()});
    std::string line;
    ASSERT_TRUE(server_->ReadLine(line, 20000));
    int check = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d", &check), 1);
    StartNameServer(
        "10.21.0.5 d1.cell.zone.tld\n"
        "127.0.0.3 halvoran.zone.tld\n"
        "127.0.0.2 halvoran.cell.zone.tld\n"
        "127.0.0.3 halvoran.cell.zone.tld\n");
    SetProfile("Network", "Address", "10.21.0.5");
    // The host answers the device's own address with the device's name, as a device's name
    // service would; the candidates are looked up in the name server.
    SetProfile("Network", "HostName", "d1.cell.zone.tld");
    SetDword(kParameters, u"ServerDiagPort", static_cast<DWORD>(check));
    SetDword(kParameters, u"Trace", kTraceAll);
    SetDword(kParameters, u"EnableOptimization", 0);

    // The name server gives a name's addresses in an order of its own; the device's hosts
    // table, asked first, keeps its order: there the refusing address comes first, and the
    // next one is checked on a socket of its own.
    for (const bool ordered : {false, true}) {
        SCOPED_TRACE(ordered ? "refusing address first" : "name server's order");
        if (ordered) {
            std::ofstream(Device() / "hosts")
                << "127.0.0.3 halvoran.cell.zone.tld\n127.0.0.2 halvoran.cell.zone.tld\n";
        }
        DeleteValue(kParameters, u"MarvokServer");
        std::filesystem::remove(Fs("My Documents/HVLog.txt"));
        client_ = std::make_unique<ChildProcess>(ClientCommand());
        HWND hWnd = WaitForClientIdle();
        ASSERT_NE(hWnd, 0u);
        const std::string trace = TraceText();
        EXPECT_EQ(Text(kParameters, u"MarvokServer"), "halvoran.cell.zone.tld") << trace;
        const size_t first = trace.find("candidate halvoran.zone.tld");
        const size_t second = trace.find("candidate halvoran.cell.zone.tld");
        ASSERT_NE(first, std::string::npos) << trace;
        ASSERT_NE(second, std::string::npos);
        EXPECT_LT(first, second);
        EXPECT_NE(trace.find("halvoran.zone.tld: not verified"), std::string::npos);
        EXPECT_NE(trace.find("halvoran.cell.zone.tld: verified"), std::string::npos);
        if (ordered) {
            const size_t refused = trace.find("address 127.0.0.3", second);
            const size_t answered = trace.find("address 127.0.0.2", second);
            ASSERT_NE(refused, std::string::npos);
            EXPECT_LT(refused, answered);
            const std::string checked =
                trace.substr(answered, trace.find('\r', answered) - answered);
            EXPECT_NE(checked.find(": answered"), std::string::npos) << checked;
        }
        ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
        EXPECT_EQ(client_->Wait(), 0);
    }
    EXPECT_NE(ReadFile(Device() / "optserver.log").find("check"), std::string::npos);
}

}  // namespace
}  // namespace startup_test
