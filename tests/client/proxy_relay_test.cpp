// The local proxy end to end: curl, python requests or a plain socket as the browser, origin
// hosts and an echo service started by the test, the proxy in the test's own process.
#include <gtest/gtest.h>

#include <algorithm>

#include "proxy_support.h"
#include "support/linux_sockets.h"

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

// Random bytes without line feeds, which a reader looking for lines in a body never finds the
// end of.
std::string RandomBytesWithoutLineFeeds(size_t size, unsigned seed) {
    std::string bytes = RandomBytes(size, seed);
    std::replace(bytes.begin(), bytes.end(), '\n', '\0');
    return bytes;
}

// Chunked uploads to an origin that takes the chunks apart strictly and answers their data.
TEST_F(ProxyTest, ChunkedUploadsArriveByteExact) {
    StartProxy();
    const struct {
        const char* name;
        size_t size;
        const char* pieces;  // how the python client cuts the body into chunks
    } cases[] = {
        {"one byte", 1, "1"},
        {"one chunk", 1000, "1000"},
        {"100 KB", 100 * 1024, "1,2,3,5,7,11"},
        {"10 MB", 10 * 1024 * 1024, "65536,1,4093"},
    };
    const std::string python = "/usr/bin/python3";
    const bool haveRequests =
        testing_support::RunProcess({python, "-c", "import requests"}).exitCode == 0;
    unsigned seed = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = RandomBytesWithoutLineFeeds(c.size, ++seed);
        const auto in = Device() / "body.bin";
        const auto out = Device() / "answer.bin";
        std::ofstream(in, std::ios::binary) << body;
        // curl sends what it reads from the file as chunks of its own sizes.
        std::filesystem::remove(out);
        EXPECT_EQ(Curl({"-f", "-H", "Transfer-Encoding: chunked", "--data-binary",
                        "@" + in.string(), "-o", out.string(), Url(http1_, "/echo")}),
                  0);
        EXPECT_TRUE(ReadFile(out) == body) << "curl: the origin got other bytes";
        if (!haveRequests) continue;
        std::filesystem::remove(out);
        const auto run = testing_support::RunProcess(
            {python, std::string(HOST_TEST_SOURCE_DIR) + "/peers/chunked_upload.py",
             "127.0.0.1:" + std::to_string(port_), Url(http2_, "/echo"), in.string(), out.string(),
             c.pieces},
            150000);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_TRUE(ReadFile(out) == body) << "requests: the origin got other bytes";
    }
    if (!haveRequests)
        ADD_FAILURE() << "python requests is missing (Debian package python3-requests)";

    // A plain socket: a megabyte in chunks of one to seven bytes with extensions and a
    // trailer, in writes that cut the framing anywhere, then a second request on the same
    // connection, which must be taken for one.
    const std::string data = RandomBytesWithoutLineFeeds(1024 * 1024, 20);
    std::string chunked;
    for (size_t at = 0, n = 0; at < data.size(); ++n) {
        const size_t size = std::min<size_t>(1 + n % 7, data.size() - at);
        char line[32];
        std::snprintf(line, sizeof line, n % 5 == 0 ? "%zx;e=1\r\n" : "%zX\r\n", size);
        chunked += line + data.substr(at, size) + "\r\n";
        at += size;
    }
    chunked += "0\r\nX-Trailer: t\r\n\r\n";
    Browser browser(port_);
    ASSERT_TRUE(browser.Send("POST " + Url(http1_, "/echo") +
                             " HTTP/1.1\r\nHost: o\r\nTransfer-Encoding: chunked\r\n\r\n"));
    for (size_t at = 0, n = 0; at < chunked.size(); ++n) {
        const size_t size = std::min<size_t>(4093 + n % 3 * 17000, chunked.size() - at);
        ASSERT_TRUE(browser.Send(chunked.substr(at, size)));
        at += size;
    }
    ASSERT_TRUE(browser.Send("GET " + Url(http1_, "/whoami") + " HTTP/1.1\r\nHost: o\r\n\r\n"));
    std::string status, answer;
    ASSERT_TRUE(browser.ReadAnswer(status, answer, 60000));
    EXPECT_EQ(status, "HTTP/1.1 200 OK");
    EXPECT_TRUE(answer == data) << "the origin got other bytes (" << answer.size() << ")";
    ASSERT_TRUE(browser.ReadAnswer(status, answer));
    EXPECT_EQ(answer, std::to_string(http1_));
}

