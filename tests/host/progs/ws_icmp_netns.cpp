// Runs ICMP echoes inside a network namespace of its own, where it may set what the echo
// depends on. Argument "datagram" lets the process's group open ICMP datagram sockets;
// "raw" forbids them, so that a raw socket is used. Prints one line per case:
//   echo <replies> <status> <last error> <data matches>   to 127.0.0.1 with TTL 1
//   silent <replies> <last error>                          with echo replies turned off
//   unreachable <replies> <last error>                     to an address with no route
// Exits 77 when no namespace can be made.
#include <arpa/inet.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "icmp_echo.h"

namespace {

using icmp_echo::Write;

bool LoopbackUp() {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req{};
    std::strcpy(req.ifr_name, "lo");
    bool ok = ioctl(fd, SIOCGIFFLAGS, &req) == 0;
    req.ifr_flags |= IFF_UP;
    ok = ok && ioctl(fd, SIOCSIFFLAGS, &req) == 0;
    close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "datagram";
    if (unshare(CLONE_NEWNET) != 0 || !LoopbackUp()) return 77;
    if (!icmp_echo::SetSocketMode(mode)) return 77;

    HANDLE h = icmp_echo::Open();
    if (h == INVALID_HANDLE_VALUE) return 1;
    icmp_echo::Echo e;
    IP_OPTION_INFORMATION options{1, 0, 0, 0, nullptr};

    DWORD n = IcmpSendEcho(h, htonl(INADDR_LOOPBACK), e.request, 32, &options, e.reply,
                           sizeof e.reply, 5000);
    std::printf("echo %u %u %u %d\n", n, n ? e.Reply()->Status : 0u, n ? 0u : GetLastError(),
                e.Same(n));

    Write("/proc/sys/net/ipv4/icmp_echo_ignore_all", "1");
    n = IcmpSendEcho(h, htonl(INADDR_LOOPBACK), e.request, 32, &options, e.reply, sizeof e.reply,
                     200);
    std::printf("silent %u %u\n", n, GetLastError());

    n = IcmpSendEcho(h, inet_addr("10.1.2.3"), e.request, 32, &options, e.reply, sizeof e.reply,
                     200);
    std::printf("unreachable %u %u\n", n, GetLastError());
    IcmpCloseHandle(h);
    return 0;
}
