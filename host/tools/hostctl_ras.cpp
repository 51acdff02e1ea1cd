// hostctl ras: makes, lists and ends dial-up connections from outside any program, and carries
// a connection's data on standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/device.h"
#include "host/ras.h"
#include "host/text.h"
#include "hostctl.h"

namespace hostctl {
namespace {

// The number stands first and stays alone when RAS has no text for it: "error 633", or "error 633:
// " and the text.
std::string ErrorText(DWORD error) {
    WCHAR text[256];
    std::string out = "error " + std::to_string(error);
    if (RasGetErrorStringW(error, text, 256) == 0) out += ": " + host::WideToUtf8(text);
    return out;
}

// Copies text into a fixed field of a RAS structure, with N taken from the array itself. Longer
// text is cut to N - 1 units so that the terminator fits: a field of 17 keeps at most 16. Units
// behind the terminator stay as they were, so the callers start from a zeroed structure.
template <size_t N>
void Put(const std::string& text, WCHAR (&field)[N]) {
    std::u16string wide = host::Utf8ToWide(text);
    size_t n = std::min(wide.size(), N - 1);
    std::memcpy(field, wide.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

// Takes a snapshot of the connections, starting with room for 16. When that is too small, the list
// is resized to the count the call gave in n and the call is repeated. Any other error gives an
// empty list, which callers cannot tell from having no connections.
std::vector<RASCONNW> Connections() {
    std::vector<RASCONNW> list(16);
    for (;;) {
        // RAS learns the structure size from the first element, so it is set before each try.
        list[0].dwSize = sizeof(RASCONNW);
        DWORD cb = static_cast<DWORD>(list.size() * sizeof(RASCONNW)), n = 0;
        DWORD rc = RasEnumConnectionsW(list.data(), &cb, &n);
        if (rc == ERROR_BUFFER_TOO_SMALL) {
            list.resize(n);
            continue;
        }
        list.resize(rc == 0 ? n : 0);
        return list;
    }
}

// A connection by its handle or its entry's name; 0 when there is none.
HRASCONN Find(const std::string& which) {
    // The handle is compared as the decimal text that `list` and `dial` print, so "07" does not
    // find handle 7. The first connection that matches either way is taken.
    std::u16string name = host::Utf8ToWide(which);
    for (const RASCONNW& c : Connections())
        if (std::to_string(c.hrasconn) == which || name == c.szEntryName) return c.hrasconn;
    return 0;
}

// Writes the phonebook entry first and the user and password in a second call, since RASENTRYW has
// no fields for them. The sizes 4 and 6 count the word "entry" too, so a user without a password
// is refused. If the second call fails, the entry is already written and stays.
int Entry(const Args& args) {
    if (args.size() != 4 && args.size() != 6)
        return Fail("usage: hostctl ras entry NAME DEVICE NUMBER [USER PASSWORD]");
    RASENTRYW entry{};
    entry.dwSize = sizeof entry;
    entry.dwfOptions = RASEO_IpHeaderCompression | RASEO_RemoteDefaultGateway | RASEO_SwCompression;
    entry.dwfNetProtocols = RASNP_Ip;
    entry.dwFramingProtocol = RASFP_Ppp;
    Put(args[3], entry.szLocalPhoneNumber);
    Put("modem", entry.szDeviceType);
    Put(args[2], entry.szDeviceName);
    std::u16string name = host::Utf8ToWide(args[1]);
    DWORD rc = RasSetEntryPropertiesW(nullptr, name.c_str(), &entry, sizeof entry, nullptr, 0);
    if (rc == 0 && args.size() == 6) {
        RASDIALPARAMSW params{};
        params.dwSize = sizeof params;
        Put(args[1], params.szEntryName);
        Put(args[4], params.szUserName);
        Put(args[5], params.szPassword);
        // FALSE stores the password given; TRUE would remove the stored one.
        rc = RasSetEntryDialParamsW(nullptr, &params, FALSE);
    }
    return rc == 0 ? 0 : Fail(ErrorText(rc));
}

int List() {
    for (const RASCONNW& c : Connections()) {
        RASCONNSTATUSW status{};
        status.dwSize = sizeof status;
        // The "?" stays when the status cannot be read, for example because the connection ended
        // after the snapshot was taken.
        std::string state = "?";
        if (RasGetConnectStatusW(c.hrasconn, &status) == 0)
            state = status.rasconnstate == RASCS_Connected
                        ? "connected"
                        : "dialling (" + std::to_string(status.rasconnstate) + ")";
        std::printf("%u\t%s\t%s\t%s\n", c.hrasconn, host::WideToUtf8(c.szEntryName).c_str(),
                    host::WideToUtf8(c.szDeviceName).c_str(), state.c_str());
    }
    return 0;
}

std::string Address(const RASIPADDR& a) {
    return std::to_string(a.a) + "." + std::to_string(a.b) + "." + std::to_string(a.c) + "." +
           std::to_string(a.d);
}

// An entry of the phonebook, a "name: value" line for each of what a dial uses.
int Show(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl ras show NAME");
    RASENTRYW entry{};
    entry.dwSize = sizeof entry;
    DWORD size = sizeof entry;
    std::u16string name = host::Utf8ToWide(args[1]);
    DWORD rc = RasGetEntryPropertiesW(nullptr, name.c_str(), &entry, &size, nullptr, nullptr);
    if (rc != 0) return Fail("hostctl ras show: " + ErrorText(rc));
    char options[16];
    std::snprintf(options, sizeof options, "0x%08X", entry.dwfOptions);
    std::printf(
        "name: %s\noptions: %s\ncountry: %u\narea code: %s\nphone: %s\nip: %s\ndns: %s\n"
        "dns alternate: %s\nwins: %s\nwins alternate: %s\nprotocols: %u\nframing: %u\n"
        "device type: %s\ndevice name: %s\n",
        args[1].c_str(), options, entry.dwCountryCode, host::WideToUtf8(entry.szAreaCode).c_str(),
        host::WideToUtf8(entry.szLocalPhoneNumber).c_str(), Address(entry.ipaddr).c_str(),
        Address(entry.ipaddrDns).c_str(), Address(entry.ipaddrDnsAlt).c_str(),
        Address(entry.ipaddrWins).c_str(), Address(entry.ipaddrWinsAlt).c_str(),
        entry.dwfNetProtocols, entry.dwFramingProtocol,
        host::WideToUtf8(entry.szDeviceType).c_str(), host::WideToUtf8(entry.szDeviceName).c_str());
    return 0;
}

// Dials with the parameters stored for the entry and prints the handle, which `pipe` and `hangup`
// accept. Without a notifier RasDialW returns only once the connection is up or has failed, so the
// handle is printed only after success.
int Dial(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl ras dial ENTRY");
    RASDIALPARAMSW params{};
    params.dwSize = sizeof params;
    Put(args[1], params.szEntryName);
    BOOL havePassword = FALSE;
    if (DWORD rc = RasGetEntryDialParamsW(nullptr, &params, &havePassword))
        return Fail(ErrorText(rc));
    HRASCONN handle = 0;
    DWORD rc = RasDialW(nullptr, nullptr, &params, 0, nullptr, &handle);
    // Wiped before the result is looked at, so both ways out of the function pass through it.
    std::memset(params.szPassword, 0, sizeof params.szPassword);
    if (rc != 0) {
        // The failed connection keeps its state until it is hung up; nobody else will.
        if (handle != 0) RasHangUpW(handle);
        return Fail(ErrorText(rc));
    }
    std::printf("%u\n", handle);
    return 0;
}

int HangUp(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl ras hangup HANDLE|ENTRY");
    HRASCONN handle = Find(args[1]);
    if (handle == 0) return Fail("no connection " + args[1]);
    DWORD rc = RasHangUpW(handle);
    return rc == 0 ? 0 : Fail(ErrorText(rc));
}

// Writes what it can of `pending` to fd; false when fd has failed.
bool Flush(int fd, std::string& pending) {
    // A partial write drops the sent bytes from the front and tries again. EAGAIN means that fd is
    // full for now: the rest stays in `pending` and the result is still true.
    while (!pending.empty()) {
        ssize_t n = write(fd, pending.data(), pending.size());
        if (n > 0) {
            pending.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
    return true;
}

// Standard input to the connection and the connection to standard output, until the connection
// ends (a hang-up, the line dropped) or nobody reads the output any more. The end of the input
// closes only the sending side: what the far end sends still arrives.
int Pipe(const Args& args) {
    if (args.size() != 2) return Fail("usage: hostctl ras pipe HANDLE|ENTRY");
    HRASCONN handle = Find(args[1]);
    if (handle == 0) return Fail("no connection " + args[1]);
    std::string path = (host::DeviceRunDir() / "ras" / (std::to_string(handle) + ".sock")).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path exactly as long as sun_path is refused too, because the copy includes the terminator.
    if (path.size() >= sizeof address.sun_path) return Fail("socket path too long");
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0 || connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return Fail("connection " + args[1] + " carries no data");
    // With all three non-blocking, one slow side cannot hold up the others, and Flush gets EAGAIN
    // instead of waiting.
    for (int fd : {0, 1, sock}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string toSocket, toOut;
    bool inputEnded = false, endSent = false, socketEnded = false;
    constexpr size_t kBuffer = 64 * 1024;
    // After the connection has ended, the loop goes on until the data already received is written
    // out.
    while (!socketEnded || !toOut.empty()) {
        pollfd p[3] = {{0, 0, 0}, {1, 0, 0}, {sock, 0, 0}};
        // poll skips a negative descriptor. Without this a closed input could report its hang-up
        // on every turn.
        if (inputEnded) p[0].fd = -1;
        // A side is asked for input only while the buffer it fills is below kBuffer, and for room
        // only while there is something to write. A writable descriptor with nothing to send would
        // otherwise wake poll at once.
        if (!inputEnded && toSocket.size() < kBuffer) p[0].events = POLLIN;
        // POLLERR is reported even when no events are asked for, so a vanished reader can be
        // noticed while toOut is empty.
        if (!toOut.empty()) p[1].events = POLLOUT;
        if (!socketEnded && toOut.size() < kBuffer) p[2].events |= POLLIN;
        if (!toSocket.empty()) p[2].events |= POLLOUT;
        if (poll(p, 3, -1) < 0 && errno != EINTR) break;
        char chunk[4096];
        // Every event leads to a read, since a closed pipe may report POLLHUP without POLLIN; the
        // read then returns 0 and marks the end.
        if (p[0].revents) {
            ssize_t n = read(0, chunk, sizeof chunk);
            if (n > 0)
                toSocket.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                inputEnded = true;
        }
        if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = read(sock, chunk, sizeof chunk);
            if (n > 0)
                toOut.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                socketEnded = true;
        }
        if ((p[2].revents & POLLOUT) && !Flush(sock, toSocket)) socketEnded = true;
        // Nobody reads the output any more.
        if (p[1].revents & POLLERR) break;
        if ((p[1].revents & POLLOUT) && !Flush(1, toOut)) break;
        // The sending side is closed only when toSocket has drained, or input still waiting there
        // would be lost. endSent keeps this to one time.
        if (inputEnded && toSocket.empty() && !endSent) {
            shutdown(sock, SHUT_WR);
            endSent = true;
        }
        // Nothing more can be delivered, so input read after the end is dropped rather than kept.
        if (socketEnded) toSocket.clear();
    }
    close(sock);
    return 0;
}

}  // namespace

// args[0] stays in place, so the sizes checked by the subcommands include their own word. `list`
// takes no arguments, and its count is checked here.
int Ras(const Args& args) {
    if (!args.empty()) {
        if (args[0] == "entry") return Entry(args);
        if (args[0] == "show") return Show(args);
        if (args[0] == "list" && args.size() == 1) return List();
        if (args[0] == "dial") return Dial(args);
        if (args[0] == "hangup") return HangUp(args);
        if (args[0] == "pipe") return Pipe(args);
    }
    return Fail("usage: hostctl ras entry|show|list|dial|hangup|pipe ...");
}

}  // namespace hostctl
