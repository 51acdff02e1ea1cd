// What the kernel says of the test process's own descriptors, for tests that check what the
// code under test asked of it. Kept apart from the host's Winsock header, whose socket
// constants have other values than Linux's.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct TcpSocketInfo {
    int localPort = 0;
    int peerPort = 0;  // 0 when not connected
    bool noDelay = false;
};

// The process's IPv4 TCP sockets.
std::vector<TcpSocketInfo> OwnTcpSockets();

// A stream socket connected to the Unix socket at `path`; -1 when nobody listens there.
int UnixConnect(const std::string& path);

// Connects to the Unix socket at `path`, sends `bytes`, closes the sending side and returns all
// that comes back until the peer closes; "connect failed" when nobody listens.
std::string UnixExchange(const std::string& path, const std::string& bytes);

// The process's descriptors whose target's path ends in one of `suffixes`.
int OwnDescriptorsEndingIn(const std::vector<std::string>& suffixes);

}  // namespace testing_support
