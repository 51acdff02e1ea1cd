// linkemu: a slow, lossy link between two network namespaces, for measuring transports on it.
// It makes one TUN device in each namespace and carries every IP packet that one side's kernel
// sends through a LinkDirection model to the other side, at the time the model gives. The caller
// (linkemu.sh) addresses and raises the devices.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <queue>
#include <string>
#include <vector>

#include "LinkModel.h"

namespace {

using linkemu::LinkConfig;
using linkemu::LinkCounters;
using linkemu::LinkDirection;

// The one thing the signal handler touches; the main loop tests it at the start of each round.
volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

// The monotonic clock is not moved by changes of the wall clock, which would otherwise shift every
// due time in the queue.
int64_t Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Prints the text of errno, so it has to be called straight after the call that failed, before
// another one can change it.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "linkemu: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr,
                 "linkemu: %s\n"
                 "usage: linkemu --netns-a PATH --netns-b PATH [--dev-a NAME] [--dev-b NAME]\n"
                 "               [--both SPEC] [--ab SPEC] [--ba SPEC] [--seed N]\n"
                 "               [--counters FILE] [--ready FILE] [--trace FILE]\n"
                 "SPEC: rate=BIT/S,delay=MS,loss=P,ge_p=P,ge_r=P,ge_k=P,ge_h=P,reorder=P,\n"
                 "      reorder_delay=MS,dup=P,limit=PACKETS (a to b is ab, b to a is ba)\n",
                 why.c_str());
    std::exit(2);
}

// Makes a TUN device (IP packets, no packet information) in the network namespace at nsPath;
// the process comes back to its own namespace afterwards.
int OpenTun(const std::string& nsPath, const std::string& name) {
    // Taken before the switch: once the process is in the other namespace, this path names that
    // one and there would be no way back.
    const int own = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target = open(nsPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (own < 0 || target < 0) Die("open " + nsPath);
    if (setns(target, CLONE_NEWNET) != 0) Die("setns " + nsPath);
    // Opened while inside the target namespace, because the device is made in the namespace the
    // descriptor was opened in. Non-blocking mode lets the main loop read until nothing is left
    // without hanging on the last read.
    const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Die("open /dev/net/tun");
    ifreq request{};
    // Without IFF_NO_PI each read would carry a header before the IP packet, and the byte counts
    // given to the model would include it.
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    // A name longer than 15 characters is cut to fit, terminator included.
    std::snprintf(request.ifr_name, IFNAMSIZ, "%s", name.c_str());
    if (ioctl(fd, TUNSETIFF, &request) != 0) Die("TUNSETIFF " + name);
    if (setns(own, CLONE_NEWNET) != 0) Die("setns back");
    close(own);
    close(target);
    // The device is not made persistent, so it exists as long as this descriptor stays open.
    return fd;
}

// One delivery waiting for its time. It owns its bytes, since the read buffer is reused for the
// next packet and a duplicated packet is queued twice.
struct Pending {
    int64_t due;
    uint64_t order;  // keeps packets due at the same time in arrival order
    int to;          // index of the side it is written to
    std::vector<unsigned char> packet;
};

// priority_queue keeps its greatest element on top, so the comparison is turned round: of packets
// due at 5 and 9 the one due at 5 is on top, and at equal times the lower order number.
struct Later {
    bool operator()(const Pending& x, const Pending& y) const {
        return x.due != y.due ? x.due > y.due : x.order > y.order;
    }
};

// The counters file: both directions' counters, a to b first, updated as packets pass.
class CounterFile {
public:
    // Truncating and then extending the file makes all its counters start at zero, so a reader
    // finds valid numbers before the first packet.
    void Open(const std::string& path) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) Die("open " + path);
        if (ftruncate(fd, sizeof(LinkCounters) * 2) != 0) Die("ftruncate " + path);
        void* map =
            mmap(nullptr, sizeof(LinkCounters) * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) Die("mmap " + path);
        // The mapping stays valid after its descriptor is closed.
        close(fd);
        fields_ = static_cast<uint64_t*>(map);
    }

    // Copies the counters as an array of 64-bit fields, so LinkCounters may hold nothing else:
    // direction 0 fills fields 0 to 7 and direction 1 fields 8 to 15. Each field is stored whole,
    // but the set is no snapshot: a reader can see a new packet count beside an old byte count.
    void Publish(int direction, const LinkCounters& counters) {
        if (fields_ == nullptr) return;
        const auto* from = reinterpret_cast<const uint64_t*>(&counters);
        for (size_t i = 0; i < linkemu::kCounterFields; ++i)
            __atomic_store_n(&fields_[direction * linkemu::kCounterFields + i], from[i],
                             __ATOMIC_RELAXED);
    }

