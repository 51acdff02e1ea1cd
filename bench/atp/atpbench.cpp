// atpbench: fetches HTTP objects through a transport library loaded by name, each on a new
// connection, the way the handheld client drives a transport (socket, non-blocking connect,
// writeable wait, send, readable waits and receives, shutdown, background close), and prints
// one line per fetch: the completion time, the body checked byte for byte against the origin's
// file, and the bytes the link carried each way, read from linkemu's counters file. After the
// body it reads on to the origin's end of stream (not timed), as a client relaying the answer
// does.
//
//   atpbench --transport NAME --server A.B.C.D --port N [--counters FILE] [--settle MS]
//            [--timeout S] --label TEXT OBJECT...
// OBJECT is PATH=FILE=REPETITIONS: the request path, the origin's file, how many fetches.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/base.h"
#include "host/modules.h"
#include "transport/HVTransport.h"

#include "LinkModel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The function list macro is expanded once here to declare a pointer per export and again in main
// to bind them, so a function added to HVTRANSPORT_FUNCTIONS gets its member and its lookup
// together. The pointers start null, and main leaves before the first call if one stays null.
struct Exports {
#define ATPBENCH_EXPORT_MEMBER(ret, name, args) PFN_##name name = nullptr;
    HVTRANSPORT_FUNCTIONS(ATPBENCH_EXPORT_MEMBER)
#undef ATPBENCH_EXPORT_MEMBER
};

struct Object {
    std::string path;
    std::string body;  // the origin's file
    // Taken from the text after the last '=' by atoi, so zero or a word that is no number means
    // main's loop runs no fetch for this object.
    int repetitions = 0;
};

struct Options {
    std::string transport, server, counters, label;
    WORD port = 0;
    // Milliseconds main waits after a fetch before it reads the counters a second time.
    int settleMs = 1000;
    // Counted from the start of a fetch and tested in the send and receive loops. The wait for the
    // connection has a limit of its own.
    int timeoutSeconds = 1800;
    std::vector<Object> objects;
};

// Both directions' counters as the emulator last published them; zeros without a file.
struct LinkTotals {
    linkemu::LinkCounters up, down;
};

// The file is read as two raw LinkCounters one after the other, up first, so this program and the
// writer of the file must agree on the layout of that struct.
LinkTotals ReadCounters(const std::string& path) {
    LinkTotals totals;
    if (path.empty()) return totals;
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(&totals.up), sizeof totals.up);
    in.read(reinterpret_cast<char*>(&totals.down), sizeof totals.down);
    return totals;
}

// Leaves the process with status 2. Being noreturn, it lets callers such as ReadFile go on as if
// the input were good, without a return after the call.
[[noreturn]] void Usage(const std::string& why) {
    std::fprintf(stderr,
                 "atpbench: %s\nusage: atpbench --transport NAME --server A.B.C.D --port N "
                 "[--counters FILE] [--settle MS] [--timeout S] --label TEXT "
                 "PATH=FILE=REPETITIONS...\n",
                 why.c_str());
    std::exit(2);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Usage("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each argument that begins with "--" takes the next argument as its value; every other argument
// is an object, whose file is read at once, so an unreadable one ends the run before the transport
// is loaded.
Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            if (i + 1 >= argc) Usage("missing value of " + arg);
            const std::string value = argv[++i];
            if (arg == "--transport")
                options.transport = value;
            else if (arg == "--server")
                options.server = value;
            else if (arg == "--port")
                options.port = static_cast<WORD>(std::atoi(value.c_str()));
            else if (arg == "--counters")
                options.counters = value;
            else if (arg == "--settle")
                options.settleMs = std::atoi(value.c_str());
            else if (arg == "--timeout")
                options.timeoutSeconds = std::atoi(value.c_str());
            else if (arg == "--label")
                options.label = value;
            else
                Usage("unknown option " + arg);
            continue;
        }
        // The cut is at the first and the last '=', so the file name may contain '=' but the
        // request path may not: "/p=a=b.bin=3" gives path "/p", file "a=b.bin" and 3 repetitions.
        const size_t first = arg.find('='), second = arg.rfind('=');
        // Equal positions mean there is only one '=', so a part is missing.
        if (first == std::string::npos || second == first) Usage("bad object " + arg);
        Object object;
        object.path = arg.substr(0, first);
        object.body = ReadFile(arg.substr(first + 1, second - first - 1));
        object.repetitions = std::atoi(arg.c_str() + second + 1);
        options.objects.push_back(std::move(object));
    }
    // Port 0 stands for "not given", as the field's default is 0.
    if (options.transport.empty() || options.server.empty() || options.port == 0 ||
        options.objects.empty())
        Usage("transport, server, port and at least one object are needed");
    return options;
}

// A fetch counts as failed until its last check sets ok. The note starts as "-" so that the last
// column of a good row is not empty.
struct Fetch {
    bool ok = false;
    double seconds = 0;
    std::string note = "-";
};

