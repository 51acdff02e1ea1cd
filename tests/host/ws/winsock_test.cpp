#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "host/device.h"
#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::WaitUntilAsleep;

constexpr int kLastErrorNone = 0;

// Debian's interpreter when present: a wrapper found first on PATH can take half a second.
std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Takes the port in host order. Port 0 lets the system choose one at bind, and PortOf then reads
// it back.
ws::sockaddr_in Loopback(ws::u_short port) {
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = ws::htons(port);
    a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    return a;
}

// The result points into the argument, so the address has to be a named variable that outlives the
// call it is passed to.
const ws::sockaddr* Sa(const ws::sockaddr_in& a) {
    return reinterpret_cast<const ws::sockaddr*>(&a);
}

// Host order, ready to go back into Loopback. A socket whose name cannot be read gives 0.
ws::u_short PortOf(ws::SOCKET s) {
    ws::sockaddr_in a{};
    int len = sizeof a;
    if (ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &len) != 0) return 0;
    return ws::ntohs(a.sin_port);
}

// A port on 127.0.0.1 where nothing listens.
ws::u_short ClosedPort() {
    // Bound to port 0, the socket gets a free port from the system. It does not listen or connect,
    // so closing it leaves nothing behind and a later connect to the port is refused.
    ws::SOCKET s = ws::socket(AF_INET, SOCK_STREAM, 0);
    auto a = Loopback(0);
    ws::bind(s, Sa(a), sizeof a);
    ws::u_short port = PortOf(s);
    ws::closesocket(s);
    return port;
}

bool SetNonBlocking(ws::SOCKET s, bool on) {
    ws::u_long arg = on ? 1 : 0;
    return ws::ioctlsocket(s, FIONBIO, &arg) == 0;
}

// What select answers for `s` alone, asked whether it can be read.
int SelectRead(ws::SOCKET s, const ws::timeval* limit) {
    // Winsock ignores select's first argument, hence the 0. A null limit waits without end;
    // otherwise the result is 1 when readable, 0 when time runs out and SOCKET_ERROR on failure.
    ws::fd_set r;
    FD_ZERO(&r);
    FD_SET(s, &r);
    return ws::select(0, &r, nullptr, nullptr, limit);
}

// Reading SO_ERROR also clears it, so a second call gives 0. The results -1 (value left untouched)
// and -2 (getsockopt itself failed) cannot be mistaken for a Winsock error number.
int SoError(ws::SOCKET s) {
    int value = -1;
    int len = sizeof value;
    if (ws::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&value), &len) != 0)
        return -2;
    return value;
}

// select on a connecting socket's write and exception sets.
struct ConnectOutcome {
    // select's own result: how many set entries are ready, 0 after a time-out.
    int ready;
    bool writable, failed;
};
// Winsock reports a finished connect in the write set and a failed one in the exception set only,
// while Linux marks a failed connect writable as well. Both sets are passed so that a test can
// tell the two apart.
ConnectOutcome SelectConnect(ws::SOCKET s, ws::timeval t) {
    ws::fd_set w, x;
    FD_ZERO(&w);
    FD_ZERO(&x);
    FD_SET(s, &w);
    FD_SET(s, &x);
    int ready = ws::select(0, nullptr, &w, &x, &t);
    // select rewrites the sets in place, so the flags mean something only after it has returned.
    return {ready, FD_ISSET(s, &w) != 0, FD_ISSET(s, &x) != 0};
}

