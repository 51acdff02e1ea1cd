// The dial-up daemon: one per device, holding the devices, the phonebook and the calls of all
// its processes. Clients speak one line per request on run/rasd.sock (see host/ras.h); a second
// daemon started for the same device finds run/rasd.lock taken and leaves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "host/false_reports.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <list>
#include <string>

#include "host/device.h"
#include "host/text.h"
#include "ras/rasd.h"
#include "util/utf.h"

namespace host::ras {
namespace {

// A request line longer than this is refused and its client let go.
constexpr size_t kMaxLine = 16 * 1024;

std::string Number(uint64_t value) {
    return std::to_string(value);
}

bool ParseNumber(const std::string& text, uint64_t& value) {
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Answer(const std::vector<std::string>& words) {
    std::string line = "OK";
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    for (const std::string& w : words) line += " " + EscapeWord(w);
    HOST_STRING_COPY_FALSE_REPORTS_END
    return line + "\n";
}

std::string Refuse(DWORD error) {
    return "ERR " + Number(error) + "\n";
}

bool Live(const Call& call) {
    return call.error == 0 && call.state != RASCS_Disconnected;
}

std::shared_ptr<Call> FindCall(Table& table, const std::string& word) {
    uint64_t handle = 0;
    if (!ParseNumber(word, handle)) return nullptr;
    auto it = table.calls.find(static_cast<HRASCONN>(handle));
    return it == table.calls.end() ? nullptr : it->second;
}

// The number a call dials: the one given, else the entry's (with its area code when the
// entry uses country and area codes).
std::string NumberOf(const Entry& entry, const std::string& given) {
    if (!given.empty()) return given;
    auto value = [&](const char* key) {
        auto it = entry.properties.find(key);
        return it == entry.properties.end() ? std::string() : it->second;
    };
    uint64_t options = 0;
    ParseNumber(value("Options"), options);
    return (options & RASEO_UseCountryAndAreaCodes ? value("AreaCode") : "") + value("Phone");
}

// DIAL: the call is made and its steps go back on the same stream until it is connected or
// has failed, a hang-up included; then the stream ends and its client is let go.
void ServeDial(Table& table, int fd, const std::vector<std::string>& w) {
    if (w.size() != 6) {
        WriteAll(fd, Refuse(ERROR_INVALID_PARAMETER));
        return;
    }
    auto call = std::make_shared<Call>();
    Entry entry;
    {
        std::lock_guard guard(table.lock);
        if (!table.phonebook.Find(w[1], entry)) {
            WriteAll(fd, Refuse(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY));
            return;
        }
    }
    auto device = entry.properties.find("DeviceName");
    if (device == entry.properties.end() || !FindDevice(device->second, call->device)) {
        WriteAll(fd, Refuse(ERROR_DEVICE_DOES_NOT_EXIST));
        return;
    }
    if (pipe2(call->wake, O_CLOEXEC) != 0) {
        WriteAll(fd, Refuse(ERROR_NOT_ENOUGH_MEMORY));
        return;
    }
    call->entry = w[1];
    call->user = w[2];
    call->password = w[3];
    call->number = NumberOf(entry, w[5]);
    // Read before the table is locked: the registry may keep a reader waiting on its writers.
    Timeouts timeouts = ReadTimeouts();
    {
        std::lock_guard guard(table.lock);
        call->handle = table.NextHandle();
        call->steps.emplace_back(RASCS_OpenPort, 0);
        table.calls[call->handle] = call;
        call->worker = std::thread(RunCall, std::ref(table), call, timeouts);
    }
    if (!WriteAll(fd, Answer({Number(call->handle)}))) return;
    size_t sent = 1;  // RASCS_OpenPort is the client's own first step
    std::unique_lock guard(table.lock);
    for (;;) {
        while (sent < call->steps.size()) {
            auto [state, error] = call->steps[sent++];
            guard.unlock();
            bool ok = WriteAll(fd, "STATE " + Number(state) + " " + Number(error) + "\n");
            guard.lock();
            if (!ok) return;
        }
        // A hang-up of a call that is still dialling ends its thread with a last step, which
        // the client is owed: it goes out before the stream ends.
        if (call->finished) return;
        table.changed.wait(guard);
    }
}

// One request; false when the client is to be let go.
bool Serve(Table& table, int fd, const std::vector<std::string>& w) {
    const std::string& verb = w[0];
    std::vector<std::string> out;
    if (verb == "DIAL") {
        // The stream of a dial carries nothing after it.
        ServeDial(table, fd, w);
        return false;
    }
    if (verb == "DEVICES" && w.size() == 1) {
        for (const Device& d : ReadDevices()) {
            out.push_back(d.type);
            out.push_back(d.name);
        }
        WriteAll(fd, Answer(out));
        return true;
    }
    std::unique_lock guard(table.lock);
    auto refuse = [&](DWORD error) {
        guard.unlock();
        WriteAll(fd, Refuse(error));
        return true;
    };
    if (verb == "ENTRIES" && w.size() == 1) {
        out = table.phonebook.Names();
    } else if (verb == "GETENTRY" && w.size() == 2) {
        Entry e;
        if (!table.phonebook.Find(w[1], e)) {
            return refuse(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        }
        for (const auto& [key, value] : e.properties) out.push_back(key + "=" + value);
    } else if (verb == "SETENTRY" && w.size() >= 2) {
        Entry e;
        table.phonebook.Find(w[1], e);
        e.properties.clear();
        for (size_t i = 2; i < w.size(); ++i) {
            size_t eq = w[i].find('=');
            if (eq == std::string::npos || eq == 0) {
                return refuse(ERROR_INVALID_PARAMETER);
            }
            e.properties[w[i].substr(0, eq)] = w[i].substr(eq + 1);
        }
        if (!table.phonebook.Put(w[1], e)) {
            return refuse(ERROR_CANNOT_WRITE_PHONEBOOK);
        }
    } else if (verb == "DELENTRY" && w.size() == 2) {
        if (!table.phonebook.Remove(w[1])) {
            return refuse(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        }
    } else if (verb == "GETPARAMS" && w.size() == 2) {
        Entry e;
        if (!table.phonebook.Find(w[1], e)) {
            return refuse(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        }
        out = {e.user, e.domain, e.hasPassword ? "1" : "0", e.hasPassword ? e.password : ""};
    } else if (verb == "SETPARAMS" && w.size() == 6) {
        Entry e;
        if (!table.phonebook.Find(w[1], e)) {
            return refuse(ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        }
        e.user = w[2];
        e.domain = w[3];
        // Saved with the entry when asked: the phonebook keeps it sealed.
        e.hasPassword = w[5] != "1";
        e.password = e.hasPassword ? w[4] : "";
        if (!table.phonebook.Put(w[1], e)) {
            return refuse(ERROR_CANNOT_WRITE_PHONEBOOK);
        }
    } else if (verb == "CONNS" && w.size() == 1) {
        for (const auto& [handle, call] : table.calls) {
            if (!Live(*call)) continue;
            out.insert(out.end(),
                       {Number(handle), call->entry, call->device.type, call->device.name});
        }
    } else if ((verb == "STATUS" || verb == "STATS" || verb == "HANGUP") && w.size() == 2) {
        auto call = FindCall(table, w[1]);
        if (!call) {
            return refuse(ERROR_INVALID_HANDLE);
        }
        if (verb == "STATUS") {
            out = {Number(call->state), Number(call->error), call->device.type, call->device.name};
        } else if (verb == "STATS") {
            uint64_t at = call->connectedAtMs;
            out = {Number(call->bytesTx),  Number(call->bytesRx),         Number(call->framesTx),
                   Number(call->framesRx), Number(at ? NowMs() - at : 0), Number(call->bps)};
        } else {
            table.calls.erase(call->handle);
            table.changed.notify_all();
            guard.unlock();
            ssize_t ignored = write(call->wake[1], "x", 1);
            (void)ignored;
            if (call->worker.joinable()) call->worker.join();
            close(call->wake[0]);
            close(call->wake[1]);
            WriteAll(fd, Answer({}));
            return true;
        }
    } else if (verb == "PORTSTATS" && w.size() == 2) {
        // The connection on the port: the live one, else the last one still held.
        std::shared_ptr<Call> found;
        for (const auto& [handle, call] : table.calls) {
            if (!EqualNoCase(Utf8ToWide(call->device.port), Utf8ToWide(w[1]))) continue;
            if (!found || Live(*call) || !Live(*found)) found = call;
        }
        if (!found) {
            return refuse(ERROR_NO_CONNECTION);
        }
        out = {Number(found->bytesRx), Number(found->bytesTx)};
    } else {
        return refuse(ERROR_INVALID_PARAMETER);
    }
    guard.unlock();
    WriteAll(fd, Answer(out));
    return true;
}

std::filesystem::path SocketFile() {
    return DeviceRunDir() / "rasd.sock";
}

}  // namespace

HRASCONN Table::NextHandle() {
    // Handles of an earlier daemon of the device are not met again by chance.
    if (next_ == 0) next_ = (static_cast<HRASCONN>(getpid()) << 8) | 1;
    HRASCONN handle = next_++;
    if (next_ == 0) next_ = 1;
    return handle;
}

void Table::Step(Call& call, DWORD state, DWORD error, bool finished) {
    std::lock_guard guard(lock);
    call.state = state;
    call.error = error;
    call.finished = finished;
    call.steps.emplace_back(state, error);
    changed.notify_all();
}

void ServeClient(Table& table, int fd) {
    std::string buffer;
    std::vector<std::string> words;
    for (;;) {
        size_t end = buffer.find('\n');
        if (end == std::string::npos) {
            if (buffer.size() > kMaxLine) {
                WriteAll(fd, Refuse(ERROR_INVALID_PARAMETER));
                break;
            }
            char chunk[4096];
            ssize_t n = read(fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            buffer.append(chunk, static_cast<size_t>(n));
            continue;
        }
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!ReadRequest(line, words)) {
            WriteAll(fd, Refuse(ERROR_INVALID_PARAMETER));
            continue;
        }
        const bool more = Serve(table, fd, words);
        table.lastActivityMs = NowMs();
        if (!more) break;
    }
    close(fd);
}

int RasdMain(int, char**) {
    signal(SIGPIPE, SIG_IGN);
    if (!InitDevice(DeviceRoot())) {
        std::fprintf(stderr, "rasd: cannot open the device %s\n", DeviceRoot().c_str());
        return 2;
    }
    std::filesystem::path run = DeviceRunDir();
    int lock = open((run / "rasd.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return 2;
    // Another daemon serves the device already.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) return 0;

    std::filesystem::path path = SocketFile();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove_all(run / "ras", ec);
    int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string text = path.string();
    if (listener < 0 || text.size() >= sizeof address.sun_path) return 2;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    // Bound under a temporary name and renamed: a client never meets a socket that does not
    // listen yet.
    std::filesystem::path temporary = run / ("rasd.sock." + std::to_string(getpid()));
    std::string temporaryText = temporary.string();
    sockaddr_un bound = address;
    if (temporaryText.size() >= sizeof bound.sun_path) return 2;
    std::memcpy(bound.sun_path, temporaryText.c_str(), temporaryText.size() + 1);
    std::filesystem::remove(temporary, ec);
    if (bind(listener, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
        listen(listener, 64) != 0) {
        std::fprintf(stderr, "rasd: cannot listen on %s\n", text.c_str());
        return 2;
    }
    {
        FILE* pid = std::fopen((run / "rasd.pid").c_str(), "w");
        if (pid) {
            std::fprintf(pid, "%d\n", static_cast<int>(getpid()));
            std::fclose(pid);
        }
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) return 2;

    Table table;
    table.phonebook.Load();
    table.lastActivityMs = NowMs();
    Timeouts timeouts = ReadTimeouts();
    struct Client {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Client> clients;
    for (;;) {
        clients.remove_if([](Client& c) {
            if (!*c.done) return false;
            c.thread.join();
            return true;
        });
        pollfd p{listener, POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n < 0 && errno != EINTR) break;
        if (n > 0) {
            int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                ++table.clients;
                table.lastActivityMs = NowMs();
                auto done = std::make_shared<std::atomic<bool>>(false);
                clients.push_back({std::thread([&table, fd, done] {
                                       ServeClient(table, fd);
                                       table.lastActivityMs = NowMs();
                                       --table.clients;
                                       *done = true;
                                   }),
                                   done});
            }
            continue;
        }
        bool idle;
        {
            std::lock_guard guard(table.lock);
            idle = table.calls.empty() && table.clients == 0;
        }
        if (idle && NowMs() - table.lastActivityMs >= timeouts.idleExitMs) break;
    }
    // Idle: no client is served and no call is held, so every thread has ended.
    std::filesystem::remove(path, ec);
    close(listener);
    for (Client& c : clients) c.thread.join();
    return 0;
}

}  // namespace host::ras
