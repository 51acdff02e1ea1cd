// What the local proxy's tests share: a device with the device identity set, origin hosts and
// an echo service from tests/peers/proxy_origin.py, the proxy on a free port of 127.0.0.1, and a
// browser made of a plain socket.
#pragma once

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ClientSettings.h"
#include "ConnectState.h"
#include "HvProxy.h"
#include "TraceLog.h"
#include "TransportDll.h"
#include "host/winsock.h"
#include "support/device_fixture.h"
#include "support/process.h"

// The shell's error boxes shown so far (the tests' stand-in counts them).
extern int g_proxyErrorBoxes;

namespace proxy_test {

using Clock = std::chrono::steady_clock;

inline ws::sockaddr_in Loopback(int port) {
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ws::htons(static_cast<WORD>(port));
    a.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
    return a;
}

// A port of 127.0.0.1 that nothing listens on now.
inline int FreePort() {
    const ws::SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    ws::sockaddr_in a = Loopback(0);
    ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
    int length = sizeof a;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length);
    ws::closesocket(s);
    return ws::ntohs(a.sin_port);
}

inline std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 7 == 0 ? 0 : random() & 0xFF);
    return bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A browser connection over a plain socket.
class Browser {
public:
    // `connect` false leaves the socket unconnected until Connect.
    explicit Browser(int port, bool connect = true) {
        s_ = ws::socket(AF_INET, SOCK_STREAM, 0);
        if (connect) Connect(port);
    }
    bool Connect(int port) {
        const ws::sockaddr_in a = Loopback(port);
        connected_ = ws::connect(s_, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a) == 0;
        return connected_;
    }
    ~Browser() {
        if (s_ != INVALID_SOCKET) ws::closesocket(s_);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool Connected() const { return connected_; }
    int LocalPort() const {
        ws::sockaddr_in a{};
        int length = sizeof a;
        ws::getsockname(s_, reinterpret_cast<ws::sockaddr*>(&a), &length);
        return ws::ntohs(a.sin_port);
    }
    bool Send(const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            const int n =
                ws::send(s_, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    void ShutWrite() { ws::shutdown(s_, SD_SEND); }
    void Close() {
        ws::closesocket(s_);
        s_ = INVALID_SOCKET;
    }

    // Reads until `count` bytes are there, the peer closes, or the time is up.
    std::string Read(size_t count, int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (buffered_.size() < count && !closed_ && Clock::now() < end) Fill(end);
        std::string out = buffered_.substr(0, count);
        buffered_.erase(0, out.size());
        return out;
    }
    // True when the peer closes (or resets) the connection within the time; bytes that come
    // before are kept.
    bool ClosedWithin(int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!closed_ && Clock::now() < end) Fill(end);
        return closed_;
    }
    std::string Buffered() const { return buffered_; }

    // One HTTP answer: its status line and its body, framed by its Content-Length, its chunks
    // (the body is their data) or the close of the connection; `head` for the answer to a
    // HEAD, which has none.
    bool ReadAnswer(std::string& status, std::string& body, int timeoutMs = 20000,
                    bool head = false) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        size_t headerEnd;
        while ((headerEnd = buffered_.find("\r\n\r\n")) == std::string::npos)
            if (!More(end)) return false;
        const std::string header = buffered_.substr(0, headerEnd + 4);
        status = header.substr(0, header.find("\r\n"));
        std::string lower = header;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        buffered_.erase(0, header.size());
        body.clear();
        if (head) return true;
        if (lower.find("\r\ntransfer-encoding: chunked\r\n") != std::string::npos) {
            for (;;) {
                size_t lineEnd;
                while ((lineEnd = buffered_.find("\r\n")) == std::string::npos)
                    if (!More(end)) return false;
                const size_t size = std::stoul(buffered_.substr(0, lineEnd), nullptr, 16);
                if (size == 0) break;
                while (buffered_.size() < lineEnd + 2 + size + 2)
                    if (!More(end)) return false;
                body += buffered_.substr(lineEnd + 2, size);
                buffered_.erase(0, lineEnd + 2 + size + 2);
            }
            // The last chunk's line and the trailer, to its empty line.
            size_t trailerEnd;
            while ((trailerEnd = buffered_.find("\r\n\r\n")) == std::string::npos)
                if (!More(end)) return false;
            buffered_.erase(0, trailerEnd + 4);
            return true;
        }
        const size_t at = lower.find("\r\ncontent-length: ");
        if (at == std::string::npos) {
            while (!closed_)
                if (!More(end)) return false;
            body.swap(buffered_);
            return true;
        }
        const size_t length = std::stoul(header.substr(at + 18));
        while (buffered_.size() < length)
            if (!More(end)) return false;
        body = buffered_.substr(0, length);
        buffered_.erase(0, length);
        return true;
    }

private:
    // Waits for more bytes; false once the peer has closed or the time is up.
    bool More(Clock::time_point end) {
        if (closed_ || Clock::now() >= end) return false;
        Fill(end);
        return true;
    }
    void Fill(Clock::time_point end) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        ws::fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s_, &readable);
        const long ms = static_cast<long>(left > 0 ? left : 0);
        const ws::timeval timeout{static_cast<LONG>(ms / 1000),
                                  static_cast<LONG>(ms % 1000 * 1000)};
        if (ws::select(0, &readable, nullptr, nullptr, &timeout) <= 0) return;
        char buffer[65536];
        const int n = ws::recv(s_, buffer, sizeof buffer, 0);
        if (n <= 0)
            closed_ = true;
        else
            buffered_.append(buffer, static_cast<size_t>(n));
    }

    ws::SOCKET s_ = INVALID_SOCKET;
    bool connected_ = false;
    bool closed_ = false;
    std::string buffered_;
};

