// A call of the dial-up daemon: the AT dialogue that makes it, the login, and the relay of the
// modem's data stream between the port and the connection's socket, counted at the port.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "host/text.h"
#include "kernel/files_internal.h"
#include "ras/rasd.h"

namespace host::ras {
namespace {

// Up to this much waits in each direction of the relay; beyond it the relay stops reading from
// the side that fills it until the other side has taken some.
constexpr size_t kRelayBuffer = 64 * 1024;

// The port during the dial: bytes as they come, read into lines or searched for a prompt, with
// every wait cut short by a hang-up.
class Dialogue {
public:
    Dialogue(int port, int wake) : port_(port), wake_(wake) {}

    enum class Got { Text, Silence, HungUp, Dropped };

    bool Send(const std::string& text) {
        size_t done = 0;
        while (done < text.size()) {
            ssize_t n = write(port_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) {
                pollfd p[2] = {{port_, POLLOUT, 0}, {wake_, POLLIN, 0}};
                poll(p, 2, -1);
                if (p[1].revents) return false;
                continue;
            }
            return false;
        }
        return true;
    }

    // The next whole line (without its end) within timeoutMs; lines of nothing but blanks are
    // skipped.
    Got Line(std::string& line, DWORD timeoutMs) { return LineBy(line, NowMs() + timeoutMs); }

    // The same by a deadline (steady-clock ms) that holds however many lines come before it.
    // What has come without a line end by then counts as the last line: a modem may leave its
    // final result unended.
    Got LineBy(std::string& line, uint64_t deadline) {
        for (;;) {
            size_t end = buffer_.find_first_of("\r\n");
            while (end != std::string::npos) {
                line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                if (HasText(line)) return Got::Text;
                end = buffer_.find_first_of("\r\n");
            }
            Got got = More(deadline);
            if (got == Got::Silence && HasText(buffer_)) {
                line.swap(buffer_);
                buffer_.clear();
                return Got::Text;
            }
            if (got != Got::Text) return got;
        }
    }

    // Waits until what has come holds `text` (ignoring case), and drops everything up to its end.
    Got Prompt(const std::string& text, DWORD timeoutMs) {
        uint64_t deadline = NowMs() + timeoutMs;
        for (;;) {
            std::string lower = buffer_;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            size_t at = lower.find(text);
            if (at != std::string::npos) {
                buffer_.erase(0, at + text.size());
                return Got::Text;
            }
            if (Got got = More(deadline); got != Got::Text) return got;
        }
    }

private:
    static bool HasText(const std::string& line) {
        return line.find_first_not_of(" \t") != std::string::npos;
    }

    Got More(uint64_t deadline) {
        for (;;) {
            uint64_t now = NowMs();
            if (now >= deadline) return Got::Silence;
            pollfd p[2] = {{port_, POLLIN, 0}, {wake_, POLLIN, 0}};
            int n = poll(p, 2, static_cast<int>(deadline - now));
            if (n < 0 && errno == EINTR) continue;
            if (p[1].revents) return Got::HungUp;
            if (n <= 0) continue;
            char chunk[512];
            ssize_t got = read(port_, chunk, sizeof chunk);
            if (got > 0) {
                buffer_.append(chunk, static_cast<size_t>(got));
                // A peer that never ends its line cannot make the dialogue grow without end.
                if (buffer_.size() > 4096) buffer_.erase(0, buffer_.size() - 4096);
                return Got::Text;
            }
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            return Got::Dropped;
        }
    }

