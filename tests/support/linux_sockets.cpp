// The kernel's view of the process's own descriptors, read with Linux's own calls.
#include "support/linux_sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace testing_support {
namespace {

// Reads the numbers listed in /proc/self/fd. When the directory cannot be opened the list is
// empty, so callers then find nothing rather than fail.
std::vector<int> OwnDescriptors() {
    std::vector<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    // The listing holds a descriptor itself, which appears among the entries and is closed before
    // the caller looks at the result.
    const int own = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const int fd = std::atoi(entry->d_name);
        if (fd != own) fds.push_back(fd);
    }
    closedir(dir);
    return fds;
}

}  // namespace

// Listening and unconnected sockets are reported too, with peerPort left at 0.
std::vector<TcpSocketInfo> OwnTcpSockets() {
    std::vector<TcpSocketInfo> sockets;
    for (const int fd : OwnDescriptors()) {
        int type = 0;
        socklen_t length = sizeof type;
        // On a file or a pipe getsockopt fails, so this test drops what is not a socket as well as
        // datagram sockets.
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
            continue;
        sockaddr_in local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        // Unix and IPv6 stream sockets pass the type test above; the address family sorts them out
        // here.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0 ||
            local.sin_family != AF_INET)
            continue;
        TcpSocketInfo info;
        info.localPort = ntohs(local.sin_port);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0)
            info.peerPort = ntohs(peer.sin_port);
        int noDelay = 0;
        length = sizeof noDelay;
        info.noDelay =
            getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0 && noDelay != 0;
        sockets.push_back(info);
    }
    return sockets;
}

// Counts descriptors, not files: a file opened twice counts twice, while a path that matches two
// suffixes counts once, because of the break.
int OwnDescriptorsEndingIn(const std::vector<std::string>& suffixes) {
    int count = 0;
    for (const int fd : OwnDescriptors()) {
        char target[PATH_MAX];
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        // readlink writes no terminating null, so the string below is built from the returned
        // length.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<size_t>(n));
        for (const std::string& suffix : suffixes) {
            // The size test keeps the subtraction from wrapping. For "/tmp/a.log" and ".log" the
            // comparison starts at 10 - 4 = 6.
            if (path.size() >= suffix.size() &&
                path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
                ++count;
                break;
            }
        }
    }
    return count;
}

int UnixConnect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for its terminating null, which the copy below includes.
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

std::string UnixExchange(const std::string& path, const std::string& bytes) {
    int fd = UnixConnect(path);
    if (fd < 0) return "connect failed";
    size_t sent = 0;
    while (sent < bytes.size()) {
        // Without MSG_NOSIGNAL a peer that has closed would end the test process with SIGPIPE.
        // Here the loop stops and what was answered is still read.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // A peer that reads until the end of its input answers only after this, so it comes before the
    // reading.
    shutdown(fd, SHUT_WR);
    std::string answer;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) answer.append(chunk, size_t(n));
    close(fd);
    return answer;
}

}  // namespace testing_support
