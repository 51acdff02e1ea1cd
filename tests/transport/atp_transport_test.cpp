// The ATP transport libraries, loaded by name and driven through their exports, against the ATP
// server peer (tests/peers/atpserver) relaying to a TCP echo on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "AtpWire.h"
#include "atp_drive.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/modules.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "transport/HVTransport.h"
#include "transport_exports.h"

namespace {

using testing_support::BinDir;
using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::LibDir;

using AtpExports = transport_test::TransportExports;

// A TCP peer on 127.0.0.1 that serves any number of connections, each on a thread, until it
// is destroyed. It echoes until the other side ends (kEcho), echoes the first bytes and ends at
// once as an HTTP/1.0 server does (kAnswer), or reads and never answers (kSilent).
class TcpEcho {
public:
    enum Mode { kEcho, kAnswer, kSilent };
    explicit TcpEcho(Mode mode = kEcho) {
        ws::WSADATA data{};
        ws::WSAStartup(MAKEWORD(1, 1), &data);
        listener_ = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        ws::sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
        ws::bind(listener_, reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
        ws::listen(listener_, 16);
        int length = sizeof a;
        ws::getsockname(listener_, reinterpret_cast<ws::sockaddr*>(&a), &length);
        port_ = ws::ntohs(a.sin_port);
        thread_ = std::thread([this, mode] {
            for (;;) {
                const ws::SOCKET c = ws::accept(listener_, nullptr, nullptr);
                if (c == INVALID_SOCKET) return;
                std::thread([c, mode] {
                    std::vector<char> buffer(65536);
                    for (;;) {
                        const int n =
                            ws::recv(c, buffer.data(), static_cast<int>(buffer.size()), 0);
                        if (n <= 0) break;
                        if (mode == kSilent) continue;
                        for (int sent = 0; sent < n;) {
                            const int m = ws::send(c, buffer.data() + sent, n - sent, 0);
                            if (m <= 0) break;
                            sent += m;
                        }
                        if (mode == kAnswer) break;
                    }
                    ws::shutdown(c, SD_SEND);
                    ws::closesocket(c);
                }).detach();
            }
        });
    }
    ~TcpEcho() {
        ws::closesocket(listener_);
        thread_.join();
        ws::WSACleanup();
    }
    uint16_t Port() const { return port_; }

private:
    ws::SOCKET listener_ = INVALID_SOCKET;
    uint16_t port_ = 0;
    std::thread thread_;
};

std::vector<char> RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<char> bytes(size);
    for (char& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Moves the virtual clock on by 32 ms every real millisecond while it lives, so that an
// engine's threads run and its delays pass quickly.
struct ClockPump {
    std::atomic<bool> stop{false};
    std::thread thread{[this] {
        while (!stop) {
            host::AdvanceClock(32);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};
    ~ClockPump() {
        stop = true;
        thread.join();
    }
};

// The clock goes back to real time at the end of a test that set a virtual one.
struct RealClockAtEnd {
    ~RealClockAtEnd() { host::UseRealClock(); }
};

class AtpTransportTest : public DeviceTest {
protected:
    void Load(const char16_t* name) {
        setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
        module_ = LoadLibraryW(name);
        ASSERT_NE(module_, 0u) << GetLastError();
        transport_test::BindTransport(module_, t);
    }

    void TearDown() override {
        if (t.HVTransportCleanup != nullptr) t.HVTransportCleanup();
        if (module_ != 0) FreeLibrary(module_);
        DeviceTest::TearDown();
    }

    // Starts the server peer relaying to `tcpPort`; returns its UDP port.
    uint16_t StartServer(uint16_t tcpPort) {
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{(BinDir() / "atpserver").string(), "--port", "0", "--bind",
                                     "127.0.0.1", "--to", "127.0.0.1:" + std::to_string(tcpPort)});
        std::string line;
        EXPECT_TRUE(server_->ReadLine(line, 10000));
        EXPECT_EQ(line.rfind("listening ", 0), 0u) << line;
        return static_cast<uint16_t>(std::atoi(line.c_str() + 10));
    }

    // Sends `data` over the connection and reads back what the echo returns, until the end of
    // stream; then closes waiting.
    std::vector<char> RoundTrip(TransportHandle h, const std::vector<char>& data) {
        std::atomic<bool> sendFailed{false};
        std::thread writer([&] {
            size_t sent = 0;
            while (sent < data.size()) {
                const int n = t.HVTransportSendData(h, data.data() + sent,
                                                    static_cast<int>(data.size() - sent), 1000, 0);
                if (n > 0) {
                    sent += static_cast<size_t>(n);
                } else if (n < 0 && GetLastError() != WSAEWOULDBLOCK) {
                    sendFailed = true;
                    return;
                }
            }
            EXPECT_EQ(t.HVTransportShutdown(h, SD_SEND), 0);
        });
        std::vector<char> back;
        std::vector<char> buffer(10000);
        for (;;) {
            const int n =
                t.HVTransportRecvData(h, buffer.data(), static_cast<int>(buffer.size()), 1000, 0);
            if (n > 0) {
                back.insert(back.end(), buffer.begin(), buffer.begin() + n);
            } else if (n == 0) {
                break;
            } else if (GetLastError() != WSAEWOULDBLOCK) {
                ADD_FAILURE() << "receive failed with " << GetLastError();
                break;
            }
        }
        writer.join();
        EXPECT_FALSE(sendFailed);
        // After the end of stream every receive is refused.
        EXPECT_EQ(t.HVTransportRecvData(h, buffer.data(), 10, 0, 0), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAESHUTDOWN));
        return back;
    }

    AtpExports t;
    HMODULE module_ = 0;
    std::unique_ptr<ChildProcess> server_;
};

// Both builds carry a stream to a TCP echo through the server peer and back, byte for byte;
// shutting the sending side ends the stream without closing anything, and both ends close
// cleanly.
TEST_F(AtpTransportTest, TransfersThroughTheServerPeerByteExactAndClosesCleanly) {
    for (const char16_t* library : {u"QuarATP.dll", u"HVTransportATP.dll"}) {
        Load(library);
        TcpEcho echo;
        const uint16_t port = StartServer(echo.Port());
        ASSERT_EQ(t.HVTransportInitialization(2), 1);
        const TransportHandle h = t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(h, TRANSPORT_INVALID_HANDLE);
        ASSERT_EQ(t.HVTransportConnect(h, INADDR_LOOPBACK, port), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEWOULDBLOCK));

        const std::vector<char> data = RandomBytes(100000, 1);
        const std::vector<char> back = RoundTrip(h, data);
        EXPECT_EQ(back.size(), data.size());
        EXPECT_TRUE(back == data);
        EXPECT_EQ(t.HVTransportCloseConnection(h, 2, 1000), 0);
        std::string line;
        ASSERT_TRUE(server_->ReadLine(line, 30000));
        EXPECT_EQ(line, "closed 1 clean");
        EXPECT_EQ(t.HVTransportCleanup(), 1);
        // The connection is gone with the clean-up: its handle names nothing.
        EXPECT_EQ(t.HVTransportReadable(h, 0), -1);
        server_.reset();
        FreeLibrary(module_);
        module_ = 0;
        t = AtpExports{};
    }
}

TEST_F(AtpTransportTest, OpenConnectionReportsTheDataPort) {
    Load(u"QuarATP.dll");
    TcpEcho echo;
    const uint16_t port = StartServer(echo.Port());
    ASSERT_EQ(t.HVTransportInitialization(2), 1);
    WORD dataPort = port;
    const TransportHandle h =
        t.HVTransportOpenConnection(ws::htonl(INADDR_LOOPBACK), &dataPort, 1472, 0, 0);
    ASSERT_NE(h, TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEWOULDBLOCK));
    EXPECT_NE(dataPort, port);
    EXPECT_NE(dataPort, 0);
    const std::vector<char> back = RoundTrip(h, std::vector<char>{'p', 'i', 'n', 'g'});
    EXPECT_EQ(std::string(back.begin(), back.end()), "ping");
    EXPECT_EQ(t.HVTransportCloseConnection(h, 0, 0), 0);
    std::string line;
    ASSERT_TRUE(server_->ReadLine(line, 30000));
    EXPECT_EQ(line, "closed 1 clean");
}

TEST_F(AtpTransportTest, ExportsAnswerAsTheInterfaceSays) {
    Load(u"QuarATP.dll");
    int family = 0, largest = 0;
    EXPECT_EQ(t.HVTransportType(&family, &largest), TRANSPORT_KIND_ATP);
    EXPECT_EQ(family, AF_INET);
    EXPECT_EQ(largest, 1472);
    EXPECT_EQ(t.HVTransportSvrPort(0), 9010);
    EXPECT_EQ(t.HVTransportSvrPort(1234), 1234);
    EXPECT_EQ(t.HVTransportSvrPorts(0), 1);
    EXPECT_EQ(t.HVTransportSvrPorts(3), 3);
    EXPECT_EQ(t.HVTransportCleanup(), 0);
    ASSERT_EQ(t.HVTransportInitialization(2), 1);
    EXPECT_EQ(t.HVTransportInitialization(2), 0);

    const struct {
        int family, type, protocol;
        DWORD error;
    } sockets[] = {
        {1, 1, 6, WSAEAFNOSUPPORT},
        {AF_INET, SOCK_STREAM, IPPROTO_TCP, WSAESOCKTNOSUPPORT},
        {AF_INET, SOCK_DGRAM, IPPROTO_TCP, WSAEPROTONOSUPPORT},
    };
    for (const auto& s : sockets) {
        EXPECT_EQ(t.HVTransportSocket(s.family, s.type, s.protocol), TRANSPORT_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), s.error);
    }
    const TransportHandle h = t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(h, TRANSPORT_INVALID_HANDLE);
    const struct {
        TransportHandle handle;
        DWORD error;
    } refusals[] = {{TRANSPORT_INVALID_HANDLE, WSAENOTSOCK}, {h, WSAEOPNOTSUPP}};
    for (const auto& r : refusals) {
        EXPECT_EQ(t.HVTransportAccept(r.handle, nullptr, nullptr), TRANSPORT_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), r.error);
        EXPECT_EQ(t.HVTransportListen(r.handle, 5), -1);
        EXPECT_EQ(GetLastError(), r.error);
    }
    std::vector<TransportHandle> many(65, h);
    EXPECT_EQ(t.HVTransportReadableMultiple(many.data(), 65, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(TRANSPORT_ERROR_BAD_ARGUMENTS));
    EXPECT_EQ(t.HVTransportReadable(TRANSPORT_INVALID_HANDLE, 0), -1);
    EXPECT_EQ(t.HVTransportWriteable(TRANSPORT_INVALID_HANDLE, 0), -1);
    // A connection never set up: send and receive are refused, the waits say so at once.
    char byte = 0;
    EXPECT_EQ(t.HVTransportSendData(h, &byte, 1, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAESHUTDOWN));
    EXPECT_EQ(t.HVTransportRecvData(h, &byte, 1, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAESHUTDOWN));
    EXPECT_EQ(t.HVTransportReadable(h, TRANSPORT_INFINITE), 1);
    TransportHandle one[1] = {h};
    EXPECT_EQ(t.HVTransportReadableMultiple(one, 1, TRANSPORT_INFINITE), 1);
    // Closing its socket once works; the socket is then forgotten, not closed again.
    EXPECT_EQ(t.HVTransportClose(h), 0);
    EXPECT_EQ(t.HVTransportClose(h), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
    EXPECT_EQ(t.HVTransportCloseConnection(h, 0, 0), 0);
    EXPECT_EQ(t.HVTransportReadable(h, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
}

// A set-up whose accept is lost: the client asks again after its time-out, and the server
// peer, which had already set the first connection up, gives that one up without a word, so
// nothing of it reaches the client while it waits for set-up packets; the second attempt gets
// through. The client talks to a relay in the test, which passes everything on, drops the
// first accept and holds the second back a while. The clock stands still during the set-up, but for
// the jump that ends the first attempt once the client sleeps in its wait for the lost accept.
TEST_F(AtpTransportTest, ASetUpWhoseAcceptIsLostGetsThroughOnTheNextAttempt) {
    Load(u"QuarATP.dll");
    TcpEcho echo;
    const uint16_t server = StartServer(echo.Port());
    atp_drive::RawPeer relay;
    RealClockAtEnd restore;
    host::UseVirtualClock(1u << 20);
    ASSERT_EQ(t.HVTransportInitialization(2), 1);
    const TransportHandle h = t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    std::atomic<pid_t> tid{0};
    std::promise<int> done;
    auto connected = done.get_future();
    std::thread client([&] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        done.set_value(t.HVTransportConnect(h, INADDR_LOOPBACK, relay.Port()));
    });
    uint16_t clientPort = 0;
    int accepts = 0, attempt = 0;
    atp_drive::Bytes held;
    auto heldSince = std::chrono::steady_clock::now();
    auto pass = [&] {
        bool moved = false;
        if (!held.empty() &&
            std::chrono::steady_clock::now() - heldSince > std::chrono::milliseconds(300)) {
            relay.SendTo(clientPort, held);
            held.clear();
        }
        for (auto& [bytes, port] : relay.Drain()) {
            moved = true;
            if (clientPort == 0 || port == clientPort) {
                clientPort = port;
                if (bytes.size() == ATP_SETUP_SIZE && bytes[0] == ATP_SETUP_REQUEST)
                    attempt = bytes[1];
                relay.SendTo(server, bytes);
                continue;
            }
            // From the server: its set-up port, or the data port of a connection whose peer
            // is the relay.
            const bool isAccept =
                port == server && bytes.size() == ATP_SETUP_SIZE && bytes[0] == ATP_SETUP_ACCEPT;
            if (isAccept && ++accepts == 1) continue;
            if (isAccept) {
                held = bytes;
                heldSince = std::chrono::steady_clock::now();
                continue;
            }
            relay.SendTo(clientPort, bytes);
        }
        return moved;
    };
    for (int i = 0;
         i < 20000 && connected.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready;
         ++i) {
        if (pass() || accepts != 1 || attempt != 1) continue;
        // Only the first attempt's wait for its accept can be asleep with nothing in flight.
        if (testing_support::WaitUntilAsleep(tid) && !pass()) host::AdvanceClock(4000);
    }
    ASSERT_EQ(connected.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    client.join();
    EXPECT_EQ(connected.get(), 0) << GetLastError();
    EXPECT_EQ(attempt, 2);
    EXPECT_EQ(accepts, 2);
    // The server knows the relay as its client, so the connection carries nothing here; the
    // clean-up ends it.
    ClockPump pump;
    EXPECT_EQ(t.HVTransportCleanup(), 1);
}

// A client that reads an answer but not the end of stream behind it, and closes in the
// background as the relay does when the browser goes: each close ends on the peer's end of
// stream, so connection after connection finds room, and every one ends cleanly at the peer.
TEST_F(AtpTransportTest, ClosesWithoutReadingThePeersEndLeaveRoomForMore) {
    Load(u"QuarATP.dll");
    TcpEcho answer(TcpEcho::kAnswer);
    const uint16_t port = StartServer(answer.Port());
    ASSERT_EQ(t.HVTransportInitialization(2), 1);
    constexpr int kCycles = 40;
    for (int i = 1; i <= kCycles; ++i) {
        SCOPED_TRACE(i);
        const TransportHandle h = t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(h, TRANSPORT_INVALID_HANDLE);
        ASSERT_EQ(t.HVTransportConnect(h, INADDR_LOOPBACK, port), 0) << GetLastError();
        const std::string request = "request " + std::to_string(i);
        const int size = static_cast<int>(request.size());
        ASSERT_EQ(t.HVTransportSendData(h, request.data(), size, 1000, 0), size);
        std::string back;
        char buffer[64];
        while (back.size() < request.size()) {
            // No more than the answer, so that its end of stream stays unread.
            const int n = t.HVTransportRecvData(
                h, buffer, static_cast<int>(request.size() - back.size()), 1000, 0);
            if (n > 0) {
                back.append(buffer, static_cast<size_t>(n));
            } else {
                ASSERT_EQ(GetLastError(), static_cast<DWORD>(WSAEWOULDBLOCK)) << n;
            }
        }
        EXPECT_EQ(back, request);
        EXPECT_EQ(t.HVTransportReadable(h, 10000), 1);  // the end of stream has come
        EXPECT_EQ(t.HVTransportShutdown(h, SD_SEND), 0);
        EXPECT_EQ(t.HVTransportCloseConnection(h, 0, 0), 0);
    }
    int clean = 0;
    std::string line;
    for (int i = 0; i < kCycles && server_->ReadLine(line, 30000); ++i)
        clean += line.size() > 6 && line.compare(line.size() - 6, 6, " clean") == 0;
    EXPECT_EQ(clean, kCycles) << line;
}

// The clean-up ends every connection, whether it lingers in a background close or was never
// closed, so that none outlives the engine; the library then unloads, and loads again as new.
// The clock stands still while connections are set up, so that no set-up can time out, and
// then runs 32 ms a real millisecond, so that the engine's threads go on and the reaper's
// delays pass.
TEST_F(AtpTransportTest, CleanupEndsEveryConnectionAndTheLibraryUnloads) {
    TcpEcho silent(TcpEcho::kSilent);
    const uint16_t port = StartServer(silent.Port());
    RealClockAtEnd restore;
    host::UseVirtualClock(1u << 20);
    Load(u"QuarATP.dll");
    ASSERT_EQ(t.HVTransportInitialization(4), 1);
    std::vector<TransportHandle> handles;
    for (int i = 0; i < 3; ++i) {
        handles.push_back(t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        ASSERT_EQ(t.HVTransportConnect(handles.back(), INADDR_LOOPBACK, port), 0) << GetLastError();
        ASSERT_EQ(t.HVTransportSendData(handles.back(), "x", 1, 0, 0), 1);
    }
    {
        ClockPump pump;
        // Two close in the background with an hour to linger; the peer never ends its stream.
        // The third stays open.
        EXPECT_EQ(t.HVTransportCloseConnection(handles[0], 0, 3600 * 1000), 0);
        EXPECT_EQ(t.HVTransportCloseConnection(handles[1], 0, 3600 * 1000), 0);
        EXPECT_EQ(t.HVTransportCleanup(), 1);
    }
    for (TransportHandle h : handles) {
        EXPECT_EQ(t.HVTransportReadable(h, 0), -1);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
    }
    EXPECT_TRUE(FreeLibrary(module_));
    module_ = 0;
    t = AtpExports{};
    host::UseRealClock();
    Load(u"QuarATP.dll");
    EXPECT_EQ(t.HVTransportInitialization(4), 1);
    EXPECT_EQ(t.HVTransportCleanup(), 1);
}

// A set-up that cannot even send: Windows CE reports 10049, Windows the failing step's error.
TEST_F(AtpTransportTest, AFailedSetUpIsReportedAsEachBuildDoes) {
    const struct {
        const char16_t* library;
        bool addressNotAvailable;
    } builds[] = {{u"QuarATP.dll", true}, {u"HVTransportATP.dll", false}};
    for (const auto& b : builds) {
        Load(b.library);
        ASSERT_EQ(t.HVTransportInitialization(1), 1);
        const TransportHandle h = t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        EXPECT_EQ(t.HVTransportConnect(h, INADDR_LOOPBACK, 0), -1);
        if (b.addressNotAvailable) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEADDRNOTAVAIL));
        } else {
            EXPECT_NE(GetLastError(), static_cast<DWORD>(WSAEADDRNOTAVAIL));
            EXPECT_NE(GetLastError(), 0u);
        }
        WORD port = 0;
        EXPECT_EQ(t.HVTransportOpenConnection(ws::htonl(INADDR_LOOPBACK), &port, 1472, 0, 0),
                  TRANSPORT_INVALID_HANDLE);
        EXPECT_EQ(GetLastError() == WSAEADDRNOTAVAIL, b.addressNotAvailable);
        EXPECT_EQ(t.HVTransportCloseConnection(h, 2, 0), 0);
        EXPECT_EQ(t.HVTransportCleanup(), 1);
        FreeLibrary(module_);
        module_ = 0;
        t = AtpExports{};
    }
}

}  // namespace
