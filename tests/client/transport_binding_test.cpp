// The client's transport binding: Winsock when no library is named or the named one cannot be
// used (with the message box the user sees), and the library's functions when it can.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "MySocket.h"
#include "TransportDll.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/modules.h"
#include "modules/transport_probe.h"
#include "support/device_fixture.h"

namespace {

using testing_support::DeviceTest;
using testing_support::LibDir;

// Gives "" for a file that does not exist as well as for an empty one, since a stream that failed
// to open copies nothing. The tests rely on this when they compare the message box log with "".
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sets up the environment before a test makes its transport. The variables belong to the whole
// process, so TearDown has to unset them or the next test run in it would inherit them, with an
// answers path from this test's device directory.
class TransportBindingTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        setenv("HOST_MODULE_PATH", LibDir().c_str(), 1);
        const auto answers = Device() / "answers.txt";
        // The temporary stream closes at the end of this statement, so both answers are on disk
        // before HOST_ANSWERS names the file. There is one line for each case of the unusable
        // library test, which expects a message box every time.
        std::ofstream(answers) << "OK\nOK\n";
        setenv("HOST_ANSWERS", answers.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("HOST_ANSWERS");
        unsetenv("HOST_MODULE_PATH");
        DeviceTest::TearDown();
    }

    std::string UiLog() const { return ReadFile(Device() / "run" / "ui.log"); }

    // A listener on 127.0.0.1, a client connected to it and the accepted end, all made and
    // connected through the transport.
    struct Connection {
        TransportHandle listener, client, server;
    };
    // Binds to port 0 so the system picks a free port, then reads it back with getsockname.
    // Address and port go to the transport in host order, hence the ntohs; CMySocket::Connect is
    // given a network order address instead. One thread is enough, because the listen backlog
    // completes the connection before Accept runs. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    static Connection Connect(CTransportDll& transport) {
        Connection n{transport.Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP),
                     transport.Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), TRANSPORT_INVALID_HANDLE};
        EXPECT_EQ(transport.Bind(n.listener, INADDR_LOOPBACK, 0), 0);
        EXPECT_EQ(transport.Listen(n.listener, 5), 0);
        ws::sockaddr_in a{};
        int length = sizeof a;
        ws::getsockname(n.listener, reinterpret_cast<ws::sockaddr*>(&a), &length);
        EXPECT_EQ(transport.Connect(n.client, INADDR_LOOPBACK, ws::ntohs(a.sin_port)), 0)
            << GetLastError();
        n.server = transport.Accept(n.listener, nullptr, nullptr);
        EXPECT_NE(n.server, TRANSPORT_INVALID_HANDLE);
        return n;
    }
    // The handles in `n` keep their old values afterwards, so call this once for each connection,
    // with the transport that made it.
    static void Close(CTransportDll& transport, const Connection& n) {
        EXPECT_EQ(transport.CloseConnection(n.server, 2, 0), 0);
        EXPECT_EQ(transport.CloseConnection(n.client, 0, 0), 0);
        EXPECT_EQ(transport.CloseConnection(n.listener, 0, 0), 0);
    }
    // Winsock works for the transport.
    static void ExpectWinsockConnects(CTransportDll& transport) {
        Close(transport, Connect(transport));
    }
};

TEST_F(TransportBindingTest, EmptyNameUsesWinsockSilently) {
    {
        // The inner block ends the transport's life before the WSANOTINITIALISED check below,
        // which would fail while the object still held Winsock open.
        CTransportDll transport;
        ASSERT_EQ(transport.Init(u""), 1);
        EXPECT_FALSE(transport.UsesLibrary());
        int family = -7, largest = -7;
        EXPECT_EQ(transport.Type(&family, &largest), TRANSPORT_KIND_TCP);
        EXPECT_EQ(family, -7);  // left untouched over Winsock
        EXPECT_EQ(largest, -7);
        EXPECT_EQ(transport.Initialization(2), 1);

        // Whatever kind is asked for, Winsock makes a TCP stream.
        TransportHandle s = transport.Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        ASSERT_NE(s, TRANSPORT_INVALID_HANDLE);
        int type = 0, length = sizeof type;
        ASSERT_EQ(ws::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length),
                  0);
        EXPECT_EQ(type, SOCK_STREAM);
        transport.CloseConnection(s, 0, 0);

        ExpectWinsockConnects(transport);
    }
    // The object started Winsock once and ended it with itself.
    EXPECT_EQ(ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(ws::WSAGetLastError(), WSANOTINITIALISED);
    EXPECT_EQ(UiLog(), "");
}

// Seeding the last error tells the two calls apart. Starting from 0, WSAENOTSOCK can only come
// from Readable; 4242 is neither 0 nor WSAENOTSOCK, so finding it again shows that Writeable set
// nothing.
TEST_F(TransportBindingTest, WinsockWaitsOnTheInvalidSocket) {
    CTransportDll transport;
    ASSERT_EQ(transport.Init(nullptr), 1);
    SetLastError(0);
    EXPECT_EQ(transport.Readable(TRANSPORT_INVALID_HANDLE, 0), -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAENOTSOCK));
    SetLastError(4242);
    EXPECT_EQ(transport.Writeable(TRANSPORT_INVALID_HANDLE, 0), -1);
    EXPECT_EQ(GetLastError(), 4242u);
}

