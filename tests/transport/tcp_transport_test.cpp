// The TCP transport library, loaded by name and driven through its exports against peers on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SelectSlices.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/modules.h"
#include "support/device_fixture.h"
#include "support/process.h"
#include "transport/HVTransport.h"
#include "transport_exports.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::LibDir;

constexpr DWORD kLoopback = INADDR_LOOPBACK;  // host order

using TcpExports = transport_test::TransportExports;

ws::sockaddr* Sa(ws::sockaddr_in& a) {
    return reinterpret_cast<ws::sockaddr*>(&a);
}

WORD PortOf(ws::SOCKET s) {
    ws::sockaddr_in a{};
    int length = sizeof a;
    EXPECT_EQ(ws::getsockname(s, Sa(a), &length), 0);
    return ws::ntohs(a.sin_port);
}

class TcpTransportTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
        module_ = LoadLibraryW(u"HVTransportTCP.dll");
        ASSERT_NE(module_, 0u) << GetLastError();
        transport_test::BindTransport(module_, t);
    }

    void TearDown() override {
        for (TransportHandle h : open_) ws::closesocket(h);
        if (module_ != 0) FreeLibrary(module_);
        unsetenv("HOST_MODULE_PATH");
        DeviceTest::TearDown();
    }

    TransportHandle Keep(TransportHandle h) {
        if (h != TRANSPORT_INVALID_HANDLE) open_.push_back(h);
        return h;
    }

    // A listening socket made through the library on 127.0.0.1 and a port of the system's
    // choice.
    TransportHandle Listener() {
        TransportHandle l = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        EXPECT_EQ(t.HVTransportBind(l, kLoopback, 0), 0) << GetLastError();
        EXPECT_EQ(t.HVTransportListen(l, 5), 0) << GetLastError();
        return l;
    }

    // Starts the python echo peer; its port.
    WORD StartEchoPeer() {
        peer_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            "python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/tcp_peer.py", "echo"});
        std::string line;
        EXPECT_TRUE(peer_->ReadLine(line, 10000));
        return static_cast<WORD>(std::stoi(line));
    }

    TcpExports t;
    HMODULE module_ = 0;
    std::unique_ptr<ChildProcess> peer_;
    std::vector<TransportHandle> open_;
};

TEST_F(TcpTransportTest, FixedAnswersOfTheTcpBuild) {
    int family = -1, largest = -1;
    EXPECT_EQ(t.HVTransportType(&family, &largest), TRANSPORT_KIND_TCP);
    EXPECT_EQ(family, AF_INET);
    EXPECT_EQ(largest, 0);
    EXPECT_EQ(t.HVTransportSvrPort(0), 8010);
    EXPECT_EQ(t.HVTransportSvrPort(8123), 8123);
    EXPECT_EQ(t.HVTransportSvrPorts(0), 100);
    EXPECT_EQ(t.HVTransportSvrPorts(3), 3);
    EXPECT_EQ(t.HVTransportInitialization(16), 1);
}

TEST_F(TcpTransportTest, SocketChecksFamilyTypeAndProtocolInThatOrder) {
    struct Case {
        int family, type, protocol;
        DWORD error;
    } cases[] = {
        {1, SOCK_DGRAM, IPPROTO_UDP, WSAEAFNOSUPPORT},
        {AF_INET, SOCK_DGRAM, IPPROTO_UDP, WSAESOCKTNOSUPPORT},
        {AF_INET, SOCK_DGRAM, IPPROTO_TCP, WSAESOCKTNOSUPPORT},
        {AF_INET, SOCK_STREAM, IPPROTO_UDP, WSAEPROTONOSUPPORT},
        {AF_INET, SOCK_STREAM, 0, WSAEPROTONOSUPPORT},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(t.HVTransportSocket(c.family, c.type, c.protocol), TRANSPORT_INVALID_HANDLE);
        EXPECT_EQ(GetLastError(), c.error) << c.family << "," << c.type << "," << c.protocol;
    }
    EXPECT_NE(Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP)),
              TRANSPORT_INVALID_HANDLE);
}

