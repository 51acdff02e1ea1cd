// A network namespace of the test's own, with its loopback device brought up directly (no `ip`
// process to start).
#include "support/own_network.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

// Sockets opened before the call stay in the old namespace, so this comes before a test opens its
// own.
std::string EnterOwnNetwork() {
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("cannot make a network namespace here (unshare: ") +
               std::strerror(errno) + "); run the suite as root";
    // The socket only serves to address the ioctl calls. It is made after unshare because a socket
    // belongs to the namespace in which it was created.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("no socket in the new namespace: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string failure;
    // The flags are read first so that setting them again keeps those already there.
    if (ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        failure = std::string("cannot read the loopback device's flags: ") + std::strerror(errno);
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            failure = std::string("cannot bring the loopback device up: ") + std::strerror(errno);
    }
    close(fd);
    return failure;
}

}  // namespace testing_support