TEST_F(TransportBindingTest, ReadableWithoutLimitWaitsForData) {
    CTransportDll transport;
    ASSERT_EQ(transport.Init(u""), 1);
    const Connection n = Connect(transport);
    const TransportHandle c = n.client, s = n.server;

    // Nothing has been sent yet, so a limit of 0 reports a time-out (0) rather than ready (1) or
    // failure (-1).
    EXPECT_EQ(transport.Readable(c, 0), 0);
    EXPECT_EQ(transport.Writeable(c, 0xFFFFFFFFu), 1);
    // The delay makes it likely that the wait below has begun before the byte arrives. The lambda
    // borrows `transport` and `s` by reference, so the thread must be joined before either goes
    // away.
    std::thread sender([&] {
        Sleep(100);
        transport.SendData(s, "q", 1, 0, 0);
    });
    EXPECT_EQ(transport.Readable(c, TRANSPORT_INFINITE), 1);
    sender.join();
    char byte = 0;
    EXPECT_EQ(transport.RecvData(c, &byte, 1, 0, 0), 1);
    EXPECT_EQ(byte, 'q');
    Close(transport, n);
}

TEST_F(TransportBindingTest, UnusableLibrariesAreReportedAndWinsockTakesOver) {
    struct Case {
        const char16_t* name;
        const char* caption;
        const char* text;
    } cases[] = {
        {u"NoSuchTransport.dll", "NoSuchTransport.dll", "Error: Cannot load transport DLL"},
        // Lacks only HVTransportSelect, which the client never calls.
        {u"TransportNoSelect.dll", "TransportNoSelect.dll", "Error: transport DLL not compatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each case must read only its own message box, so the log of the one before is removed.
        std::filesystem::remove(Device() / "run" / "ui.log");
        CTransportDll transport;
        // Falling back to Winsock counts as success: Init gives 1 although the library was
        // refused, and only UsesLibrary tells the difference.
        ASSERT_EQ(transport.Init(c.name), 1);
        EXPECT_FALSE(transport.UsesLibrary());
        const std::string log = UiLog();
        EXPECT_NE(log.find(std::string("caption=\"") + c.caption + "\" text=\"" + c.text + "\""),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find("style=0x00000000 "), std::string::npos) << log;  // OK only
        EXPECT_EQ(GetModuleHandleW(c.name), 0u);                             // not kept loaded
        ExpectWinsockConnects(transport);
    }
}

TEST_F(TransportBindingTest, BoundLibraryGetsEveryCall) {
    // The test holds the probe too, to read what it recorded after the binding lets it go.
    HMODULE probe = LoadLibraryW(u"TransportProbe.dll");
    ASSERT_NE(probe, 0u);
    auto getState = reinterpret_cast<PFN_TransportProbeGetState>(
        GetProcAddress(probe, "TransportProbeGetState"));
    ASSERT_NE(getState, nullptr);
    // The state is read through a pointer obtained from the probe, so it must not be used after
    // the FreeLibrary at the end.
    TransportProbeState* state = getState();
    {
        CTransportDll transport;
        ASSERT_EQ(transport.Init(u"TransportProbe.dll"), 1);
        EXPECT_TRUE(transport.UsesLibrary());
        // The test never calls Initialization itself; the 2 recorded here was passed during Init.
        EXPECT_EQ(state->initializationArgument, 2);
        int family = 0, largest = 0;
        EXPECT_EQ(transport.Type(&family, &largest), TRANSPORT_KIND_ATP);
        EXPECT_EQ(largest, 1472);

        // An ATP transport gets asked for a datagram socket.
        CMySocket socket(20);
        EXPECT_EQ(socket.Create(&transport), 0u);
        EXPECT_EQ(socket.GetSocket(), kProbeSocket);
        EXPECT_EQ(state->socketFamily, AF_INET);
        EXPECT_EQ(state->socketType, SOCK_DGRAM);
        EXPECT_EQ(state->socketProtocol, IPPROTO_UDP);

        // A kind the wrapper does not know makes no socket.
        state->kind = 5;
        // -1 is a marker: finding it unchanged after Create shows that the library was not asked
        // for a socket at all.
        state->socketType = -1;
        CMySocket unknown(20);
        SetLastError(0);
        EXPECT_EQ(unknown.Create(&transport), MYSOCKET_CREATE_FAILED);
        EXPECT_EQ(state->socketType, -1);
        EXPECT_EQ(unknown.GetSocket(), TRANSPORT_INVALID_HANDLE);
    }
    EXPECT_EQ(state->cleanups, 1);  // the binding's destructor

    // A library whose initialisation fails makes Init fail.
    state->initializationResult = 0;
    {
        CTransportDll transport;
        EXPECT_EQ(transport.Init(u"TransportProbe.dll"), 0);
    }
    EXPECT_EQ(UiLog(), "");
    FreeLibrary(probe);
}

// The whole name has to match exactly: a lower case first letter or a trailing space turns type 2
// into 0. A null or empty name gives 1, the same as QuarTCP.dll, and an unknown name gives 0.
TEST(TransportTypeFromName, NameChoosesTheType) {
    struct Case {
        const char16_t* name;
        DWORD type;
    } cases[] = {
        {nullptr, 1},         {u"", 1},
        {u"QuarTCP.dll", 1},  {u"QuarATP.dll", 2},
        {u"quarATP.dll", 0},  {u"HVTransportTCP.dll", 0},
        {u"QuarATP.dll ", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(TransportTypeFromName(c.name), c.type);
}

}  // namespace