// Gives a test a started Winsock and a list of sockets to close, on top of what DeviceTest sets
// up. Tests that need Winsock not yet started use plain TEST instead.
class WinsockTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void TearDown() override {
        // Sockets go first, since closesocket needs a started Winsock. A test may already have
        // closed one it kept; the error from closing it again is ignored.
        for (ws::SOCKET s : open_) ws::closesocket(s);
        ws::WSACleanup();
        DeviceTest::TearDown();
    }

    // Hands the socket straight back so that it can wrap the creating call. A failed call's
    // INVALID_SOCKET may go in too; its close in TearDown just fails.
    ws::SOCKET Keep(ws::SOCKET s) {
        open_.push_back(s);
        return s;
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. With the default
    // port of 0 the caller learns the port through PortOf.
    ws::SOCKET Listener(ws::u_short port = 0, int backlog = 5) {
        ws::SOCKET s = Keep(ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        auto a = Loopback(port);
        EXPECT_EQ(ws::bind(s, Sa(a), sizeof a), 0) << ws::WSAGetLastError();
        EXPECT_EQ(ws::listen(s, backlog), 0) << ws::WSAGetLastError();
        return s;
    }

    // A connected client and its accepted server side.
    void Pair(ws::SOCKET& client, ws::SOCKET& server) {
        // One thread can play both sides: the kernel completes the handshake into the listener's
        // queue, so the blocking connect returns before accept is called. A failed ASSERT in here
        // leaves only Pair, and the calling test goes on.
        ws::SOCKET l = Listener();
        client = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
        auto a = Loopback(PortOf(l));
        ASSERT_EQ(ws::connect(client, Sa(a), sizeof a), 0) << ws::WSAGetLastError();
        server = Keep(ws::accept(l, nullptr, nullptr));
        ASSERT_NE(server, INVALID_SOCKET);
        ws::sockaddr_in peer{};
        int len = sizeof peer;
        ASSERT_EQ(ws::getpeername(server, reinterpret_cast<ws::sockaddr*>(&peer), &len), 0);
        EXPECT_EQ(ws::ntohs(peer.sin_port), PortOf(client));  // the server side names the client
    }

    // Starts tests/peers/tcp_peer.py and connects to it.
    ws::SOCKET ConnectToPeer(const std::string& mode, std::unique_ptr<ChildProcess>& peer) {
        // The peer's first output line is the port it listens on, so reading that line also waits
        // until it is ready to be connected to. Assigning to peer destroys the child process it
        // held before.
        peer = std::make_unique<ChildProcess>(std::vector<std::string>{
            Python(), std::string(HOST_TEST_SOURCE_DIR) + "/peers/tcp_peer.py", mode});
        std::string line;
        EXPECT_TRUE(peer->ReadLine(line, 10000));
        ws::SOCKET s = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
        auto a = Loopback(static_cast<ws::u_short>(std::stoi(line)));
        EXPECT_EQ(ws::connect(s, Sa(a), sizeof a), 0) << ws::WSAGetLastError();
        return s;
    }

    void SetProfileNetwork(const std::string& name, const std::string& address) {
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the next lookup. A second call replaces the whole profile.
        std::ofstream(Device() / "profile.ini")
            << "[Network]\nHostName=" << name << "\nAddress=" << address << "\n";
    }

private:
    std::vector<ws::SOCKET> open_;
};

// Winsock must not be started when this begins, which is why it does not use the fixture: the
// first socket call has to fail with WSANOTINITIALISED.
TEST(WinsockStartup, GrantsOneOneAndCountsCleanups) {
    ws::WSADATA data{};
    SetLastError(kLastErrorNone);
    EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    // A refused version does not count as a start. The cleanups below prove it: two succeed for
    // the two granted starts, and the third fails.
    EXPECT_EQ(ws::WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(1, 1), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    // Asking for more than 1.1 is granted, but with 1.1 as the version to use. It adds to the
    // start count like the first.
    ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::WSACleanup(), 0);
    EXPECT_EQ(ws::WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    // One slot for both names.
    ws::WSASetLastError(WSAECONNRESET);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
    SetLastError(5);
    EXPECT_EQ(ws::WSAGetLastError(), 5);
}

TEST_F(WinsockTest, FailedNonBlockingConnectShowsInExceptionSetWith10061) {
    ws::SOCKET s = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(SetNonBlocking(s, true));
    auto a = Loopback(ClosedPort());
    ASSERT_EQ(ws::connect(s, Sa(a), sizeof a), SOCKET_ERROR);
    ASSERT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);

    // Five seconds is only an upper bound, since select returns as soon as the refusal is in. A
    // ready count of 1 means the socket is counted in the exception set alone.
    auto outcome = SelectConnect(s, ws::timeval{5, 0});
    EXPECT_EQ(outcome.ready, 1);
    EXPECT_FALSE(outcome.writable);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(SoError(s), WSAECONNREFUSED);
    EXPECT_EQ(SoError(s), 0);  // read once
}

TEST_F(WinsockTest, NonBlockingConnectInProgressGives10035ThenWritable) {
    ws::SOCKET l = Listener();
    ws::SOCKET s = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(SetNonBlocking(s, true));
    auto a = Loopback(PortOf(l));
    // Linux answers EINPROGRESS for every non-blocking TCP connect, loopback included: the
    // handshake is finished by the receive path after the call has returned.
    ASSERT_EQ(ws::connect(s, Sa(a), sizeof a), SOCKET_ERROR);
    ASSERT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
    auto outcome = SelectConnect(s, ws::timeval{5, 0});
    EXPECT_EQ(outcome.ready, 1);
    EXPECT_TRUE(outcome.writable);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(SoError(s), 0);
    // The connection is usable although nobody has called accept: the kernel holds it in the
    // listener's queue.
    EXPECT_EQ(ws::send(s, "x", 1, 0), 1);
}

TEST_F(WinsockTest, ConnectStaysInProgressWhileTheListenerQueueIsFull) {
    // With a backlog of 0 Linux queues one connection and drops further SYNs, so a second
    // connect stays in progress until the first is accepted.
    ws::SOCKET l = Listener(0, 0);
    auto a = Loopback(PortOf(l));
    ws::SOCKET first = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    // Blocking, so on return this connection is known to occupy the one place in the queue.
    ASSERT_EQ(ws::connect(first, Sa(a), sizeof a), 0);

    ws::SOCKET s = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(SetNonBlocking(s, true));
    ASSERT_EQ(ws::connect(s, Sa(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEWOULDBLOCK);
    // 200000 microseconds are 0.2 s. The dropped SYN leaves the socket neither connected nor
    // failed, so the wait runs out with 0 and both sets empty.
    auto outcome = SelectConnect(s, ws::timeval{0, 200000});
    EXPECT_EQ(outcome.ready, 0);
    EXPECT_FALSE(outcome.writable || outcome.failed);
    // Repeating the connect while the first is under way starts nothing new; it answers
    // WSAEALREADY in place of WSAEWOULDBLOCK.
    EXPECT_EQ(ws::connect(s, Sa(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEALREADY);
}

// closesocket in one thread wakes the call another thread is blocked in.
TEST_F(WinsockTest, CloseFromAnotherThreadWakesBlockedCalls) {
    struct Case {
        const char* name;
        std::function<int(ws::SOCKET)> call;  // returns the call's last error
        bool useListener;
        int expected;
    };
    // Closing interrupts recv and accept with WSAEINTR, while select ends with WSAENOTSOCK because
    // its set now names a closed socket. A lambda returning 0 means the call came back without an
    // error, which fails the case.
    const Case cases[] = {
        {"recv",
         [](ws::SOCKET s) {
             char b[8];
             return ws::recv(s, b, sizeof b, 0) == SOCKET_ERROR ? ws::WSAGetLastError() : 0;
         },
         false, WSAEINTR},
        {"accept",
         [](ws::SOCKET s) {
             return ws::accept(s, nullptr, nullptr) == INVALID_SOCKET ? ws::WSAGetLastError() : 0;
         },
         true, WSAEINTR},
        {"select",
         [](ws::SOCKET s) {
             return SelectRead(s, nullptr) == SOCKET_ERROR ? ws::WSAGetLastError() : 0;
         },
         false, WSAENOTSOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ws::SOCKET target;
        if (c.useListener) {
            // Not passed to Keep, as the test closes this listener itself.
            target = ws::socket(AF_INET, SOCK_STREAM, 0);
            auto a = Loopback(0);
            ASSERT_EQ(ws::bind(target, Sa(a), sizeof a), 0);
            ASSERT_EQ(ws::listen(target, 5), 0);
        } else {
            ws::SOCKET server;
            Pair(target, server);
        }
        // Carries the kernel's thread id out to WaitUntilAsleep; 0 means the thread has not
        // started yet.
        std::atomic<pid_t> tid{0};
        std::promise<int> done;
        auto result = done.get_future();
        std::thread t([&] {
            tid = static_cast<pid_t>(syscall(SYS_gettid));
            done.set_value(c.call(target));
        });
        while (tid == 0) std::this_thread::yield();
        // The close must come after the thread has gone to sleep in the call. Any earlier, the
        // call would start on a socket already closed and say nothing about waking.
        ASSERT_TRUE(WaitUntilAsleep(tid));
        EXPECT_EQ(ws::closesocket(target), 0);
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Destroying a std::thread that is still joinable ends the process, so a stuck thread
            // is let go before the test fails.
            t.detach();
            FAIL() << "the blocked call did not return";
        }
        t.join();
        EXPECT_EQ(result.get(), c.expected);
        // The number is gone and is not the next socket's.
        char b;
        EXPECT_EQ(ws::recv(target, &b, 1, 0), SOCKET_ERROR);
        EXPECT_EQ(ws::WSAGetLastError(), WSAENOTSOCK);
        ws::SOCKET next = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
        EXPECT_NE(next, target);
    }
}

TEST_F(WinsockTest, PeerCloseAndResetAsWinsockReportsThem) {
    std::unique_ptr<ChildProcess> peer;
    ws::SOCKET greet = ConnectToPeer("greet", peer);
    char b[16];
    // MSG_PEEK leaves the bytes in the socket, so the next recv gets the same five.
    ASSERT_EQ(ws::recv(greet, b, sizeof b, MSG_PEEK), 5);
    ASSERT_EQ(ws::recv(greet, b, sizeof b, 0), 5);
    EXPECT_EQ(std::string(b, 5), "hello");
    // 0 is the peer's orderly close, not an error.
    EXPECT_EQ(ws::recv(greet, b, sizeof b, 0), 0);
    EXPECT_EQ(peer->Wait(), 0);

    ws::SOCKET reset = ConnectToPeer("reset", peer);
    ASSERT_EQ(ws::recv(reset, b, 5, 0), 5);
    ASSERT_EQ(ws::send(reset, "k", 1, 0), 1);
    // Once the peer has exited its end of the connection is gone, so the recv below meets the
    // reset and does not sit waiting for data.
    EXPECT_EQ(peer->Wait(), 0);
    EXPECT_EQ(ws::recv(reset, b, sizeof b, 0), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAECONNRESET);
    // Sending on the dead connection fails; no SIGPIPE ends the process.
    int rc = 0;
    // Stops at the first send that fails; ten tries leave room for a send that is still accepted.
    // Linux reports EPIPE both for a connection reset earlier and after a local shutdown. Here it
    // has to read WSAECONNRESET; "send after SD_SEND" in the error table expects WSAESHUTDOWN.
    for (int i = 0; i < 10 && rc != SOCKET_ERROR; ++i) rc = ws::send(reset, "data", 4, 0);
    EXPECT_EQ(rc, SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAECONNRESET);
}

TEST_F(WinsockTest, EchoPeerRoundTripAndFionread) {
    std::unique_ptr<ChildProcess> peer;
    ws::SOCKET s = ConnectToPeer("echo", peer);
    std::string big(200000, 'z');
    // Every seventh byte gets a letter that depends on its position, so a lost or swapped block
    // shows up: index 0 is 'a', 7 is 'h', 21 is 'v', 28 is 'c' (28 % 26 = 2).
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    // A blocking send hands over everything; the peer echoes it back.
    std::thread sender([&] {
        // Sent from a second thread while this one reads. If all 200000 bytes went out before the
        // first recv, the echoed data could fill the buffers in both directions and leave both
        // ends blocked in send.
        EXPECT_EQ(ws::send(s, big.data(), static_cast<int>(big.size()), 0),
                  static_cast<int>(big.size()));
    });
    std::string got;
    char b[4096];
    while (got.size() < big.size()) {
        // A stream recv returns whatever has arrived, up to 4096 bytes, so the loop counts bytes
        // and not calls.
        int n = ws::recv(s, b, sizeof b, 0);
        ASSERT_GT(n, 0) << ws::WSAGetLastError();
        got.append(b, static_cast<size_t>(n));
    }
    sender.join();
    EXPECT_EQ(got, big);

    ASSERT_EQ(ws::send(s, "12345", 5, 0), 5);
    const ws::timeval t{5, 0};
    ASSERT_EQ(SelectRead(s, &t), 1);
    ws::u_long pending = 0;
    // select answers as soon as one byte is there, and the echo may arrive in pieces. FIONREAD is
    // therefore asked up to 1000 times, a millisecond apart, until it shows all five.
    for (int i = 0; i < 1000 && pending < 5; ++i) {
        ASSERT_EQ(ws::ioctlsocket(s, FIONREAD, &pending), 0);
        if (pending < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pending, 5u);
    // Only sending ends. The five bytes already waiting can still be read, and after them the
    // peer's close reads as 0.
    ASSERT_EQ(ws::shutdown(s, SD_SEND), 0);
    EXPECT_EQ(ws::recv(s, b, sizeof b, 0), 5);
    EXPECT_EQ(ws::recv(s, b, sizeof b, 0), 0);
    EXPECT_EQ(peer->Wait(), 0);
}

TEST_F(WinsockTest, ListenerRebindsAfterRestartButNotBesideALiveOne) {
    // Kept out of open_ because the test closes the listener midway to play the restart.
    ws::SOCKET l = ws::socket(AF_INET, SOCK_STREAM, 0);
    auto any = Loopback(0);
    ASSERT_EQ(ws::bind(l, Sa(any), sizeof any), 0);
    ASSERT_EQ(ws::listen(l, 5), 0);
    const ws::u_short port = PortOf(l);
    auto a = Loopback(port);

    ws::SOCKET second = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    EXPECT_EQ(ws::bind(second, Sa(a), sizeof a), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEADDRINUSE);

    // A served connection closed by the server first leaves the port in TIME_WAIT.
    ws::SOCKET c = ws::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(ws::connect(c, Sa(a), sizeof a), 0);
    ws::SOCKET served = ws::accept(l, nullptr, nullptr);
    ASSERT_NE(served, INVALID_SOCKET);
    ws::closesocket(served);
    char b;
    // Reading 0 shows that the server's close has arrived before the client closes. That order
    // makes the server's port the one left in TIME_WAIT.
    EXPECT_EQ(ws::recv(c, &b, 1, 0), 0);
    ws::closesocket(c);
    ws::closesocket(l);

    ws::SOCKET again = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    // Linux refuses to bind a port in TIME_WAIT unless SO_REUSEADDR is set. The test sets no
    // option, so a plain bind has to succeed here and yet fail beside the live listener above.
    EXPECT_EQ(ws::bind(again, Sa(a), sizeof a), 0) << ws::WSAGetLastError();
    EXPECT_EQ(ws::listen(again, 5), 0);
}

TEST_F(WinsockTest, LinuxErrorsArriveAsWinsockNumbers) {
    struct Case {
        const char* what;
        std::function<int()> call;  // SOCKET_ERROR or INVALID_SOCKET expected
        int expected;
    };
    // Each call makes a fresh socket, so no row inherits state from another; Keep closes them all
    // at the end.
    auto stream = [this] { return Keep(ws::socket(AF_INET, SOCK_STREAM, 0)); };
    auto datagram = [this] { return Keep(ws::socket(AF_INET, SOCK_DGRAM, 0)); };
    // Several rows differ from plain Linux behaviour. There, listen on an unbound socket succeeds
    // on a port the kernel picks, a datagram too long for the buffer is cut without an error, and
    // select with empty sets just waits out its time. Here these must fail with the listed
    // numbers.
    const Case cases[] = {
        {"closesocket of a non-socket", [] { return ws::closesocket(0x7ffffff0u); }, WSAENOTSOCK},
        {"socket of an unknown family",
         [] { return static_cast<int>(ws::socket(23, SOCK_STREAM, 0)); }, WSAEAFNOSUPPORT},
        {"recv unconnected",
         [&] {
             char b;
             return ws::recv(stream(), &b, 1, 0);
         },
         WSAENOTCONN},
        {"send unconnected", [&] { return ws::send(stream(), "x", 1, 0); }, WSAENOTCONN},
        {"send after SD_SEND",
         [&] {
             ws::SOCKET c, s;
             Pair(c, s);
             ws::shutdown(c, SD_SEND);
             return ws::send(c, "x", 1, 0);
         },
         WSAESHUTDOWN},
        {"connect with a short address",
         [&] {
             auto a = Loopback(1);
             // The address itself is well formed; only the length is wrong, 8 where a sockaddr_in
             // takes 16 bytes.
             return ws::connect(stream(), Sa(a), 8);
         },
         WSAEFAULT},
        {"listen unbound", [&] { return ws::listen(stream(), 5); }, WSAEINVAL},
        {"blocking connect refused",
         [&] {
             auto a = Loopback(ClosedPort());
             return ws::connect(stream(), Sa(a), sizeof a);
         },
         WSAECONNREFUSED},
        {"non-blocking accept with nothing pending",
         [&] {
             ws::SOCKET l = Listener();
             SetNonBlocking(l, true);
             // INVALID_SOCKET has all bits set, so as an int it is -1, the same as SOCKET_ERROR.
             // One comparison in the loop then serves calls of both kinds.
             return static_cast<int>(ws::accept(l, nullptr, nullptr));
         },
         WSAEWOULDBLOCK},
        {"recv past SO_RCVTIMEO",
         [&] {
             ws::SOCKET c, s;
             Pair(c, s);
             // Winsock takes this time-out as a DWORD of milliseconds, where Linux takes a
             // timeval.
             DWORD ms = 50;
             ws::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), sizeof ms);
             char b;
             return ws::recv(c, &b, 1, 0);
         },
         WSAETIMEDOUT},
        {"datagram longer than the buffer",
         [&] {
             ws::SOCKET u = datagram();
             auto a = Loopback(0);
             ws::bind(u, Sa(a), sizeof a);
             // The socket was bound to port 0, so the destination has to be built from the port it
             // was actually given.
             auto to = Loopback(PortOf(u));
             ws::sendto(datagram(), "12345678", 8, 0, Sa(to), sizeof to);
             char b[4];
             return ws::recvfrom(u, b, sizeof b, 0, nullptr, nullptr);
         },
         WSAEMSGSIZE},
        {"send on a shut-down datagram socket",
         [&] {
             ws::SOCKET u = datagram();
             ws::shutdown(u, SD_BOTH);
             auto to = Loopback(9);
             return ws::sendto(u, "x", 1, 0, Sa(to), sizeof to);
         },
         WSAESHUTDOWN},
        {"unknown option",
         [&] {
             int v = 1;
             return ws::setsockopt(stream(), SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&v),
                                   sizeof v);
         },
         WSAENOPROTOOPT},
        {"select with no sockets",
         [] {
             ws::fd_set r;
             FD_ZERO(&r);
             ws::timeval t{0, 0};
             return ws::select(0, &r, nullptr, nullptr, &t);
         },
         WSAEINVAL},
        {"unresolvable name",
         [] { return ws::gethostbyname("no..such.host") == nullptr ? SOCKET_ERROR : 0; },
         WSAHOST_NOT_FOUND},
    };
    for (const auto& c : cases) {
        // Clears the slot so that a number left by the previous row cannot pass for this one's.
        ws::WSASetLastError(0);
        EXPECT_EQ(c.call(), SOCKET_ERROR) << c.what;
        EXPECT_EQ(ws::WSAGetLastError(), c.expected) << c.what;
    }
}

TEST_F(WinsockTest, SelectCountsEverySetAndWaitsAsLongAsAsked) {
    ws::SOCKET c, s;
    Pair(c, s);
    ASSERT_EQ(ws::send(s, "x", 1, 0), 1);
    ws::fd_set r, w;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_SET(c, &r);
    FD_SET(c, &w);
    FD_SET(s, &r);
    ws::timeval t{5, 0};
    // Counts set entries, not sockets: c is counted once as readable and once as writable. s is in
    // the read set too, but nothing was sent to it, so its bit is cleared.
    EXPECT_EQ(ws::select(0, &r, &w, nullptr, &t), 2);
    EXPECT_TRUE(FD_ISSET(c, &r));
    EXPECT_FALSE(FD_ISSET(s, &r));
    EXPECT_TRUE(FD_ISSET(c, &w));
    char b;
    ASSERT_EQ(ws::recv(c, &b, 1, 0), 1);

    // No time-out and the longest one both wait until data comes; an overflowing conversion
    // would come back at once with 0.
    const ws::timeval longest{4294967, 295000};  // 0xFFFFFFFF ms
    for (const ws::timeval* limit : {static_cast<const ws::timeval*>(nullptr), &longest}) {
        std::thread later([&] {
            // The delay gives select time to start waiting before the byte arrives.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ws::send(s, "y", 1, 0);
        });
        EXPECT_EQ(SelectRead(c, limit), 1);
        later.join();
        // Takes the byte out again so that the second round also starts with nothing to read.
        ASSERT_EQ(ws::recv(c, &b, 1, 0), 1);
    }
}

// On the virtual clock the time-outs of select and of a blocking recv are virtual time, as
// every other wait of the host: an hour passes when the test says so, and where sleeps move
// the clock a select that finds nothing moves it by its time-out.
TEST_F(WinsockTest, SelectAndRecvTimeOutsFollowTheVirtualClock) {
    ws::SOCKET c, s;
    Pair(c, s);
    constexpr DWORD kHour = 3600 * 1000;
    const ws::timeval hour{3600, 0};
    // The clock is shared by the whole process. The destructor puts the real one back on every way
    // out of the test, a failed ASSERT included.
    struct RealClockAtEnd {
        ~RealClockAtEnd() { host::UseRealClock(); }
    } restore;
    host::UseVirtualClock(1000);
    struct Call {
        const char* name;
        std::function<int()> run;  // select's result, or recv's error (1: a byte came)
        int expected;
    };
    const Call calls[] = {
        {"select", [&] { return SelectRead(c, &hour); }, 0},
        {"recv",
         [&] {
             char b;
             return ws::recv(c, &b, 1, 0) == SOCKET_ERROR ? ws::WSAGetLastError() : 1;
         },
         WSAETIMEDOUT},
    };
    // Limits only the recv row; select brings its own time-out of the same hour.
    ASSERT_EQ(ws::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kHour),
                             sizeof kHour),
              0);
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        for (bool dataFirst : {true, false}) {
            std::atomic<pid_t> tid{0};
            std::promise<int> done;
            auto result = done.get_future();
            std::thread t([&] {
                tid = static_cast<pid_t>(syscall(SYS_gettid));
                done.set_value(call.run());
            });
            while (tid == 0) std::this_thread::yield();
            // The call has to be waiting before the clock moves. If it began after the advance,
            // its hour would count from the later time and the last millisecond would not end it.
            ASSERT_TRUE(WaitUntilAsleep(tid));
            // A millisecond short of the hour the call still waits, and data ends it.
            host::AdvanceClock(kHour - 1);
            // The clock now stands at 3599999 ms of the 3600000 ms limit. Either a byte ends the
            // wait, or the one missing millisecond does.
            if (dataFirst) {
                ASSERT_EQ(ws::send(s, "x", 1, 0), 1);
            } else {
                host::AdvanceClock(1);
            }
            // These ten seconds are real time, a guard against a call that ignores the virtual
            // clock.
            if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                t.detach();
                FAIL() << "the call did not end with the virtual clock";
            }
            t.join();
            // With data both rows give 1: select counts one ready socket, and the recv lambda maps
            // a received byte to 1.
            EXPECT_EQ(result.get(), dataFirst ? 1 : call.expected);
            // What select saw is still there.
            char b;
            // An expected value of 0 marks the select row. Its byte is still unread and must go
            // before the next round, whereas recv has already taken its own.
            if (dataFirst && call.expected == 0) {
                ASSERT_EQ(ws::recv(c, &b, 1, 0), 1);
            }
        }
    }
    host::UseVirtualClock(1000, 0, /*autoAdvanceSleep=*/true);
    const ws::timeval seven{7, 0};
    EXPECT_EQ(SelectRead(c, &seven), 0);
    // The clock starts again at 1000 ms and the unsuccessful select adds its 7 s: 1000 + 7000 =
    // 8000.
    EXPECT_EQ(GetTickCount(), 8000u);
}