TEST_F(TcpTransportTest, InvalidHandleIsRefusedWithoutTouchingAnything) {
    const TransportHandle none = TRANSPORT_INVALID_HANDLE;
    TransportHandle valid = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));

    SetLastError(0);
    EXPECT_EQ(t.HVTransportReadable(none, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));

    TransportHandle list[] = {valid, none};
    SetLastError(0);
    EXPECT_EQ(t.HVTransportReadableMultiple(list, 2, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));

    BYTE flags[] = {TRANSPORT_SELECT_READ, TRANSPORT_SELECT_READ};
    ws::timeval zero{0, 0};
    SetLastError(0);
    EXPECT_EQ(t.HVTransportSelect(list, flags, 2, &zero, nullptr), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
    EXPECT_EQ(list[0], valid);  // the list is left as it was

    // Writeable answers -1 and leaves the last error alone.
    SetLastError(4242);
    EXPECT_EQ(t.HVTransportWriteable(none, 0), -1);
    EXPECT_EQ(GetLastError(), 4242u);

    char byte = 0;
    EXPECT_EQ(t.HVTransportSendData(none, &byte, 1, 0, 0), -1);
    EXPECT_EQ(t.HVTransportRecvData(none, &byte, 1, 0, 0), -1);
    t.HVTransportShutdownConnection(none, 0);  // nothing to do, and no crash
}

