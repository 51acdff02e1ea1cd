// The test device's line to the modem's control socket, apart from the host's headers, whose
// socket names are Winsock's.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "TestDeviceLink.h"

namespace {

// Connects to the socket at path; a path too long for an address is reached through its
// folder, opened first. -1 on failure.
int Connect(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    int folder = -1;
    std::string target = path;
    if (target.size() >= sizeof address.sun_path) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return -1;
        folder = open(path.substr(0, slash + 1).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return -1;
        target = "/proc/self/fd/" + std::to_string(folder) + path.substr(slash);
        if (target.size() >= sizeof address.sun_path) {
            close(folder);
            return -1;
        }
    }
    std::memcpy(address.sun_path, target.c_str(), target.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        fd = -1;
    }
    if (folder >= 0) close(folder);
    return fd;
}

}  // namespace

std::string AskControl(const std::string& path, const std::string& request) {
    if (path.empty()) return {};
    const int fd = Connect(path);
    if (fd < 0) return {};
    const std::string line = request + "\n";
    std::string answer;
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char c = 0;
        while (recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
    }
    close(fd);
    return answer;
}
