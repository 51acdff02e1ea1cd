// The socket wrapper over Winsock and over the TCP transport library, with peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MySocket.h"
#include "TransportDll.h"
#include "host/base.h"
#include "host/clock.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::ChildProcess;
using testing_support::DeviceTest;
using testing_support::LibDir;

WORD PortOf(TransportHandle s) {
    ws::sockaddr_in a{};
    int length = sizeof a;
    EXPECT_EQ(ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length), 0);
    return ws::ntohs(a.sin_port);
}

DWORD NetworkLoopback() {
    return ws::htonl(INADDR_LOOPBACK);
}

class MySocketTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_EQ(transport_.Init(u""), 1);
    }

    // A listening wrapper on 127.0.0.1 and a port of the system's choice.
    std::unique_ptr<CMySocket> Listening() {
        auto l = std::make_unique<CMySocket>(20);
        EXPECT_EQ(l->Create(&transport_), 0u);
        EXPECT_EQ(l->Bind("127.0.0.1", 0), 0u);
        EXPECT_EQ(l->Listen(), 0u);
        return l;
    }

    std::unique_ptr<CMySocket> Accepted(CMySocket& listener) {
        auto a = std::make_unique<CMySocket>(20);
        EXPECT_EQ(listener.Accept(a.get(), nullptr, nullptr), 0u);
        return a;
    }

    std::unique_ptr<CMySocket> Connected(WORD port) {
        auto c = std::make_unique<CMySocket>(20);
        EXPECT_EQ(c->Create(&transport_), 0u);
        EXPECT_EQ(c->Connect(NetworkLoopback(), port), 0u);
        EXPECT_TRUE(c->IsConnected());
        return c;
    }

    // Reads until `expected` bytes came or the peer closed.
    static std::string ReadAll(CMySocket& s, size_t expected) {
        std::string got;
        std::vector<char> buffer(65536);
        while (got.size() < expected) {
            DWORD length = static_cast<DWORD>(buffer.size());
            if (s.Recv(buffer.data(), &length, 0, TRUE, 10) != 0 || length == 0) break;
            got.append(buffer.data(), length);
        }
        return got;
    }

    CTransportDll transport_;
};

TEST_F(MySocketTest, ConnectSendReceiveAndClose) {
    auto listener = Listening();
    const WORD port = PortOf(listener->GetSocket());
    auto client = Connected(port);
    auto server = Accepted(*listener);
    ASSERT_NE(server->GetSocket(), TRANSPORT_INVALID_HANDLE);

    const std::string request = "GET / HTTP/1.0\r\n\r\n";
    EXPECT_EQ(client->Send(request.data(), static_cast<int>(request.size()), 0),
              static_cast<int>(request.size()));
    EXPECT_EQ(client->GetResult(), request.size());  // the count sent
    EXPECT_EQ(client->GetError(), 0u);
    EXPECT_EQ(ReadAll(*server, request.size()), request);

    // A wait that times out reads nothing and is no failure.
    char buffer[16];
    DWORD length = sizeof buffer;
    EXPECT_EQ(server->Recv(buffer, &length, 0, TRUE, 0), 0u);
    EXPECT_EQ(length, 0u);

    // The client's close half-closes first, so the server reads the end of the stream: the
    // same answer as a time-out.
    EXPECT_EQ(client->Close(1, 20), 0u);
    EXPECT_TRUE(client->IsClosed());
    EXPECT_FALSE(client->IsConnected());
    EXPECT_EQ(client->GetSocket(), TRANSPORT_INVALID_HANDLE);
    length = sizeof buffer;
    EXPECT_EQ(server->Recv(buffer, &length, 0, TRUE, 10), 0u);
    EXPECT_EQ(length, 0u);

    // Closing again, or an object that never had a socket, does nothing.
    EXPECT_EQ(client->Close(1, 20), 0u);
    CMySocket fresh(20);
    EXPECT_EQ(fresh.Close(1, 20), 0u);
}

