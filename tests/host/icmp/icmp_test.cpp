#include <cstring>
#include <string>
#include <vector>

#include "host/win32.h"
#include "support/device_fixture.h"
#include "support/process.h"

namespace {

using testing_support::BinDir;
using testing_support::DeviceTest;
using testing_support::RunProcess;

class IcmpTest : public DeviceTest {};

std::vector<char> Payload(size_t n) {
    std::vector<char> p(n + 1, 0);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>('a' + i % 26);
    return p;
}

TEST_F(IcmpTest, EchoToLoopbackFitsInPayloadPlus28) {
    HANDLE h = IcmpCreateFile();
    if (h == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no ICMP socket: needs net.ipv4.ping_group_range to hold the user's "
                        "group, or root; last error "
                     << GetLastError();
    const IPAddr loopback = ws::inet_addr("127.0.0.1");
    // Callers size the reply as payload + 28; the record is larger on a 64-bit build, so the
    // data then lands in the handle's own storage.
    for (size_t size : {size_t{32}, size_t{8}, size_t{200}}) {
        SCOPED_TRACE(size);
        auto request = Payload(size);
        std::vector<char> reply(size + 28 + (size == 200 ? sizeof(ICMP_ECHO_REPLY) : 0));
        IP_OPTION_INFORMATION options{1, 0, 0, 0, nullptr};
        ASSERT_EQ(IcmpSendEcho(h, loopback, request.data(), static_cast<WORD>(size), &options,
                               reply.data(), static_cast<DWORD>(reply.size()), 3000),
                  1u)
            << GetLastError();
        ICMP_ECHO_REPLY r;
        std::memcpy(&r, reply.data(), sizeof r);
        EXPECT_EQ(r.Status, static_cast<ULONG>(IP_SUCCESS));
        EXPECT_EQ(r.Address, loopback);
        EXPECT_LT(r.RoundTripTime, 3000u);
        ASSERT_EQ(r.DataSize, size);
        EXPECT_EQ(std::memcmp(r.Data, request.data(), size), 0);
        if (size == 200) {
            EXPECT_EQ(r.Data, reply.data() + sizeof(ICMP_ECHO_REPLY));
        }
    }
    char tiny[16];
    EXPECT_EQ(IcmpSendEcho(h, loopback, nullptr, 0, nullptr, tiny, sizeof tiny, 100), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(IP_BUF_TOO_SMALL));
    EXPECT_TRUE(IcmpCloseHandle(h));
    EXPECT_FALSE(IcmpCloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Time-outs and unreachable destinations need a network of the test's own: a namespace
// where echo replies can be switched off and nothing is routed.
TEST_F(IcmpTest, StatusesInANetworkNamespace) {
    for (const char* mode : {"datagram", "raw"}) {
        SCOPED_TRACE(mode);
        auto r = RunProcess({(BinDir() / "ws_icmp_netns").string(), mode}, 20000);
        if (r.exitCode == 77) GTEST_SKIP() << "cannot make a network namespace here";
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out,
                  "echo 1 0 0 1\n"
                  "silent 0 11010\n"
                  "unreachable 0 11002\n");
    }
}

// A router one hop away reports a request whose time-to-live runs out there; one more hop
// reaches the far host. The program builds that network from namespaces of its own.
TEST_F(IcmpTest, TimeToLiveExpiresAtTheRouter) {
    for (const char* mode : {"datagram", "raw"}) {
        SCOPED_TRACE(mode);
        auto r = RunProcess({(BinDir() / "ws_icmp_router").string(), mode}, 30000);
        if (r.exitCode == 77)
            GTEST_SKIP() << "cannot make network namespaces and veth links here: " << r.err;
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        EXPECT_EQ(r.out,
                  "ttl1 1 11013 10.200.1.2 0 0\n"
                  "ttl2 1 0 10.200.2.2 0 1\n");
    }
}

}  // namespace