TEST_F(WinsockTest, SelectWorksOnDescriptorsAbove1024) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < 1200) {
        // A process may raise its soft limit only up to the hard one, so the wish for 1200 is
        // capped there; the test is skipped if that is too few.
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1200);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur < 1200) GTEST_SKIP() << "fewer than 1200 descriptors allowed";
    std::vector<int> filler;
    // dup returns the lowest free number, so repeating it uses up the descriptors below 1100. The
    // sockets Pair makes next lie beyond 1024, the size of Linux's own fd_set.
    for (int fd = dup(0); fd >= 0 && fd < 1100; fd = dup(0)) filler.push_back(fd);
    ws::SOCKET c, s;
    Pair(c, s);
    ASSERT_EQ(ws::send(s, "x", 1, 0), 1);
    const ws::timeval t{5, 0};
    EXPECT_EQ(SelectRead(c, &t), 1);
    for (int fd : filler) close(fd);
}

TEST_F(WinsockTest, SocketOptionsUseWinsockNumbers) {
    ws::SOCKET u = Keep(ws::socket(AF_INET, SOCK_DGRAM, 0));
    ws::SOCKET t = Keep(ws::socket(AF_INET, SOCK_STREAM, 0));
    int v = 0, len = sizeof v;
    // Level and option are given as plain Winsock numbers, and the answer must be the socket's
    // type.
    ASSERT_EQ(ws::getsockopt(u, 0xFFFF, 0x1008, reinterpret_cast<char*>(&v), &len), 0);
    EXPECT_EQ(v, SOCK_DGRAM);
    struct Flag {
        int level, name;
    };
    for (Flag f : {Flag{SOL_SOCKET, SO_KEEPALIVE}, Flag{IPPROTO_TCP, TCP_NODELAY},
                   Flag{SOL_SOCKET, SO_REUSEADDR}}) {
        int on = 1;
        ASSERT_EQ(ws::setsockopt(t, f.level, f.name, reinterpret_cast<char*>(&on), sizeof on), 0);
        // Reset so that the 1 written by an earlier option cannot pass for this one's answer.
        v = 0;
        len = sizeof v;
        ASSERT_EQ(ws::getsockopt(t, f.level, f.name, reinterpret_cast<char*>(&v), &len), 0);
        // Compared with 0 and not with 1, because for a switched-on flag only a nonzero value is
        // asked for.
        EXPECT_NE(v, 0) << f.name;
    }
    // Two different values, so swapped or dropped fields would show when the structure is read
    // back.
    ws::linger l{1, 7};
    ASSERT_EQ(ws::setsockopt(t, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&l), sizeof l), 0);
    ws::linger back{};
    len = sizeof back;
    ASSERT_EQ(ws::getsockopt(t, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
    EXPECT_EQ(back.l_onoff, 1);
    EXPECT_EQ(back.l_linger, 7);
}

TEST_F(WinsockTest, LocalhostIsTheDeviceFromItsProfile) {
    SetProfileNetwork("handheld", "192.168.55.101");
    // The upper-case name must match too, and both lookups answer with the name as the profile
    // spells it.
    for (const char* name : {"localhost", "HANDHELD"}) {
        ws::hostent* h = ws::gethostbyname(name);
        ASSERT_NE(h, nullptr) << name;
        EXPECT_STREQ(h->h_name, "handheld");
        ASSERT_NE(h->h_addr_list[0], nullptr);
        EXPECT_EQ(h->h_addr_list[1], nullptr);
        ws::in_addr a;
        // The address list holds raw bytes behind char pointers, so the four bytes are copied out
        // and not read through a cast.
        std::memcpy(&a, h->h_addr, 4);
        EXPECT_STREQ(ws::inet_ntoa(a), "192.168.55.101");
    }
    char name[16];
    ASSERT_EQ(ws::gethostname(name, sizeof name), 0);
    EXPECT_STREQ(name, "handheld");
    // "handheld" has 8 letters and needs 9 bytes with its terminator, so a buffer of 8 is one too
    // short.
    EXPECT_EQ(ws::gethostname(name, 8), SOCKET_ERROR);
    EXPECT_EQ(ws::WSAGetLastError(), WSAEFAULT);
    ws::u_long address = ws::inet_addr("192.168.55.101");
    ws::hostent* back = ws::gethostbyaddr(reinterpret_cast<char*>(&address), 4, AF_INET);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->h_name, "handheld");

    // An empty profile means this machine's name.
    SetProfileNetwork("", "");
    char own[256] = {};
    // The leading :: picks the system's gethostname, not the one under test. Passing one byte less
    // than the zeroed buffer keeps the name terminated.
    ASSERT_EQ(::gethostname(own, sizeof own - 1), 0);
    ws::hostent* h = ws::gethostbyname("localhost");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, own);
}