private:
    // Null until Open succeeds, which makes Publish do nothing when no counters file was asked
    // for.
    uint64_t* fields_ = nullptr;
};

void Report(const char* name, const LinkDirection& link) {
    const LinkCounters& c = link.Counters();
    std::fprintf(stderr,
                 "linkemu: %s offered %llu packets %llu bytes, queue drops %llu, lost %llu, "
                 "duplicated %llu, reordered %llu, delivered %llu packets %llu bytes\n",
                 name, (unsigned long long)c.offeredPackets, (unsigned long long)c.offeredBytes,
                 (unsigned long long)c.queueDrops, (unsigned long long)c.lost,
                 (unsigned long long)c.duplicated, (unsigned long long)c.reordered,
                 (unsigned long long)c.deliveredPackets, (unsigned long long)c.deliveredBytes);
}

}  // namespace

// Set-up runs in a fixed order: options and models first, so a bad SPEC ends the program before a
// device is made, then the devices, the signal handlers and the ready file, then the forwarding
// loop until a signal stops it.
int main(int argc, char** argv) {
    std::string nsPath[2], device[2] = {"linkemu0", "linkemu0"};
    std::string both, spec[2], countersPath, readyPath, tracePath;
    uint64_t seed = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Every option takes a value, so arguments are consumed in pairs and an option at the end
        // is an error.
        if (i + 1 >= argc) Usage("missing value of " + option);
        const std::string value = argv[++i];
        if (option == "--netns-a")
            nsPath[0] = value;
        else if (option == "--netns-b")
            nsPath[1] = value;
        else if (option == "--dev-a")
            device[0] = value;
        else if (option == "--dev-b")
            device[1] = value;
        else if (option == "--both")
            both = value;
        else if (option == "--ab")
            spec[0] = value;
        else if (option == "--ba")
            spec[1] = value;
        else if (option == "--seed")
            seed = std::strtoull(value.c_str(), nullptr, 10);
        else if (option == "--counters")
            countersPath = value;
        else if (option == "--ready")
            readyPath = value;
        else if (option == "--trace")
            tracePath = value;
        else
            Usage("unknown option " + option);
    }
    if (nsPath[0].empty() || nsPath[1].empty()) Usage("both namespaces are needed");

    std::vector<LinkDirection> links;
    for (int d = 0; d < 2; ++d) {
        LinkConfig config;
        // Seed 1 gives 2 for a to b and 3 for b to a. A seed key in a SPEC is parsed afterwards
        // and replaces this value.
        config.seed = seed * 2 + d;  // the directions draw independently
        // The common SPEC goes in first and the direction's own is laid over it, so --ab or --ba
        // overrides only the keys it names.
        std::string error = linkemu::ParseLinkConfig(both, config);
        if (error.empty()) error = linkemu::ParseLinkConfig(spec[d], config);
        if (!error.empty()) Usage(error);
        links.emplace_back(config);
    }

    CounterFile counters;
    if (!countersPath.empty()) counters.Open(countersPath);
    const int fd[2] = {OpenTun(nsPath[0], device[0]), OpenTun(nsPath[1], device[1])};
    // One line per packet offered: milliseconds since the start, direction, IP bytes, and how
    // many copies were delivered (0 lost or dropped, 2 duplicated).
    FILE* trace = nullptr;
    if (!tracePath.empty()) {
        trace = std::fopen(tracePath.c_str(), "w");
        if (trace == nullptr) Die("open " + tracePath);
    }
    const int64_t started = Now();

    // Deliveries are due to the microsecond; the default 50 us of timer slack would add jitter.
    prctl(PR_SET_TIMERSLACK, 1000UL);
    // A signal during the wait makes ppoll fail with EINTR, which leads back to the test of g_stop
    // and so to the reports at the end.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    // Written only after both devices exist and the handlers are in place, so whoever waits for
    // the file can set the devices up and stop the process by the number in it.
    if (!readyPath.empty()) {
        FILE* ready = std::fopen(readyPath.c_str(), "w");
        if (ready == nullptr) Die("open " + readyPath);
        std::fprintf(ready, "%d\n", getpid());
        std::fclose(ready);
    }

    std::priority_queue<Pending, std::vector<Pending>, Later> pending;
    uint64_t order = 0;
    // Large enough for the longest IP packet, 65535 bytes, so no read cuts one short.
    std::vector<unsigned char> buffer(65536);
    std::vector<int64_t> deliveries;
    uint64_t writeFailures = 0;
    while (!g_stop) {
        int64_t now = Now();
        while (!pending.empty() && pending.top().due <= now) {
            // The reference points into the queue and is valid only until pop, so the write comes
            // first. A packet that cannot be written is counted and dropped, not tried again.
            const Pending& next = pending.top();
            if (write(fd[next.to], next.packet.data(), next.packet.size()) < 0) ++writeFailures;
            pending.pop();
        }
        pollfd polls[2] = {{fd[0], POLLIN, 0}, {fd[1], POLLIN, 0}};
        timespec wait{};
        // A null timeout makes ppoll wait until a packet or a signal comes, which is right when
        // nothing is due.
        timespec* timeout = nullptr;
        if (!pending.empty()) {
            const int64_t left = std::max<int64_t>(0, pending.top().due - now);
            // 1,500,000,000 ns left become 1 s and 500,000,000 ns; tv_nsec must stay below one
            // second.
            wait.tv_sec = left / 1000000000;
            wait.tv_nsec = left % 1000000000;
            timeout = &wait;
        }
        const int ready = ppoll(polls, 2, timeout, nullptr);
        if (ready < 0) {
            if (errno == EINTR) continue;
            Die("ppoll");
        }
        for (int d = 0; d < 2; ++d) {
            if ((polls[d].revents & POLLIN) == 0) continue;
            // Reads until the descriptor has nothing more to give, so a burst is taken in one
            // round.
            for (;;) {
                const ssize_t n = read(fd[d], buffer.data(), buffer.size());
                if (n <= 0) break;
                deliveries.clear();
                // The clock is read for each packet, not once per round, so packets read in one
                // burst keep their own arrival times in the model.
                const int64_t arrival = Now();
                links[d].Offer(arrival, static_cast<size_t>(n), deliveries);
                if (trace != nullptr)
                    std::fprintf(trace, "%.3f %s %zd %zu\n", (arrival - started) / 1e6,
                                 d == 0 ? "ab" : "ba", n, deliveries.size());
                counters.Publish(d, links[d].Counters());
                for (int64_t due : deliveries)
                    pending.push(
                        Pending{due, order++, 1 - d,
                                std::vector<unsigned char>(buffer.begin(), buffer.begin() + n)});
            }
        }
    }
    // Packets still waiting in the queue are not written any more, though the model counted them
    // as delivered when it scheduled them.
    if (trace != nullptr) std::fclose(trace);
    Report("a to b:", links[0]);
    Report("b to a:", links[1]);
    if (writeFailures != 0)
        std::fprintf(stderr, "linkemu: %llu packets could not be written\n",
                     (unsigned long long)writeFailures);
    return 0;
}
