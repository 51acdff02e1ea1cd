// The RAS library's connection to the device's dial-up daemon, which it starts at first use.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include "host/false_reports.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/device.h"
#include "host/text.h"
#include "host/winerror.h"
#include "ras/client.h"

namespace host::ras {
namespace {

// How long a caller waits for a daemon it has started to listen.
constexpr int kStartWaitMs = 10000;

// $HOST_RASD, else the rasd of the build this library belongs to (bin/ beside lib/).
std::string DaemonProgram() {
    if (const char* given = std::getenv("HOST_RASD"); given && *given) return given;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Ask), &info) == 0 || info.dli_fname == nullptr) return {};
    std::filesystem::path library = std::filesystem::weakly_canonical(info.dli_fname);
    return (library.parent_path().parent_path() / "bin" / "rasd").string();
}

// Started in a session of its own and not as our child, so that it outlives the caller and
// holds none of its descriptors (a caller's output pipe would never see its end).
void StartDaemon() {
    std::string program = DaemonProgram();
    if (program.empty()) return;
    pid_t first = fork();
    if (first < 0) return;
    if (first == 0) {
        setsid();
        if (fork() != 0) _exit(0);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        close_range(3, ~0u, 0);
        char* argv[] = {const_cast<char*>("rasd"), nullptr};
        execv(program.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

int ConnectOnce() {
    std::string path = (DeviceRunDir() / "rasd.sock").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

RasdLink::~RasdLink() {
    if (fd_ >= 0) close(fd_);
}

bool RasdLink::Open() {
    fd_ = ConnectOnce();
    if (fd_ >= 0) return true;
    // A daemon that is ending refuses a second one until it is gone: start again now and then.
    auto start = std::chrono::steady_clock::now();
    auto lastStart = start - std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kStartWaitMs)) {
        if (std::chrono::steady_clock::now() - lastStart >= std::chrono::milliseconds(500)) {
            StartDaemon();
            lastStart = std::chrono::steady_clock::now();
        }
        fd_ = ConnectOnce();
        if (fd_ >= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool RasdLink::Send(const std::vector<std::string>& words) {
    if (fd_ < 0) return false;
    std::string line;
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    for (const std::string& w : words) line += (line.empty() ? "" : " ") + EscapeWord(w);
    HOST_STRING_COPY_FALSE_REPORTS_END
    line += "\n";
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = send(fd_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool RasdLink::Receive(std::vector<std::string>& words, int timeoutMs) {
    if (fd_ < 0) return false;
    for (;;) {
        size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return ReadRequest(line, words);
        }
        if (buffer_.size() > 1024 * 1024) return false;
        pollfd p{fd_, POLLIN, 0};
        int ready = poll(&p, 1, timeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

DWORD Ask(const std::vector<std::string>& request, std::vector<std::string>& answer) {
    answer.clear();
    // A daemon that ended between our connect and its answer is started afresh, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RasdLink link;
        std::vector<std::string> words;
        if (!link.Open()) return ERROR_RASMAN_CANNOT_INITIALIZE;
        if (!link.Send(request) || !link.Receive(words, kAnswerWaitMs) || words.empty()) continue;
        if (words[0] == "OK") {
            answer.assign(words.begin() + 1, words.end());
            return 0;
        }
        if (words[0] == "ERR" && words.size() == 2 && ToNumber(words[1]) != 0)
            return static_cast<DWORD>(ToNumber(words[1]));
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    }
    return ERROR_RASMAN_CANNOT_INITIALIZE;
}

std::string Narrow(LPCWSTR text) {
    return text ? WideToUtf8(text) : std::string();
}

void Copy(const std::string& text, WCHAR* field, size_t capacity) {
    std::u16string wide = Utf8ToWide(text);
    size_t n = std::min(wide.size(), capacity - 1);
    std::memcpy(field, wide.data(), n * sizeof(WCHAR));
    field[n] = 0;
}

uint64_t ToNumber(const std::string& word) {
    if (word.empty() || word.size() > 19) return 0;
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace host::ras