// One fetch on a new connection; the time runs from the socket's creation to the body's last
// byte.
Fetch FetchOnce(const Exports& t, DWORD server, WORD port, const Object& object,
                int timeoutSeconds) {
    Fetch fetch;
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + std::chrono::seconds(timeoutSeconds);
    // Adds the thread's last error to the note, so it has to run straight after the failing call.
    // After a timeout the number is just whatever an earlier call left there. The caller gets a
    // copy with ok still false and seconds still 0.
    auto fail = [&fetch](const std::string& what) {
        fetch.note = what + "(" + std::to_string(GetLastError()) + ")";
        return fetch;
    };
    int family = 0, largestDatagram = 0;
    // The transport itself says which kind it is, and that decides between a datagram socket and a
    // stream socket. The rest of the fetch is the same for both.
    const bool atp = t.HVTransportType(&family, &largestDatagram) == TRANSPORT_KIND_ATP;
    const TransportHandle h = atp ? t.HVTransportSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)
                                  : t.HVTransportSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (h == TRANSPORT_INVALID_HANDLE) return fail("socket");
    // Closed in the background on every path, as the client closes its server connections.
    struct Closer {
        // Built only once the handle is valid, so a failed socket call closes nothing. The
        // destructor runs after the return value is made, so an error code in the note is read
        // before the shutdown and close can change it.
        const Exports& t;
        TransportHandle h;
        ~Closer() {
            t.HVTransportShutdown(h, SD_SEND);
            t.HVTransportCloseConnection(h, 0, 0);
        }
    } closer{t, h};

    // Non-blocking mode is on only while connecting; it is switched off again before the request
    // is sent.
    DWORD on = 1, off = 0;
    if (t.HVTransportIoctl(h, FIONBIO, &on) == SOCKET_ERROR) return fail("ioctl");
    // Would-block is the normal answer of a non-blocking connect still in progress; the writeable
    // wait below then tells when it is done.
    if (t.HVTransportConnect(h, server, port) == SOCKET_ERROR && GetLastError() != WSAEWOULDBLOCK)
        return fail("connect");
    // Anything but 1 fails the fetch, so a wait that runs out is treated like an error.
    if (t.HVTransportWriteable(h, 75000) != 1) return fail("connect-wait");
    if (t.HVTransportIoctl(h, FIONBIO, &off) == SOCKET_ERROR) return fail("ioctl");

    // HTTP/1.0 has no chunked coding, so the bytes after the head can be compared with the file as
    // they are.
    const std::string request = "GET " + object.path + " HTTP/1.0\r\nHost: bench\r\n\r\n";
    size_t sent = 0;
    // A send may take only part of the request; the loop goes on from the first byte not yet
    // accepted.
    while (sent < request.size()) {
        const int n = t.HVTransportSendData(h, request.data() + sent,
                                            static_cast<int>(request.size() - sent), 0, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n == SOCKET_ERROR && GetLastError() != WSAEWOULDBLOCK) return fail("send");
        if (Clock::now() > deadline) return fail("send-timeout");
        // The result is not needed: the loop tries the send again either way, and the deadline
        // above ends the attempts.
        t.HVTransportWriteable(h, 1000);
    }

    // Holds head and body together. The value of expected means something only once headEnd is no
    // longer npos.
    std::string answer;
    size_t headEnd = std::string::npos, expected = 0;
    std::vector<char> buffer(65536);
    for (;;) {
        // Tested once a pass, so a fetch can overrun the limit by the length of one wait and one
        // receive.
        if (Clock::now() > deadline) return fail("timeout");
        const int readable = t.HVTransportReadable(h, 1000);
        if (readable == 0) continue;
        if (readable < 0) return fail("readable");
        const int n =
            t.HVTransportRecvData(h, buffer.data(), static_cast<int>(buffer.size()), 1000, 0);
        if (n == SOCKET_ERROR) {
            if (GetLastError() == WSAEWOULDBLOCK) continue;
            return fail("recv");
        }
        // End of stream before the declared length also leaves the loop; the comparison with the
        // file then reports the short body.
        if (n == 0) break;
        answer.append(buffer.data(), static_cast<size_t>(n));
        if (headEnd == std::string::npos) {
            // The whole answer is searched each time because the blank line can be split between
            // two receives.
            headEnd = answer.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            // Moves from the blank line to the first body byte: found at 96, the body starts at
            // 100.
            headEnd += 4;
            // The version is part of the test, so an "HTTP/1.1 200" answer is reported as a status
            // failure too.
            if (answer.compare(0, 12, "HTTP/1.0 200") != 0) {
                fetch.note = "status:" + answer.substr(0, answer.find('\r'));
                return fetch;
            }
            // The match is exact in case and spacing, and a hit past headEnd is body text, not a
            // header. The 16 added below is the length of "Content-Length: ".
            const size_t field = answer.find("Content-Length: ");
            if (field == std::string::npos || field > headEnd) {
                fetch.note = "no-length";
                return fetch;
            }
            expected = std::strtoul(answer.c_str() + field + 16, nullptr, 10);
        }
        // With headEnd 100 and expected 5000 the loop ends at 5100 bytes. A body of length 0 ends
        // it as soon as the head is complete.
        if (answer.size() - headEnd >= expected) break;
    }
    // Taken before the drain, so waiting for the origin's close does not count as transfer time.
    fetch.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The origin closes after the body; reading its end of stream lets the close that follows
    // finish both ways instead of lingering until its deadline.
    if (answer.size() - headEnd >= expected) {
        // A limit of its own, apart from the fetch's deadline, so a body that arrived just in time
        // can still be drained.
        const Clock::time_point drainEnd = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < drainEnd && t.HVTransportReadable(h, 1000) >= 0) {
            const int n =
                t.HVTransportRecvData(h, buffer.data(), static_cast<int>(buffer.size()), 1000, 0);
            if (n == 0 || (n == SOCKET_ERROR && GetLastError() != WSAEWOULDBLOCK)) break;
            // Bytes beyond the declared length are kept, so the size check below catches an origin
            // that sends too much.
            if (n > 0) answer.append(buffer.data(), static_cast<size_t>(n));
        }
    }
    // The size compared is that of the local file, not the declared length. The npos test must
    // come first, as compare throws when its start lies past the end of the string.
    if (headEnd == std::string::npos || answer.size() - headEnd != object.body.size() ||
        answer.compare(headEnd, std::string::npos, object.body) != 0) {
        fetch.note = "body-differs";
        return fetch;
    }
    fetch.ok = true;
    return fetch;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const DWORD server = ws::ntohl(ws::inet_addr(options.server.c_str()));
    // Widens byte by byte, which is right for ASCII names only.
    const std::u16string name(options.transport.begin(), options.transport.end());
    const HMODULE module = LoadLibraryW(name.c_str());
    if (module == 0) {
        std::fprintf(stderr, "atpbench: cannot load %s (%u)\n", options.transport.c_str(),
                     GetLastError());
        return 2;
    }
    Exports t;
    // Collected over the whole list, so one run names every export the library lacks before it
    // stops.
    bool missing = false;