TEST_F(MySocketTest, BlockingConnectByNameAndDestructorClose) {
    auto listener = Listening();
    auto client = std::make_unique<CMySocket>(20);
    ASSERT_EQ(client->Create(&transport_), 0u);
    EXPECT_EQ(client->Connect2("127.0.0.1", PortOf(listener->GetSocket())), 0u);
    EXPECT_FALSE(client->IsConnected());  // only the non-blocking connect sets it
    auto server = Accepted(*listener);

    // Bound to all local addresses when the text is empty.
    CMySocket any(20);
    ASSERT_EQ(any.Create(&transport_), 0u);
    EXPECT_EQ(any.Bind("", 0), 0u);
    ws::sockaddr_in a{};
    int alen = sizeof a;
    ws::getsockname(any.GetSocket(), reinterpret_cast<ws::sockaddr*>(&a), &alen);
    EXPECT_EQ(a.sin_addr.s_addr, INADDR_ANY);

    client.reset();  // the destructor closes the socket
    char byte;
    DWORD length = 1;
    EXPECT_EQ(server->Recv(&byte, &length, 0, TRUE, 10), 0u);
    EXPECT_EQ(length, 0u);
}

TEST_F(MySocketTest, FailuresGiveTheirResultPairs) {
    auto listener = Listening();
    const WORD livePort = PortOf(listener->GetSocket());
    // A port nobody listens on.
    WORD deadPort = 0;
    {
        auto gone = Listening();
        deadPort = PortOf(gone->GetSocket());
    }

    CMySocket s(20);
    ASSERT_EQ(s.Create(&transport_), 0u);
    EXPECT_EQ(s.Connect(INADDR_NONE, 80), MYSOCKET_ADDRESS_NONE);
    EXPECT_EQ(s.GetError(), MYSOCKET_NO_SYSTEM_ERROR);

    EXPECT_EQ(s.Connect2("127.0.0.1", deadPort), MYSOCKET_CONNECT2_FAILED);
    EXPECT_EQ(s.GetError(), MYSOCKET_NO_SYSTEM_ERROR);

    CMySocket binder(20);
    ASSERT_EQ(binder.Create(&transport_), 0u);
    EXPECT_EQ(binder.Bind("127.0.0.1", livePort), MYSOCKET_BIND_FAILED);
    EXPECT_EQ(binder.GetError(), static_cast<DWORD>(WSAEADDRINUSE));

    CMySocket notListening(20);
    ASSERT_EQ(notListening.Create(&transport_), 0u);
    CMySocket target(20);
    EXPECT_EQ(notListening.Accept(&target, nullptr, nullptr), MYSOCKET_ACCEPT_FAILED);
    EXPECT_NE(notListening.GetError(), 0u);
    EXPECT_EQ(target.GetSocket(), TRANSPORT_INVALID_HANDLE);

    // Refused: either at once, or during the wait, which leaves the result clear and the
    // connected flag down.
    CMySocket refused(20);
    ASSERT_EQ(refused.Create(&transport_), 0u);
    const DWORD result = refused.Connect(NetworkLoopback(), deadPort);
    EXPECT_TRUE(result == 0 || (result == MYSOCKET_CONNECT_FAILED &&
                                refused.GetError() == static_cast<DWORD>(WSAECONNREFUSED)))
        << std::hex << result;
    EXPECT_FALSE(refused.IsConnected());

    // A connected object refuses a second Create until it is closed.
    auto client = Connected(livePort);
    auto server = Accepted(*listener);
    const TransportHandle kept = client->GetSocket();
    EXPECT_EQ(client->Create(&transport_), MYSOCKET_CREATE_FAILED);
    EXPECT_EQ(client->GetError(), MYSOCKET_STILL_CONNECTED);
    EXPECT_EQ(client->GetSocket(), kept);
    EXPECT_EQ(client->Listen(), MYSOCKET_LISTEN_FAILED);
    EXPECT_NE(client->GetError(), 0u);
    client->Close(1, 20);
    EXPECT_EQ(client->Create(&transport_), 0u);

    // Without a socket: send and receive fail with the system's error.
    CMySocket none(20);
    EXPECT_EQ(none.Send("x", 1, 0), -1);
    EXPECT_EQ(none.GetResult(), MYSOCKET_SEND_FAILED);
    EXPECT_EQ(none.GetError(), static_cast<DWORD>(WSAENOTSOCK));
    char byte;
    DWORD length = 1;
    EXPECT_EQ(none.Recv(&byte, &length, 0, TRUE, 1), MYSOCKET_RECV_FAILED);
    EXPECT_EQ(none.GetError(), static_cast<DWORD>(WSAENOTSOCK));
    EXPECT_EQ(length, 0u);
}