class ProxyTest : public testing_support::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        static bool started = false;
        if (!started) {
            ASSERT_EQ(g_ProxyTransport.Init(u""), 1);
            ASSERT_EQ(g_HVTransport.Init(u""), 1);
            started = true;
        }
        gConnectState = 0;
        g_proxyErrorBoxes = 0;
        // Device 5, origin server 2, model code 7.
        ASSERT_EQ(g_ClientSettings.SetDeviceValue(5), 0u);
        ASSERT_EQ(g_ClientSettings.SetOServer(2), 0u);
        SetProfile("Device", "OEMInfo", "Aero 1500");

        www_ = Device() / "www";
        std::filesystem::create_directories(www_);
        origin_ = std::make_unique<testing_support::ChildProcess>(std::vector<std::string>{
            "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/proxy_origin.py",
            www_.string()});
        std::string line;
        ASSERT_TRUE(origin_->ReadLine(line, 20000));
        std::istringstream ports(line);
        ports >> http1_ >> http2_ >> echo_;
        ASSERT_GT(echo_, 0);
    }

    void TearDown() override {
        StopProxy();
        origin_.reset();
        gConnectState = 0;
        g_dwTraceFlags = 0;
        DeviceTest::TearDown();
    }

    // The proxy on a free port, once it accepts connections.
    void StartProxy() {
        port_ = FreePort();
        proxy_ = std::make_unique<HvProxy>("127.0.0.1", static_cast<DWORD>(port_));
        ASSERT_EQ(proxy_->InitProxy(), 0u);
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (!Browser(port_).Connected()) {
            ASSERT_LT(Clock::now(), end) << "the proxy does not listen";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The probes above made relays of their own; start every test from none.
        ASSERT_TRUE(RelaysDrain()) << "the probe relays were not deleted";
    }

    // Waits until the proxy holds exactly n relays; false when it does not within the time.
    bool RelaysReach(size_t n, int timeoutMs = 5000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (proxy_->RelayCount() != n) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    void StopProxy() {
        if (proxy_) {
            proxy_->ShutDown();
            proxy_.reset();
        }
    }

    // Waits until every relay has been deleted; false when some are left after the time.
    bool RelaysDrain(int timeoutMs = 20000) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (proxy_->RelayCount() != 0) {
            if (Clock::now() >= end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    std::string Url(int port, const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // curl through the proxy; the exit code.
    int Curl(std::vector<std::string> args) {
        std::vector<std::string> argv = {"curl", "-sS", "--max-time",
                                         "120",  "-x",  "127.0.0.1:" + std::to_string(port_)};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::RunProcess(argv, 150000).exitCode;
    }

    std::filesystem::path www_;
    std::unique_ptr<testing_support::ChildProcess> origin_;
    int http1_ = 0;
    int http2_ = 0;
    int echo_ = 0;
    int port_ = 0;
    std::unique_ptr<HvProxy> proxy_;
};

}  // namespace proxy_test
