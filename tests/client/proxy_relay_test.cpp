// The local proxy end to end: curl or a plain socket as the browser, origin hosts and an echo
// service started by the test, the proxy in the test's own process.
#include <gtest/gtest.h>

#include "ResultError.h"
#include "Shell.h"
#include "proxy_support.h"

// The shell's pieces that the proxy uses, as the program defines them: the shut-down flag, the
// main window that the listener closes, and the error box (counted here).
std::atomic<int> g_fShutdown{0};
HWND g_hWndMain = 0;
int g_proxyErrorBoxes = 0;
void ShowErrorBox(const CResultError&) {
    ++g_proxyErrorBoxes;
}

namespace {

using namespace proxy_test;

TEST_F(ProxyTest, GetReturnsTheFileByteForByteAndTheOriginSeesTheDeviceLine) {
    const std::string file = RandomBytes(700 * 1024 + 13, 1);
    std::ofstream(www_ / "file.bin", std::ios::binary) << file;
    StartProxy();

    const auto out = Device() / "out.bin";
    ASSERT_EQ(Curl({"-o", out.string(), Url(http1_, "/file.bin")}), 0);
    EXPECT_TRUE(ReadFile(out) == file) << "the file differs";

    // The request reaches the origin in origin form, the device line right after its line.
    ASSERT_EQ(Curl({"-o", out.string(), Url(http1_, "/headers")}), 0);
    const std::string headers = ReadFile(out);
    EXPECT_EQ(headers.rfind("GET /headers HTTP/1.1\r\nUA-HV: 5002007\n", 0), 0u) << headers;
    EXPECT_TRUE(RelaysDrain());
}

TEST_F(ProxyTest, PostBodiesWithZeroBytesArriveIntact) {
    StartProxy();
    // curl sends a large body in pieces after its header.
    const std::string body = RandomBytes(300 * 1024, 2);
    std::ofstream(Device() / "body.bin", std::ios::binary) << body;
    const auto out = Device() / "out.bin";
    ASSERT_EQ(
        Curl({"--data-binary", "@" + (Device() / "body.bin").string(), "-H",
              "Content-Type: application/octet-stream", "-o", out.string(), Url(http1_, "/echo")}),
        0);
    EXPECT_TRUE(ReadFile(out) == body) << "the echoed body differs";

    // A small body in the same write as its header.
    const std::string small("a\0b\0\0c\r\n\r\n\0z", 13);
    Browser browser(port_);
    ASSERT_TRUE(browser.Send("POST " + Url(http1_, "/echo") +
                             " HTTP/1.1\r\nHost: o\r\nContent-Length: 13\r\n\r\n" + small));
    std::string status, answer;
    ASSERT_TRUE(browser.ReadAnswer(status, answer));
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_EQ(answer, small);
}

TEST_F(ProxyTest, RequestLineSplitAcrossTwoWritesIsRelayed) {
    StartProxy();
    Browser browser(port_);
    ASSERT_TRUE(browser.Send("GET " + Url(http2_, "/who")));
    // Long enough for the relay to read the first piece on its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(browser.Send("ami HTTP/1.1\r\nHost: o\r\n"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(browser.Send("\r\n"));
    std::string status, body;
    ASSERT_TRUE(browser.ReadAnswer(status, body));
    EXPECT_EQ(body, std::to_string(http2_));
}

TEST_F(ProxyTest, ChangeOfHostOrPortOpensANewHostConnection) {
    StartProxy();
    Browser browser(port_);
    const struct {
        std::string host;
        int port;
    } steps[] = {{"127.0.0.1", http1_},
                 {"127.0.0.1", http2_},
                 {"127.0.0.1", http2_},
                 {"127.1", http1_},
                 {"127.0.0.1", http1_}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.host + ":" + std::to_string(step.port));
        ASSERT_TRUE(browser.Send("GET http://" + step.host + ":" + std::to_string(step.port) +
                                 "/whoami HTTP/1.1\r\nHost: o\r\n\r\n"));
        std::string status, body;
        ASSERT_TRUE(browser.ReadAnswer(status, body));
        EXPECT_EQ(body, std::to_string(step.port));
    }
}

TEST_F(ProxyTest, ConnectIsAnsweredAndTunnelsBytesBothWays) {
    StartProxy();
    Browser browser(port_);
    const std::string early("\0early", 6);
    ASSERT_TRUE(browser.Send("CONNECT 127.0.0.1:" + std::to_string(echo_) +
                             " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + early));
    const std::string answer = "HTTP/1.0 200 Connection established\nProxy-Agent: Halvoran\r\n\r\n";
    EXPECT_EQ(browser.Read(answer.size()), answer);
    EXPECT_EQ(browser.Read(early.size()), early);
    const std::string bytes = RandomBytes(2 * 1024 * 1024 + 5, 3);
    std::thread writer([&] { browser.Send(bytes); });
    const std::string back = browser.Read(bytes.size(), 60000);
    writer.join();
    EXPECT_TRUE(back == bytes) << "the tunnel changed the bytes (" << back.size() << " back)";
    browser.Close();
    EXPECT_TRUE(RelaysDrain());
}

TEST_F(ProxyTest, FiftyParallelDownloadsArriveByteExact) {
    const std::string file = RandomBytes(5 * 1024 * 1024, 4);
    std::ofstream(www_ / "big.bin", std::ios::binary) << file;
    StartProxy();
    constexpr int kDownloads = 50;
    std::vector<std::unique_ptr<testing_support::ChildProcess>> curls;
    for (int i = 0; i < kDownloads; ++i) {
        curls.push_back(std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            "curl", "-sS", "--max-time", "200", "-x", "127.0.0.1:" + std::to_string(port_), "-o",
            (Device() / ("out" + std::to_string(i))).string(), Url(http1_, "/big.bin")}));
    }
    for (int i = 0; i < kDownloads; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(curls[i]->Wait(), 0);
        EXPECT_TRUE(ReadFile(Device() / ("out" + std::to_string(i))) == file);
    }
    EXPECT_TRUE(RelaysDrain());
}

}  // namespace