TEST_F(WinsockTest, HostsTableKeepsItsOrderBothWays) {
    // Covers a comment line, a trailing comment, an alias, and a name that returns in other letter
    // case after an unrelated entry.
    std::ofstream(Device() / "hosts") << "# device names\n"
                                         "10.9.0.2 relay relay-alias\n"
                                         "10.9.0.7 other\n"
                                         "10.9.0.1 Relay   # second address\n";
    // Found by its alias in upper case, the entry still answers with its main name, and the alias
    // keeps the spelling of the file.
    ws::hostent* h = ws::gethostbyname("RELAY-ALIAS");
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "relay");
    ASSERT_NE(h->h_aliases[0], nullptr);
    EXPECT_STREQ(h->h_aliases[0], "relay-alias");
    h = ws::gethostbyname("relay");
    ASSERT_NE(h, nullptr);
    std::vector<std::string> order;
    for (char** p = h->h_addr_list; *p; ++p) {
        ws::in_addr a;
        std::memcpy(&a, *p, 4);
        order.push_back(ws::inet_ntoa(a));
    }
    EXPECT_EQ(order, (std::vector<std::string>{"10.9.0.2", "10.9.0.1"}));
    ws::u_long address = ws::inet_addr("10.9.0.7");
    h = ws::gethostbyaddr(reinterpret_cast<char*>(&address), 4, AF_INET);
    ASSERT_NE(h, nullptr);
    EXPECT_STREQ(h->h_name, "other");
}

