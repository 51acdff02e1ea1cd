// The client over ATP: with "QuarATP.dll" as its transport it logs in to tests/peers/optserver
// through the ATP server peer (tests/peers/atpserver) and relays the browser's requests the
// same way. Nothing answers TCP at the server's address, so only ATP can get through.
#include <gtest/gtest.h>
#include "host/false_reports.h"

#include <cstdio>

#include "startup_support.h"

namespace startup_test {
namespace {

// The address the client knows as its server: only the ATP peer listens there, on UDP. The
// optimisation server listens on TCP at an address of its own, which the client is never told.
constexpr char kServerAddress[] = "127.0.0.2";
constexpr char kTcpAddress[] = "127.0.0.3";
constexpr DWORD kDevice = 4711;
constexpr DWORD kOriginServer = 7;

class StartupAtpTest : public StartupTest {
protected:
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies of this function falsely (bounds, overlap, size).
    void SetUp() override {
        StartupTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // ATP sends one segment a tick: a small body keeps the test quick.
        origin_ = StartOrigin(Device() / "www", 6000, &body_, &originPort_);
        ASSERT_NE(originPort_, 0);

        // A URL's port is the port the client uses at the server, so the origin's port is
        // relayed too.
        server_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            std::string(HOST_TEST_SOURCE_DIR) + "/peers/optserver", "--host", kTcpAddress,
            "--ports", "1", "--relay-port", std::to_string(originPort_), "--device",
            std::to_string(kDevice), "--oserver", std::to_string(kOriginServer), "--log",
            (Device() / "optserver.log").string()});
        std::string line;
        ASSERT_TRUE(server_->ReadLine(line, 20000));
        int check = 0, first = 0, count = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d", &check, &first, &count), 3) << line;
        // One ATP peer in front of the server's port table and the origin's port, each on the
        // UDP port of the same number.
        peer_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            (BinDir() / "atpserver").string(), "--bind", kServerAddress, "--to", kTcpAddress,
            "--port-table", line, "--relay-port", std::to_string(originPort_)});
        std::string listening;
        ASSERT_TRUE(peer_->ReadLine(listening, 10000));
        std::string expected = "listening " + std::to_string(check);
        for (int port = first; port < first + count; ++port) expected += " " + std::to_string(port);
        ASSERT_EQ(listening, expected + " " + std::to_string(originPort_));

        // The transport library where the device keeps its libraries.
        std::filesystem::copy_file(testing_support::LibDir() / "QuarATP.so",
                                   Fs("Windows/QuarATP.dll"),
                                   std::filesystem::copy_options::overwrite_existing);
        SetString(u"Software\\Halvoran\\Transport", u"TransportName", u"QuarATP.dll");
        SetLoginSettings(u"127.0.0.2");
        SetDword(kParameters, u"AtpDiagPort", static_cast<DWORD>(check));
        SetPortTable(u"AtpServerPorts", first, count);
    }
    HOST_STRING_COPY_FALSE_REPORTS_END

    void TearDown() override {
        KillClient();
        client_.reset();
        peer_.reset();
        server_.reset();
        origin_.reset();
        StartupTest::TearDown();
    }

    std::string ServerLog() const { return ReadFile(Device() / "optserver.log"); }

    std::string body_;
    int originPort_ = 0;
    std::unique_ptr<ChildProcess> origin_;
    std::unique_ptr<ChildProcess> server_;
    std::unique_ptr<ChildProcess> peer_;
    std::unique_ptr<ChildProcess> client_;
};

TEST_F(StartupAtpTest, LogsInAndRelaysOverAtp) {
    client_ = std::make_unique<ChildProcess>(ClientCommand());
    HWND hWnd = WaitForClientIdle();
    ASSERT_NE(hWnd, 0u);
    const UINT login = RegisterWindowMessageW(u"WM_LOGIN");
    ASSERT_NE(login, 0u);
    ASSERT_TRUE(PostMessageW(hWnd, login, 0, 1));
    ASSERT_TRUE(LoggedIn(20000)) << UiLog() << TraceTail();
    EXPECT_EQ(Text(kParameters, u"ServerIP"), kServerAddress);
    // The check and the login reached the server, which only the ATP peer can reach; the
    // check's connection ended with both ends of stream exchanged.
    std::string line;
    ASSERT_TRUE(peer_->ReadLine(line, 20000));
    EXPECT_EQ(line, "closed 1 clean");
    const std::string logged = ServerLog();
    EXPECT_NE(logged.find("check"), std::string::npos) << logged;
    EXPECT_NE(logged.find("login "), std::string::npos) << logged;

    const auto got = testing_support::RunProcess(
        {"curl", "-sS", "--max-time", "20", "-x", "127.0.0.1:8000",
         "http://127.0.0.1:" + std::to_string(originPort_) + "/page.bin"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_TRUE(got.out == body_) << got.out.size() << " bytes\n" << TraceTail();
    const std::string relayed = ServerLog();
    EXPECT_NE(relayed.find("relay GET /page.bin HTTP/1.1"), std::string::npos) << relayed;
    char device[64];
    std::snprintf(device, sizeof device, "UA-HV: %lu%03lu", static_cast<unsigned long>(kDevice),
                  static_cast<unsigned long>(kOriginServer));
    EXPECT_NE(relayed.find(device), std::string::npos) << relayed;
    // No transport box: the library was loaded and bound.
    EXPECT_EQ(UiLog().find("transport DLL"), std::string::npos) << UiLog();

    ASSERT_TRUE(PostMessageW(hWnd, WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitFor([] { return FindClientWindow() == 0; }, 30000)) << TraceTail();
    EXPECT_EQ(client_->Wait(), 0);
    EXPECT_EQ(Text(kInternetSettings, u"ProxyServer"), "gateway.example:3128");
}

}  // namespace
}  // namespace startup_test