// A body larger than everything the transport can hold at once reaches a slow reader whole:
// the socket is non-blocking, so each try takes only what fits.
TEST_F(MySocketTest, SendDeliversEveryByteToASlowReader) {
    auto listener = Listening();
    const int small = 8192;
    ws::setsockopt(listener->GetSocket(), SOL_SOCKET, SO_RCVBUF,
                   reinterpret_cast<const char*>(&small), sizeof small);
    auto client = Connected(PortOf(listener->GetSocket()));
    auto server = Accepted(*listener);
    ws::setsockopt(client->GetSocket(), SOL_SOCKET, SO_SNDBUF,
                   reinterpret_cast<const char*>(&small), sizeof small);
    DWORD on = 1;
    ASSERT_EQ(transport_.Ioctl(client->GetSocket(), FIONBIO, &on), 0);

    std::string body(4 * 1024 * 1024, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
    // One try can only take part of it.
    const int first =
        transport_.SendData(client->GetSocket(), body.data(), static_cast<int>(body.size()), 0, 0);
    ASSERT_GT(first, 0);
    ASSERT_LT(first, static_cast<int>(body.size()));

    std::string received;
    std::thread reader([&] {
        std::vector<char> chunk(16384);
        while (received.size() < body.size()) {
            DWORD length = static_cast<DWORD>(chunk.size());
            if (server->Recv(chunk.data(), &length, 0, TRUE, 10) != 0 || length == 0) break;
            received.append(chunk.data(), length);
            Sleep(1);
        }
    });
    const int rest = static_cast<int>(body.size()) - first;
    EXPECT_EQ(client->Send(body.data() + first, rest, 0), rest);
    EXPECT_EQ(client->GetResult(), static_cast<DWORD>(rest));
    reader.join();
    ASSERT_EQ(received.size(), body.size());
    EXPECT_TRUE(received == body);
}

// Another thread ends the owner's wait by shutting the socket down; the handle stays with the
// owner, who closes it.
TEST_F(MySocketTest, ShutdownFromAnotherThreadEndsTheOwnersWait) {
    auto listener = Listening();
    auto client = Connected(PortOf(listener->GetSocket()));
    auto browser = Accepted(*listener);
    const TransportHandle handle = browser->GetSocket();

    auto owner = std::async(std::launch::async, [&] {
        char buffer[64];
        DWORD length = sizeof buffer;
        // No time-out given: the wrapper waits up to 30 s.
        const DWORD result = browser->Recv(buffer, &length, 0, FALSE, 0);
        return std::make_pair(result, length);
    });
    Sleep(50);
    EXPECT_EQ(browser->ShutdownBoth(), 0);
    ASSERT_EQ(owner.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto [result, length] = owner.get();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(browser->GetSocket(), handle);  // not closed under its owner

    // The other end sees the end of the stream too.
    char byte;
    DWORD got = 1;
    EXPECT_EQ(client->Recv(&byte, &got, 0, TRUE, 10), 0u);
    EXPECT_EQ(got, 0u);

    EXPECT_EQ(browser->Close(1, 20), 0u);
    EXPECT_EQ(browser->GetSocket(), TRANSPORT_INVALID_HANDLE);
    EXPECT_EQ(browser->ShutdownBoth(), 0);  // nothing left to shut down
}

// The wrapper over the TCP transport library, against the python echo peer.
TEST_F(MySocketTest, OverTheTcpTransportLibrary) {
    setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
    CTransportDll library;
    ASSERT_EQ(library.Init(u"HVTransportTCP.dll"), 1);
    ASSERT_TRUE(library.UsesLibrary());
    int family = 0, largest = -1;
    EXPECT_EQ(library.Type(&family, &largest), TRANSPORT_KIND_TCP);
    EXPECT_EQ(family, AF_INET);
    EXPECT_EQ(largest, 0);

    ChildProcess peer(
        {"python3", std::string(HOST_TEST_SOURCE_DIR) + "/peers/tcp_peer.py", "echo"});
    std::string line;
    ASSERT_TRUE(peer.ReadLine(line, 10000));
    const WORD port = static_cast<WORD>(std::stoi(line));

    CMySocket s(20);
    ASSERT_EQ(s.Create(&library), 0u);
    ConnectTimeout wait{5, 0};
    ASSERT_EQ(s.Connect(NetworkLoopback(), port, &wait), 0u);
    ASSERT_TRUE(s.IsConnected());
    const std::string body(100000, 'x');
    EXPECT_EQ(s.Send(body.data(), static_cast<int>(body.size()), 0), static_cast<int>(body.size()));
    EXPECT_EQ(ReadAll(s, body.size()), body);
    EXPECT_EQ(s.Close(1, 20), 0u);
    EXPECT_EQ(peer.Wait(), 0);
    unsetenv("HOST_MODULE_PATH");
}

}  // namespace