// Requests to two hosts in one write: the first host's answer comes whole before the relay
// goes to the second, whatever frames it.
TEST_F(ProxyTest, PipelinedRequestsToTwoHostsGetBothAnswersInOrder) {
    const std::string a = RandomBytes(1024 * 1024 + 7, 30);
    const std::string b = RandomBytes(3000, 31);
    std::ofstream(www_ / "a.bin", std::ios::binary) << a;
    std::ofstream(www_ / "b.bin", std::ios::binary) << b;
    StartProxy();
    struct Request {
        std::string method;
        int port;
        std::string path;
        std::string extra;  // header lines
        std::string body;   // the answer's body expected
    };
    const Request getB{"GET", http2_, "/b.bin", "", b};
    const struct {
        const char* name;
        std::vector<Request> requests;
    } cases[] = {
        {"length", {{"GET", http1_, "/a.bin", "", a}, getB}},
        {"chunks", {{"GET", http1_, "/chunked/a.bin", "", a}, getB}},
        {"HEAD", {{"HEAD", http1_, "/a.bin", "", ""}, getB}},
        {"first host closes after its answer",
         {{"GET", http1_, "/a.bin", "Connection: close\r\n", a}, getB}},
        {"back and forth",
         {{"GET", http1_, "/a.bin", "", a}, getB, {"GET", http1_, "/b.bin", "", b}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string write;
        for (const Request& r : c.requests)
            write += r.method + " " + Url(r.port, r.path) + " HTTP/1.1\r\nHost: o\r\n" + r.extra +
                     "\r\n";
        Browser browser(port_);
        ASSERT_TRUE(browser.Send(write));
        for (const Request& r : c.requests) {
            std::string status, body;
            ASSERT_TRUE(browser.ReadAnswer(status, body, 20000, r.method == "HEAD")) << r.path;
            EXPECT_EQ(status, "HTTP/1.1 200 OK");
            EXPECT_TRUE(body == r.body) << r.path << ": " << body.size() << " bytes";
        }
    }
    // An answer that ends with the host's close can only end with the browser's connection:
    // the browser gets it whole, then the close, and asks again for the rest.
    Browser browser(port_);
    ASSERT_TRUE(browser.Send("GET " + Url(http1_, "/toclose/a.bin") +
                             " HTTP/1.1\r\nHost: o\r\n\r\n" + "GET " + Url(http2_, "/b.bin") +
                             " HTTP/1.1\r\nHost: o\r\n\r\n"));
    std::string status, body;
    ASSERT_TRUE(browser.ReadAnswer(status, body));
    EXPECT_TRUE(body == a) << body.size() << " bytes";
    EXPECT_TRUE(RelaysDrain());
}

// Both of a relay's sockets send small writes at once: a browser's delayed acknowledgement on a
// kept-alive connection would otherwise hold each answer back.
TEST_F(ProxyTest, BothSocketsOfARelaySendWithoutDelay) {
    StartProxy();
    Browser browser(port_);
    ASSERT_TRUE(browser.Send("GET " + Url(http1_, "/whoami") + " HTTP/1.1\r\nHost: o\r\n\r\n"));
    std::string status, body;
    ASSERT_TRUE(browser.ReadAnswer(status, body));
    // The proxy's probe connections may still be being accepted: only this browser's relay
    // is looked at.
    int browserSide = 0, hostSide = 0, ownBrowser = 0;
    for (const auto& socket : testing_support::OwnTcpSockets()) {
        if (socket.localPort == port_ && socket.peerPort == browser.LocalPort()) {
            ++browserSide;
            EXPECT_TRUE(socket.noDelay) << "the relay's browser socket";
        } else if (socket.peerPort == http1_) {
            ++hostSide;
            EXPECT_TRUE(socket.noDelay) << "the relay's host socket";
        } else if (socket.peerPort == port_ && socket.localPort == browser.LocalPort()) {
            // The test's own browser socket, left as it was made.
            ++ownBrowser;
            EXPECT_FALSE(socket.noDelay);
        }
    }
    EXPECT_EQ(browserSide, 1);
    EXPECT_EQ(hostSide, 1);
    EXPECT_EQ(ownBrowser, 1);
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