TEST_F(WinsockTest, LookupResultsBelongToTheirThread) {
    std::ofstream(Device() / "hosts") << "10.9.0.2 alpha\n10.9.0.3 beta\n";
    // Yields between the lookup and the reading of its result, giving the other thread a chance to
    // do its own lookup in between. With one shared result the name or address read here would be
    // the other thread's. inet_ntoa's text is put to the same test.
    auto worker = [](const char* name, const char* expected) {
        for (int i = 0; i < 200; ++i) {
            ws::hostent* h = ws::gethostbyname(name);
            if (h == nullptr) return false;
            std::this_thread::yield();
            ws::in_addr a;
            std::memcpy(&a, h->h_addr, 4);
            if (std::string(h->h_name) != name || std::string(ws::inet_ntoa(a)) != expected)
                return false;
        }
        return true;
    };
    // launch::async forces a real thread for each worker; the default policy could run them one
    // after the other in get().
    auto alpha = std::async(std::launch::async, worker, "alpha", "10.9.0.2");
    auto beta = std::async(std::launch::async, worker, "beta", "10.9.0.3");
    EXPECT_TRUE(alpha.get());
    EXPECT_TRUE(beta.get());
}

TEST(WinsockAddresses, InetAddrAndNtoa) {
    struct Case {
        const char* text;
        ws::u_long hostOrder;
    };
    const Case cases[] = {
        {"127.0.0.1", 0x7f000001}, {"10.1", 0x0a000001},   {"192.168.1", 0xc0a80001},
        {"0x7f.1", 0x7f000001},    {"bogus", INADDR_NONE}, {"1.2.3.256", INADDR_NONE},
        {"", INADDR_NONE},
    };
    for (const auto& c : cases) EXPECT_EQ(ws::ntohl(ws::inet_addr(c.text)), c.hostOrder) << c.text;
    EXPECT_EQ(ws::htons(0x1234), 0x3412);
    ws::in_addr a;
    // Byte by byte c0 is 192, a8 is 168, 0a is 10 and 05 is 5.
    a.s_addr = ws::htonl(0xc0a80a05);
    EXPECT_STREQ(ws::inet_ntoa(a), "192.168.10.5");
}

}  // namespace