#define ATPBENCH_EXPORT_BIND(ret, fn, args)                                              \
    t.fn = reinterpret_cast<PFN_##fn>(GetProcAddress(module, #fn));                      \
    if (t.fn == nullptr) {                                                               \
        std::fprintf(stderr, "atpbench: %s lacks %s\n", options.transport.c_str(), #fn); \
        missing = true;                                                                  \
    }
    HVTRANSPORT_FUNCTIONS(ATPBENCH_EXPORT_BIND)
#undef ATPBENCH_EXPORT_BIND
    if (missing) return 2;
    if (t.HVTransportInitialization(2) == 0) {
        std::fprintf(stderr, "atpbench: %s did not start (%u)\n", options.transport.c_str(),
                     GetLastError());
        return 2;
    }

    std::printf(
        "# label\tobject\trep\tok\tseconds\tbody_bytes\tup_bytes\tdown_bytes\tup_packets"
        "\tdown_packets\tup_lost\tdown_lost\tup_queue_drops\tdown_queue_drops\tnote\n");
    std::fflush(stdout);
    int failures = 0;
    for (const Object& object : options.objects) {
        for (int rep = 1; rep <= object.repetitions; ++rep) {
            // The counters are running totals, so a row holds the difference of two readings:
            // 10000 before and 64000 after gives 54000.
            const LinkTotals before = ReadCounters(options.counters);
            const Fetch fetch = FetchOnce(t, server, options.port, object, options.timeoutSeconds);
            // What the close and the last acknowledgements put on the link belongs to this
            // fetch, and the next connection starts on an empty link.
            std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
            const LinkTotals after = ReadCounters(options.counters);
            // A failed fetch still gets its row and the run goes on; the failure shows in the exit
            // status.
            if (!fetch.ok) ++failures;
            std::printf(
                "%s\t%s\t%d\t%d\t%.3f\t%zu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu\t%llu"
                "\t%s\n",
                options.label.c_str(), object.path.c_str(), rep, fetch.ok ? 1 : 0, fetch.seconds,
                object.body.size(),
                (unsigned long long)(after.up.offeredBytes - before.up.offeredBytes),
                (unsigned long long)(after.down.offeredBytes - before.down.offeredBytes),
                (unsigned long long)(after.up.offeredPackets - before.up.offeredPackets),
                (unsigned long long)(after.down.offeredPackets - before.down.offeredPackets),
                (unsigned long long)(after.up.lost - before.up.lost),
                (unsigned long long)(after.down.lost - before.down.lost),
                (unsigned long long)(after.up.queueDrops - before.up.queueDrops),
                (unsigned long long)(after.down.queueDrops - before.down.queueDrops),
                fetch.note.c_str());
            // Flushed a row at a time, so that finished rows are not lost in the buffer if a later
            // fetch hangs or the run is stopped.
            std::fflush(stdout);
        }
    }
    // Has to come before FreeLibrary, since the pointers in t lead into the module.
    t.HVTransportCleanup();
    FreeLibrary(module);
    // 1 means that a fetch failed, while 2 is kept for bad arguments and a transport that could
    // not be started.
    return failures == 0 ? 0 : 1;
}