    int port_, wake_;
    std::string buffer_;
};

// The error of a modem's answer to the dial command; 0 for CONNECT.
DWORD DialError(ModemResult result) {
    switch (result) {
        case ModemResult::Connect:
            return 0;
        case ModemResult::Busy:
            return ERROR_LINE_BUSY;
        case ModemResult::NoAnswer:
            return ERROR_NO_ANSWER;
        case ModemResult::NoCarrier:
            return ERROR_NO_CARRIER;
        case ModemResult::NoDialtone:
            return ERROR_NO_DIALTONE;
        default:
            return ERROR_PORT_OR_DEVICE;
    }
}

// The dial up to RASCS_Connected: 0, or the error that ended it (the call's state stays at the
// step that failed).
DWORD Dial(Table& table, Call& call, Dialogue& modem, const Timeouts& t) {
    std::string line;
    DWORD rate = 0;
    for (const std::string& command : SplitCommandList(call.device.init)) {
        if (!modem.Send("AT" + command + "\r")) return ERROR_PORT_OR_DEVICE;
        for (;;) {
            Dialogue::Got got = modem.Line(line, t.commandMs);
            if (got == Dialogue::Got::HungUp) return ERROR_USER_DISCONNECTION;
            if (got != Dialogue::Got::Text) return ERROR_PORT_OR_DEVICE;
            ModemResult result = ReadResultLine(line, rate);
            if (result == ModemResult::Ok) break;
            if (result != ModemResult::None) return ERROR_PORT_OR_DEVICE;
        }
    }

    table.Step(call, RASCS_ConnectDevice, 0, false);
    // The modem has this long from the dial command to its result, whatever it says meanwhile.
    const uint64_t dialDeadline = NowMs() + t.dialMs;
    if (!modem.Send("ATDT" + call.number + "\r")) return ERROR_PORT_OR_DEVICE;
    for (;;) {
        Dialogue::Got got = modem.LineBy(line, dialDeadline);
        if (got == Dialogue::Got::HungUp) return ERROR_USER_DISCONNECTION;
        if (got == Dialogue::Got::Silence) return ERROR_NO_ANSWER;
        if (got == Dialogue::Got::Dropped) return ERROR_PORT_OR_DEVICE;
        ModemResult result = ReadResultLine(line, rate);
        if (result == ModemResult::None || result == ModemResult::Ok) continue;
        if (DWORD error = DialError(result)) return error;
        break;
    }
    call.bps = rate;
    table.Step(call, RASCS_DeviceConnected, 0, false);
    table.Step(call, RASCS_AllDevicesConnected, 0, false);

    table.Step(call, RASCS_Authenticate, 0, false);
    if (call.device.login) {
        // The login goes in the clear, as PAP would send it.
        auto failed = [](Dialogue::Got got) {
            return got == Dialogue::Got::HungUp ? ERROR_USER_DISCONNECTION
                                                : ERROR_AUTHENTICATION_FAILURE;
        };
        Dialogue::Got got = modem.Prompt("login:", t.loginMs);
        if (got != Dialogue::Got::Text) return failed(got);
        if (!modem.Send(call.user + "\r")) return ERROR_PORT_OR_DEVICE;
        got = modem.Prompt("password:", t.loginMs);
        if (got != Dialogue::Got::Text) return failed(got);
        if (!modem.Send(call.password + "\r")) return ERROR_PORT_OR_DEVICE;
        // The first line the peer sends after the password tells: "Login incorrect", or its
        // greeting.
        got = modem.Line(line, t.loginMs);
        if (got != Dialogue::Got::Text) return failed(got);
        std::string lower = line;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("incorrect") != std::string::npos) return ERROR_AUTHENTICATION_FAILURE;
    }
    table.Step(call, RASCS_Authenticated, 0, false);
    table.Step(call, RASCS_Projected, 0, false);
    return 0;
}

std::filesystem::path SocketPath(HRASCONN handle) {
    return DeviceRunDir() / "ras" / (std::to_string(handle) + ".sock");
}

int Listen(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::filesystem::remove(path, ec);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    if (fd < 0 || text.size() >= sizeof address.sun_path) {
        if (fd >= 0) close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Writes what it can of `pending` to fd; false when fd has failed.
bool Flush(int fd, std::string& pending, Call* counted) {
    while (!pending.empty()) {
        ssize_t n = write(fd, pending.data(), pending.size());
        if (n > 0) {
            if (counted) {
                counted->bytesTx += static_cast<uint64_t>(n);
                ++counted->framesTx;
            }
            pending.erase(0, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
    return true;
}

// The connected call: the port's data to the client of the connection's socket (listening on
// `listener`, which it closes) and back, until a hang-up or the line drops. A client that closes
// its sending side still gets what the port sends; once it has closed altogether, another may
// connect.
void Relay(Table& table, Call& call, int port, int listener) {
    std::filesystem::path path = SocketPath(call.handle);
    int client = -1;
    bool clientDone = false;  // the client sends no more
    std::string toPort, toClient;
    bool dropped = false;
    for (;;) {
        pollfd p[4] = {{call.wake[0], POLLIN, 0}, {port, 0, 0}, {listener, 0, 0}, {client, 0, 0}};
        if (!dropped) {
            if (toClient.size() < kRelayBuffer) p[1].events |= POLLIN;
            if (!toPort.empty()) p[1].events |= POLLOUT;
        } else {
            p[1].fd = -1;
        }
        if (client < 0 && listener >= 0 && !dropped) p[2].events = POLLIN;
        if (client >= 0) {
            if (!clientDone && toPort.size() < kRelayBuffer) p[3].events |= POLLIN;
            if (!toClient.empty()) p[3].events |= POLLOUT;
        }
        if (poll(p, 4, -1) < 0 && errno != EINTR) break;
        if (p[0].revents) break;
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            ssize_t n = read(port, chunk, sizeof chunk);
            if (n > 0) {
                call.bytesRx += static_cast<uint64_t>(n);
                ++call.framesRx;
                if (client >= 0) toClient.append(chunk, static_cast<size_t>(n));
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                dropped = true;
            }
        }
        if (!dropped && (p[1].revents & POLLOUT) && !Flush(port, toPort, &call)) dropped = true;
        if (dropped) {
            // The peer hung up: the connection is gone for every process, though the port
            // stays taken until the hang-up.
            table.Step(call, RASCS_Disconnected, ERROR_REMOTE_DISCONNECTION, true);
            if (client >= 0) close(client);
            if (listener >= 0) close(listener);
            client = listener = -1;
            toPort.clear();
            toClient.clear();
            std::error_code ec;
            std::filesystem::remove(path, ec);
            continue;
        }
        if (p[2].revents & POLLIN) {
            client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            clientDone = false;
        }
        if (client >= 0 && (p[3].revents & (POLLIN | POLLHUP | POLLERR)) && !clientDone) {
            char chunk[4096];
            ssize_t n = read(client, chunk, sizeof chunk);
            if (n > 0)
                toPort.append(chunk, static_cast<size_t>(n));
            else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                clientDone = true;
        }
        // A client that has closed its socket altogether (a hang-up once it sends no more, or an
        // error) is gone: what it was owed is dropped and the next client is let in. Kept, it
        // would make every poll return at once and hold the connection from the next program.
        const bool gone =
            client >= 0 && ((p[3].revents & POLLERR) || (clientDone && (p[3].revents & POLLHUP)));
        if (client >= 0 &&
            (gone || ((p[3].revents & POLLOUT) && !Flush(client, toClient, nullptr)))) {
            close(client);
            client = -1;
            toClient.clear();
        }
    }
    if (client >= 0) close(client);
    if (listener >= 0) close(listener);
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

uint64_t NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void RunCall(Table& table, std::shared_ptr<Call> call, Timeouts timeouts) {
    std::u16string portName = u"\\\\.\\" + Utf8ToWide(call->device.port);
    HANDLE handle = CreateFileW(portName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        table.Step(*call, RASCS_OpenPort, ERROR_PORT_NOT_AVAILABLE, true);
        return;
    }
    // The handle alone keeps the port open, so that closing it lets the port go at once.
    int port = LookupHandleAs<FileObject>(handle)->Fd();
    table.Step(*call, RASCS_PortOpened, 0, false);
    Dialogue modem(port, call->wake[0]);
    DWORD error = Dial(table, *call, modem, timeouts);
    if (error != 0) {
        // A failed dial lets the port go before anyone hears of the failure; the connection
        // keeps its state for RasGetConnectStatus until the hang-up.
        CloseHandle(handle);
        // A dial hung up ends disconnected, which its dialler hears as its last step.
        DWORD state = RASCS_Disconnected;
        if (error != ERROR_USER_DISCONNECTION) {
            std::lock_guard guard(table.lock);
            state = call->state;
        }
        table.Step(*call, state, error, true);
        return;
    }
    call->connectedAtMs = NowMs();
    // The socket listens before anyone hears of the connection: a program started on the news
    // finds it there.
    int listener = Listen(SocketPath(call->handle));
    table.Step(*call, RASCS_Connected, 0, true);
    Relay(table, *call, port, listener);
    CloseHandle(handle);
}

}  // namespace host::ras