// The calls the client makes, in its order, against the python echo peer.
TEST_F(TcpTransportTest, EchoRoundTripInTheClientsOrder) {
    const WORD port = StartEchoPeer();
    TransportHandle s = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_NE(s, TRANSPORT_INVALID_HANDLE);

    DWORD on = 1;
    ASSERT_EQ(t.HVTransportIoctl(s, FIONBIO, &on), 0);
    SetLastError(0);
    const int connected = t.HVTransportConnect(s, kLoopback, port);
    ASSERT_TRUE(connected == 0 || GetLastError() == static_cast<DWORD>(WSAEWOULDBLOCK))
        << GetLastError();
    EXPECT_EQ(t.HVTransportWriteable(s, 5000), 1);
    DWORD off = 0;
    ASSERT_EQ(t.HVTransportIoctl(s, FIONBIO, &off), 0);

    EXPECT_EQ(t.HVTransportReadable(s, 0), 0);  // nothing sent yet
    const std::string text = "GET / HTTP/1.0\r\n\r\n";
    ASSERT_EQ(t.HVTransportSendData(s, text.data(), static_cast<int>(text.size()), 0, 0),
              static_cast<int>(text.size()));

    std::string echoed;
    char buffer[64];
    while (echoed.size() < text.size()) {
        ASSERT_EQ(t.HVTransportReadable(s, 5000), 1);
        const int n = t.HVTransportRecvData(s, buffer, sizeof buffer, 0, 0);
        ASSERT_GT(n, 0) << GetLastError();
        echoed.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(echoed, text);

    // Half close: the peer ends its side too, which reads as 0 bytes.
    ASSERT_EQ(t.HVTransportShutdown(s, SD_SEND), 0);
    ASSERT_EQ(t.HVTransportReadable(s, 5000), 1);
    EXPECT_EQ(t.HVTransportRecvData(s, buffer, sizeof buffer, 0, 0), 0);
    open_.clear();
    EXPECT_EQ(t.HVTransportCloseConnection(s, 2, 0), 0);
    EXPECT_EQ(peer_->Wait(), 0);
}

TEST_F(TcpTransportTest, OpenConnectionIsNonBlockingAndLeavesFailuresToTheNextWait) {
    TransportHandle l = Listener();
    WORD port = PortOf(l);
    SetLastError(0);
    TransportHandle s = Keep(t.HVTransportOpenConnection(ws::htonl(kLoopback), &port, 0, 0, 0));
    ASSERT_NE(s, TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEWOULDBLOCK));
    EXPECT_EQ(port, PortOf(l));  // TCP leaves the port as given
    EXPECT_EQ(t.HVTransportWriteable(s, 5000), 1);
    ws::u_long pending = 1;
    EXPECT_EQ(t.HVTransportIoctl(s, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 0u);

    // A port that nobody listens on: the handle still comes back, and the refusal shows as an
    // exception in either wait.
    TransportHandle closed = Listener();
    WORD deadPort = PortOf(closed);
    open_.pop_back();
    ws::closesocket(closed);
    TransportHandle refused =
        Keep(t.HVTransportOpenConnection(ws::htonl(kLoopback), &deadPort, 1472, 0, 0));
    ASSERT_NE(refused, TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(t.HVTransportWriteable(refused, 5000), -1);
    EXPECT_EQ(t.HVTransportReadable(refused, 5000), -1);
}

TEST_F(TcpTransportTest, OpenConnectionBindsTheLocalPortWhenAsked) {
    TransportHandle l = Listener();
    WORD port = PortOf(l);
    // A free local port, found by binding and closing a socket.
    TransportHandle probe = Listener();
    const WORD localPort = PortOf(probe);
    open_.pop_back();
    ws::closesocket(probe);

    TransportHandle s =
        Keep(t.HVTransportOpenConnection(ws::htonl(kLoopback), &port, 0, localPort, 1));
    ASSERT_NE(s, TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(PortOf(s), localPort);

    // A local port that a live listener holds cannot be bound: no handle comes back.
    SetLastError(0);
    EXPECT_EQ(t.HVTransportOpenConnection(ws::htonl(kLoopback), &port, 0, port, 1),
              TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEADDRINUSE));
}

TEST_F(TcpTransportTest, AcceptConnectNameAndOptionsGoToWinsock) {
    TransportHandle l = Listener();
    ASSERT_EQ(t.HVTransportSetOpt(l, SOL_SOCKET, SO_REUSEADDR, "\1\0\0\0", 4), 0);
    TransportHandle c = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ws::sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = ws::htons(PortOf(l));
    to.sin_addr.s_addr = ws::htonl(kLoopback);
    ASSERT_EQ(t.HVTransportConnectName(c, &to), 0) << GetLastError();

    ws::sockaddr_in from{};
    int length = sizeof from;
    TransportHandle a = Keep(t.HVTransportAccept(l, Sa(from), &length));
    ASSERT_NE(a, TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(ws::ntohs(from.sin_port), PortOf(c));

    ASSERT_EQ(t.HVTransportSendData(c, "abc", 3, 0, 0), 3);
    ASSERT_EQ(t.HVTransportReadable(a, 5000), 1);
    DWORD pending = 0;
    EXPECT_EQ(t.HVTransportIoctl(a, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 3u);
    char peek[3];
    EXPECT_EQ(t.HVTransportRecvData(a, peek, 3, 0, MSG_PEEK), 3);
    EXPECT_EQ(t.HVTransportIoctl(a, FIONREAD, &pending), 0);
    EXPECT_EQ(pending, 3u);  // a peek leaves them there

    // Shutting the connection down ends both directions: the other side reads its end.
    t.HVTransportShutdownConnection(a, 0);
    ASSERT_EQ(t.HVTransportReadable(c, 5000), 1);
    char byte;
    EXPECT_EQ(t.HVTransportRecvData(c, &byte, 1, 0, 0), 0);
    EXPECT_EQ(t.HVTransportSendData(a, "x", 1, 0, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAESHUTDOWN));

    open_.erase(std::find(open_.begin(), open_.end(), a));
    EXPECT_EQ(t.HVTransportClose(a), 0);
    EXPECT_EQ(t.HVTransportClose(a), -1);  // already gone
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
}

TEST_F(TcpTransportTest, WaitsOnSeveralHandlesReportTheLastReadyOne) {
    TransportHandle l = Listener();
    TransportHandle c = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(t.HVTransportConnect(c, kLoopback, PortOf(l)), 0);
    TransportHandle a = Keep(t.HVTransportAccept(l, nullptr, nullptr));
    ASSERT_NE(a, TRANSPORT_INVALID_HANDLE);

    // Nothing readable yet.
    TransportHandle list[] = {l, a, c};
    EXPECT_EQ(t.HVTransportReadableMultiple(list, 3, 50), 0);

    ASSERT_EQ(t.HVTransportSendData(c, "x", 1, 0, 0), 1);
    ASSERT_EQ(t.HVTransportSendData(a, "y", 1, 0, 0), 1);
    ASSERT_EQ(t.HVTransportReadable(c, 5000), 1);
    ASSERT_EQ(t.HVTransportReadable(a, 5000), 1);
    EXPECT_EQ(t.HVTransportReadableMultiple(list, 3, 5000), 2);
    EXPECT_EQ(list[0], c);  // a and c are readable; c is listed last

    // Select: read on the listener (nothing pending), write on both connected ends.
    TransportHandle handles[] = {a, l, c};
    BYTE flags[] = {TRANSPORT_SELECT_WRITE | TRANSPORT_SELECT_EXCEPT, TRANSPORT_SELECT_READ,
                    TRANSPORT_SELECT_READ | TRANSPORT_SELECT_WRITE};
    ws::timeval wait{5, 0};
    EXPECT_EQ(t.HVTransportSelect(handles, flags, 3, &wait, nullptr), 3);  // a: w; c: r and w
    EXPECT_EQ(handles[0], c);
    EXPECT_EQ(flags[0], TRANSPORT_SELECT_READ | TRANSPORT_SELECT_WRITE);

    // Nothing ready within a short time-out without an abort flag: one slice, then 0.
    TransportHandle quiet[] = {l};
    BYTE readFlag[] = {TRANSPORT_SELECT_READ};
    ws::timeval shortWait{0, 50000};
    int abort = 0;
    EXPECT_EQ(t.HVTransportSelect(quiet, readFlag, 1, &shortWait, &abort), 0);
    EXPECT_EQ(quiet[0], l);
}

TEST_F(TcpTransportTest, LongestTimeOutsAreWaitsNotErrors) {
    TransportHandle l = Listener();
    TransportHandle c = Keep(t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(t.HVTransportConnect(c, kLoopback, PortOf(l)), 0);
    TransportHandle a = Keep(t.HVTransportAccept(l, nullptr, nullptr));
    // 0xFFFFFFFF is about 49.7 days for Writeable; a writable socket answers at once.
    EXPECT_EQ(t.HVTransportWriteable(c, 0xFFFFFFFFu), 1);
    // For Readable it means no limit: the wait ends only when data arrives.
    std::thread sender([&] {
        Sleep(100);
        ws::send(a, "z", 1, 0);
    });
    EXPECT_EQ(t.HVTransportReadable(c, TRANSPORT_INFINITE), 1);
    sender.join();
}

// Only the loading and unloading of the library starts and ends Winsock here.
using TcpTransportLoad = DeviceTest;

TEST_F(TcpTransportLoad, LoadStartsWinsockAndUnloadEndsIt) {
    setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
    SetLastError(0);
    EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);

    HMODULE module = LoadLibraryW(u"HVTransportTCP.dll");
    ASSERT_NE(module, 0u);
    ws::SOCKET s = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    EXPECT_NE(s, INVALID_SOCKET);
    ws::closesocket(s);
    EXPECT_TRUE(FreeLibrary(module));

    EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    unsetenv("HOST_MODULE_PATH");
}

// How a Select wait is cut into slices: the seconds of each slice until the wait gives up,
// with the abort flag clear throughout.
TEST(TcpTransportSelectSlices, SlicesFollowTheTimeOutAndTheAbortFlag) {
    struct Case {
        const char* name;
        bool hasTimeout;
        ws::timeval timeout;
        bool hasAbort;
        std::vector<LONG> seconds;  // whole seconds of each slice
        LONG firstMicroseconds;
    } cases[] = {
        {"2 s with abort: 1 + 2", true, {2, 0}, true, {1, 2}, 0},
        {"2.5 s with abort keeps the fraction in the first slice",
         true,
         {2, 500000},
         true,
         {1, 2},
         500000},
        {"3 s with abort: 1 + 2", true, {3, 0}, true, {1, 2}, 0},
        {"4 s with abort: 1 + the remaining 3", true, {4, 0}, true, {1, 3}, 0},
        {"10 s with abort: 1 + the remaining 9", true, {10, 0}, true, {1, 9}, 0},
        {"10 s without abort: one slice", true, {10, 0}, false, {10}, 0},
        {"1 s with abort: one slice", true, {1, 250000}, true, {1}, 250000},
        {"no time-out: 2 + 4", false, {}, true, {2, 4}, 0},
        {"no time-out, no abort: 2 + 4", false, {}, false, {2, 4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSelectSlices slices(c.hasTimeout ? &c.timeout : nullptr, c.hasAbort);
        EXPECT_EQ(slices.Slice().tv_usec, c.firstMicroseconds);
        std::vector<LONG> seen{slices.Slice().tv_sec};
        for (int i = 0; i < 10 && slices.Next(false); ++i) {
            seen.push_back(slices.Slice().tv_sec);
            EXPECT_EQ(slices.Slice().tv_usec, 0);
        }
        EXPECT_EQ(seen, c.seconds);
    }

    // A set abort flag ends the wait after the slice in which it was seen.
    ws::timeval ten{10, 0};
    CSelectSlices aborted(&ten, true);
    EXPECT_FALSE(aborted.Next(true));
}

}  // namespace
