// Runs ICMP echoes across a router, in a network of namespaces it makes for itself:
//
//   this process's namespace   router (forwarding)          far host
//   c0 10.200.1.1/24 ---- r0 10.200.1.2/24  r1 10.200.2.1/24 ---- f0 10.200.2.2/24
//
// with default routes through the router both ways. The process first moves into a new network
// namespace, so the namespace it started in is never given a link, address or route. The router
// and far-host namespaces have no names: only this process holds them, by descriptor, so they
// and their links go away with it however it ends.
//
// Argument "datagram" lets the process's group open ICMP datagram sockets; "raw" forbids them,
// so that a raw socket is used. Prints one line per echo to the far host:
//   ttl<n> <replies> <status> <address> <last error> <data matches>
// Exits 77, with the reason on standard error, when the namespaces cannot be made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "icmp_echo.h"

namespace {

using icmp_echo::Write;

// Runs iproute2's ip with these arguments, in the calling thread's network namespace.
bool Ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        execv("/usr/sbin/ip", argv.data());
        execv("/sbin/ip", argv.data());
        execvp("ip", argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string line;
    for (auto& a : args) line += a + " ";
    std::fprintf(stderr, "failed: %s\n", line.c_str());
    return false;
}

// A new network namespace held by a descriptor; the calling thread stays where it was.
int NewNamespace(int back) {
    if (unshare(CLONE_NEWNET) != 0) return -1;
    int fd = open("/proc/thread-self/ns/net", O_RDONLY);
    if (setns(back, CLONE_NEWNET) != 0) {
        // Nothing may run in a namespace we did not mean to be in.
        std::perror("setns");
        std::_Exit(1);
    }
    return fd;
}

// Where ip finds a namespace held by one of our descriptors.
std::string Path(int fd) {
    return "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
}

void Enter(int fd) {
    if (setns(fd, CLONE_NEWNET) != 0) {
        std::perror("setns");
        std::_Exit(1);
    }
}

bool MakeNetwork(int client, int router, int far) {
    bool ok =
        Ip({"link", "set", "lo", "up"}) &&
        Ip({"link", "add", "c0", "type", "veth", "peer", "name", "r0", "netns", Path(router)}) &&
        Ip({"addr", "add", "10.200.1.1/24", "dev", "c0"}) && Ip({"link", "set", "c0", "up"}) &&
        Ip({"route", "add", "default", "via", "10.200.1.2"});
    Enter(router);
    ok = ok && Ip({"link", "set", "lo", "up"}) &&
         Ip({"link", "add", "r1", "type", "veth", "peer", "name", "f0", "netns", Path(far)}) &&
         Ip({"addr", "add", "10.200.1.2/24", "dev", "r0"}) &&
         Ip({"addr", "add", "10.200.2.1/24", "dev", "r1"}) && Ip({"link", "set", "r0", "up"}) &&
         Ip({"link", "set", "r1", "up"}) && Write("/proc/sys/net/ipv4/ip_forward", "1");
    Enter(far);
    ok = ok && Ip({"link", "set", "lo", "up"}) &&
         Ip({"addr", "add", "10.200.2.2/24", "dev", "f0"}) && Ip({"link", "set", "f0", "up"}) &&
         Ip({"route", "add", "default", "via", "10.200.2.1"});
    Enter(client);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "datagram";
    if (unshare(CLONE_NEWNET) != 0) {
        std::perror("unshare");
        return 77;
    }
    const int client = open("/proc/thread-self/ns/net", O_RDONLY);
    const int router = NewNamespace(client);
    const int far = NewNamespace(client);
    if (client < 0 || router < 0 || far < 0) {
        std::perror("network namespace");
        return 77;
    }
    if (!MakeNetwork(client, router, far)) return 77;
    if (!icmp_echo::SetSocketMode(mode)) return 77;

    HANDLE h = icmp_echo::Open();
    if (h == INVALID_HANDLE_VALUE) return 1;
    icmp_echo::Echo e;
    const ICMP_ECHO_REPLY* r = e.Reply();
    const IPAddr farHost = inet_addr("10.200.2.2");
    for (UCHAR ttl : {1, 2}) {
        IP_OPTION_INFORMATION options{ttl, 0, 0, 0, nullptr};
        std::memset(e.reply, 0x5a, sizeof e.reply);
        DWORD n = IcmpSendEcho(h, farHost, e.request, 32, &options, e.reply, sizeof e.reply, 5000);
        DWORD error = n ? 0u : GetLastError();
        in_addr from{};
        from.s_addr = n ? r->Address : 0;
        std::printf("ttl%u %u %u %s %u %d\n", ttl, n, n ? r->Status : 0u, inet_ntoa(from), error,
                    e.Same(n));
    }
    IcmpCloseHandle(h);
    close(far);
    close(router);
    close(client);
    return 0;
}
