/*
 * Runs device programs as host processes and answers the Windows calls that start, open, query and
 * end them, and the calls for module file names. The CreateProcess calls and WinExec meet in
 * Create, which finds the program, follows a launcher to its target and hands over to Spawn.
 * Handles to one process share a ProcessState, guarded by the dispatcher lock. For a child, a
 * detached Reap thread fills that state in and wakes the waiters; for a process opened by id,
 * HasEnded polls a descriptor. TerminateProcess records its code in the state before it sends the
 * signal, since the end may be noticed at once.
 */
#include "host/process.h"
#include "host/false_reports.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "host/base.h"
#include "host/device.h"
#include "host/text.h"
#include "kernel/command_line.h"
#include "kernel/dispatch.h"
#include "kernel/files_internal.h"
#include "kernel/modules_loader.h"
#include "kernel/object.h"
#include "kernel/process_list.h"
#include "user/queue.h"
#include "util/codepage.h"
#include "util/utf.h"

extern char** environ;

namespace host {
namespace {

namespace fs = std::filesystem;

// First line of a launcher, compared as a whole line apart from a trailing carriage return. The
// second line holds the host path to run.
constexpr char kLauncherMagic[] = "#host-program";

// What every handle to one process shares, its waits sleeping on it too. Guarded by the
// dispatcher lock.
struct ProcessState : WaitPoint {
    pid_t pid = 0;
    // Spawn sets it for children too, where TerminateProcess uses it. At -1 there is no
    // descriptor: HasEnded cannot notice the end by itself, and TerminateProcess falls back to the
    // bare id. Owned by this state.
    int pidfd = -1;      // for processes this process did not start
    // Keeps HasEnded from polling. A child's descriptor turns readable before Reap has stored the
    // status, so a poll would settle on a wrong exit code.
    bool child = false;  // started here: the reaper thread collects its status
    bool exited = false;
    DWORD exitCode = STILL_ACTIVE;
    // Needed because a process killed by a signal leaves no exit code of its own; a wait status
    // only carries the signal number.
    std::optional<DWORD> imposed;  // the code TerminateProcess gave it

    // Runs when the last handle object and, for a child, the Reap thread have let go of the state,
    // so no wait or signal can still be using the descriptor.
    ~ProcessState() {
        if (pidfd >= 0) close(pidfd);
    }

    // With the dispatcher lock held.
    bool HasEnded() {
        // A process descriptor polls readable once its process has ended. The zero timeout
        // matters, as the dispatcher lock is held and must not be kept through a sleep.
        if (!exited && !child && pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            if (poll(&p, 1, 0) > 0) {
                exited = true;
                // Only a parent can collect an exit status, so a process opened by id reports 0
                // unless TerminateProcess was called on this state.
                exitCode = imposed.value_or(0);
            }
        }
        return exited;
    }
};

// The processes this process holds handles to, by id, so that OpenProcess of a child shares
// what the reaper learns.
struct ProcessTable {
    std::mutex lock;
    // Weak, so that the table does not keep descriptors open after the last handle is closed.
    std::map<pid_t, std::weak_ptr<ProcessState>> byPid;
};

// Allocated on first use and never freed, so threads still running while static objects are
// destroyed can go on using it.
ProcessTable& Processes() {
    static auto* table = new ProcessTable;
    return *table;
}

// One handle's view of a process. Several objects may share a state: Spawn makes two, for the
// process and thread handles, and OpenProcess adds more.
class ProcessObject : public KernelObject {
public:
    explicit ProcessObject(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}
    bool Waitable() const override { return true; }
    // Once ended a process stays signalled: every wait on it succeeds.
    WaitResult TryAcquire() override {
        return state_->HasEnded() ? WaitResult::Acquired : WaitResult::NotReady;
    }
    bool Ready() override { return state_->HasEnded(); }
    // The end of a process this one did not start shows only when a waiter looks.
    bool CrossProcess() const override { return !state_->child; }
    // Waits register on the shared state and not on this object, so the single WakeWaiters in Reap
    // reaches waiters on every handle to the process.
    void WaitPoints(std::vector<WaitPoint*>& out) override { out.push_back(state_.get()); }
    const std::shared_ptr<ProcessState>& State() const { return state_; }

private:
    std::shared_ptr<ProcessState> state_;
};

// A normal exit wins over an imposed code, for a process that finished before the kill reached it.
// The host keeps only the low eight bits, so exit(300) reads as 44. Death by signal 9 gives the
// imposed code, or 128 + 9 = 137 without one.
DWORD ExitCodeOf(int status, const ProcessState& state) {
    if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
    if (state.imposed) return *state.imposed;
    return WIFSIGNALED(status) ? 128u + static_cast<DWORD>(WTERMSIG(status)) : 0u;
}

// Body of the thread that Spawn starts per child. It blocks in waitpid without the dispatcher
// lock, and holding the state by shared_ptr lets it finish, and the child be collected, even after
// the handles are closed.
void Reap(std::shared_ptr<ProcessState> state) {
    int status = 0;
    pid_t r;
    do {
        r = waitpid(state->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // The flag, the code and the wake-up happen under one lock, so a waiter cannot check, see a
    // running process and fall asleep between them. When waitpid failed there is no status to
    // read, and the imposed code or 0 stands in.
    std::lock_guard<std::mutex> guard(DispatchLock());
    state->exited = true;
    state->exitCode = r < 0 ? state->imposed.value_or(0) : ExitCodeOf(status, *state);
    WakeWaiters(*state);
}

int OpenPidfd(pid_t pid) {
    int fd = pid > 0 ? static_cast<int>(syscall(SYS_pidfd_open, pid, 0)) : -1;
    if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
    return fd;
}

// Each insertion first sweeps out expired entries, which keeps the map from growing with every
// process ever started. An entry left under a reused id is replaced.
void Remember(const std::shared_ptr<ProcessState>& state) {
    ProcessTable& table = Processes();
    std::lock_guard<std::mutex> guard(table.lock);
    std::erase_if(table.byPid, [](const auto& entry) { return entry.second.expired(); });
    table.byPid[state->pid] = state;
}

// ---- Paths

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The host file of an installed program, or a Windows error.
DWORD FindProgram(std::u16string_view devicePath, ResolvedPath& resolved) {
    // The name is tried as written first, and only then with ".exe" added. Success fills resolved
    // with the file actually found, which is why callers take the device path from there and not
    // from their own text.
    DWORD err = ResolveDevicePath(devicePath, false, resolved);
    if (err == 0 && IsFile(resolved.host)) return 0;
    // Only a dot in the last component counts as an extension: "\My.App\tool" is retried as
    // "\My.App\tool.exe", while "\Windows\tool.dat" is not retried.
    size_t lastPart = devicePath.find_last_of(u"\\/");
    lastPart = lastPart == std::u16string_view::npos ? 0 : lastPart + 1;
    if (devicePath.find(u'.', lastPart) == std::u16string_view::npos) {
        ResolvedPath withExe;
        std::u16string name(devicePath);
        name += u".exe";
        if (ResolveDevicePath(name, false, withExe) == 0 && IsFile(withExe.host)) {
            resolved = withExe;
            return 0;
        }
    }
    // Errors describe the name as the caller wrote it; a failed ".exe" attempt leaves no trace. A
    // folder is told apart from a missing file.
    if (err != 0) return err;
    std::error_code ec;
    if (fs::is_directory(resolved.host, ec)) return ERROR_ACCESS_DENIED;
    return ErrorFromErrno(ENOENT, resolved.host);
}

// The host file to execute for a program file: the file itself, or a launcher's target.
DWORD ExecutableOf(const fs::path& file, fs::path& executable) {
    std::ifstream in(file, std::ios::binary);
    std::string first;
    if (std::getline(in, first) &&
        (first == kLauncherMagic || first == std::string(kLauncherMagic) + "\r")) {
        std::string target;
        std::getline(in, target);
        // Tolerates launchers written with Windows line ends. What remains must be an absolute
        // host path; an absent second line leaves target empty and is refused as well.
        while (!target.empty() && (target.back() == '\r' || target.back() == ' '))
            target.pop_back();
        if (target.empty() || target[0] != '/') return ERROR_BAD_EXE_FORMAT;
        executable = target;
        return access(target.c_str(), X_OK) == 0 ? 0 : static_cast<DWORD>(ERROR_FILE_NOT_FOUND);
    }
    // An ordinary file must carry the host's execute permission; without it the file counts as no
    // program at all.
    if (access(file.c_str(), X_OK) != 0) return ERROR_BAD_EXE_FORMAT;
    executable = file;
    return 0;
}

// The result stays absolute: "\Windows\a.exe" gives "\Windows", "\a.exe" gives "\", and "C:\a.exe"
// gives "C:\", because a bare "C:" would mean the current directory on that drive.
std::u16string FolderOf(const std::u16string& devicePath) {
    size_t slash = devicePath.find_last_of(u'\\');
    if (slash == std::u16string::npos) return u"\\";
    std::u16string folder = devicePath.substr(0, slash);
    if (folder.empty() || (folder.size() == 2 && folder[1] == u':')) folder += u'\\';
    return folder;
}

// The program named by a command line without an application name, and the rest of the line.
DWORD ProgramFromCommandLine(std::u16string_view line, ResolvedPath& program,
                             std::u16string_view& rest) {
    size_t start = line.find_first_not_of(u" \t");
    if (start == std::u16string_view::npos) return ERROR_PATH_NOT_FOUND;
    line.remove_prefix(start);
    if (line[0] == u'"') {
        size_t close = line.find(u'"', 1);
        // Without a closing quote the rest of the line is the name and no arguments remain.
        std::u16string_view name = line.substr(1, close == line.npos ? line.npos : close - 1);
        rest = close == line.npos ? std::u16string_view{} : line.substr(close + 1);
        return FindProgram(name, program);
    }
    // An unquoted name may hold blanks: try each blank as its end, shortest first.
    DWORD firstError = 0;
    // For "\Program Files\x.exe /a" this tries "\Program", then "\Program Files\x.exe", and leaves
    // " /a" as the rest. Each try goes through FindProgram, so an existing "\Program.exe" would
    // win. The loop ends only by returning: at npos the whole line has been tried.
    for (size_t end = line.find_first_of(u" \t");; end = line.find_first_of(u" \t", end + 1)) {
        std::u16string_view name = line.substr(0, end);
        DWORD err = FindProgram(name, program);
        if (err == 0) {
            rest = end == line.npos ? std::u16string_view{} : line.substr(end);
            return 0;
        }
        // The error of the shortest candidate is reported, as the longer ones usually contain
        // arguments.
        if (firstError == 0) firstError = err;
        if (end == line.npos) return firstError;
    }
}

std::string EnvEntry(const char* name, const std::string& value) {
    return std::string(name) + "=" + value;
}

// The name under which a started program finds the descriptor of its own image's hold.
constexpr char kImageHoldVariable[] = "HOST_IMAGE_HOLD";

// A program keeps the hold on its image that the process which started it handed over until
// it ends, and passes it on to none of the programs it starts itself.
[[maybe_unused]] const bool g_imageHoldKept = [] {
    // Runs during static initialisation. The variable is removed before its value is checked, so
    // even a malformed one is not left in the environment.
    const char* given = std::getenv(kImageHoldVariable);
    if (given == nullptr) return false;
    char* end = nullptr;
    long fd = std::strtol(given, &end, 10);
    unsetenv(kImageHoldVariable);
    // The whole value must be a number, and 0 to 2 are refused because they are the standard
    // streams. A descriptor that is not open makes fcntl fail, which yields false.
    return end != given && *end == 0 && fd > 2 &&
           fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) == 0;
}();

// file: the program's file in the device (the program itself, or its launcher), which is held
// as a loaded image for as long as the program runs.
DWORD Spawn(const fs::path& executable, const fs::path& file, const std::u16string& deviceProgram,
            const std::vector<std::u16string>& arguments, const std::u16string& currentDirectory,
            PROCESS_INFORMATION& info) {
    std::vector<std::string> argv{WideToUtf8(deviceProgram)};
    for (const auto& a : arguments) argv.push_back(WideToUtf8(a));
    // The pointers are taken only once argv is complete: another push_back could move the strings
    // and leave them dangling. The same order is kept for env and envPtrs below.
    std::vector<char*> argvPtrs;
    for (auto& a : argv) argvPtrs.push_back(a.data());
    argvPtrs.push_back(nullptr);

    // Variables dropped from the inherited environment and then set anew where there is a value. A
    // leftover copy would come earlier in the list and hide the new value from getenv.
    static constexpr const char* kOwn[] = {"HOST_DEVICE", "HOST_CURRENT_DIRECTORY",
                                           "HOST_MODULE_FILE", kImageHoldVariable};
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        bool own = false;
        for (const char* name : kOwn) {
            size_t n = std::strlen(name);
            // The '=' check compares whole names, so "HOST_DEVICE_X=1" is not taken for
            // "HOST_DEVICE".
            own = own || (std::strncmp(*e, name, n) == 0 && (*e)[n] == '=');
        }
        if (!own) env.emplace_back(*e);
    }
    env.push_back(EnvEntry("HOST_DEVICE", DeviceRoot().string()));
    env.push_back(EnvEntry("HOST_CURRENT_DIRECTORY", WideToUtf8(currentDirectory)));
    env.push_back(EnvEntry("HOST_MODULE_FILE", WideToUtf8(deviceProgram)));
    // The hold is taken here, before the program runs, and lives on in the program: the one
    // open is shared by this descriptor and the program's copy of it.
    const int hold = HoldImage(file);
    // Failing to get a hold does not stop the start; the program then runs without one.
    if (hold >= 0) env.push_back(EnvEntry(kImageHoldVariable, std::to_string(hold)));
    std::vector<char*> envPtrs;
    for (auto& e : env) envPtrs.push_back(e.data());
    envPtrs.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // Signal masks and ignored signals survive an exec, so the program is given an empty mask and
    // default handling whatever this thread has set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Onto itself: the program's copy loses close-on-exec, this process's keeps it.
    if (hold >= 0) posix_spawn_file_actions_adddup2(&actions, hold, hold);
    pid_t pid = 0;
    int rc =
        posix_spawn(&pid, executable.c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // On success the program now has its own copy, and keeping this one would hold the image after
    // the program ends. On failure this releases the hold.
    if (hold >= 0) close(hold);
    // posix_spawn returns the error number itself, so errno is not consulted. Numbers not listed
    // here come out as ERROR_NOT_ENOUGH_MEMORY.
    if (rc != 0)
        return rc == ENOENT    ? ERROR_FILE_NOT_FOUND
               : rc == EACCES  ? ERROR_ACCESS_DENIED
               : rc == ENOEXEC ? ERROR_BAD_EXE_FORMAT
                               : ERROR_NOT_ENOUGH_MEMORY;

    auto state = std::make_shared<ProcessState>();
    state->pid = pid;
    state->child = true;
    // Not yet reaped, so the id still names our child: the descriptor keeps TerminateProcess
    // from reaching another process that takes the id over later.
    state->pidfd = OpenPidfd(pid);
    Remember(state);
    // Started after the descriptor is open, because the thread's waitpid frees the id for reuse.
    std::thread(Reap, state).detach();
    // Both handles stand for the whole process: a wait on hThread ends when the process does. The
    // caller has to close the two separately.
    info.hProcess = AddHandle(std::make_shared<ProcessObject>(state));
    info.hThread = AddHandle(std::make_shared<ProcessObject>(state));
    info.dwProcessId = static_cast<DWORD>(pid);
    info.dwThreadId = static_cast<DWORD>(pid);
    return 0;
}

BOOL Create(LPCWSTR application, std::u16string_view commandLine, LPVOID environment,
            LPCWSTR currentDirectory, LPPROCESS_INFORMATION info) {
    // A caller's own environment block is refused, not ignored. An application name or a non-empty
    // command line is enough to go on.
    if (info == nullptr || environment != nullptr ||
        (application == nullptr && commandLine.empty())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ResolvedPath program;
    // With an application name the whole command line is arguments; otherwise
    // ProgramFromCommandLine cuts the program's name off the front.
    std::u16string_view arguments = commandLine;
    DWORD err = application != nullptr ? FindProgram(application, program)
                                       : ProgramFromCommandLine(commandLine, program, arguments);
    std::u16string start;
    if (err == 0 && currentDirectory != nullptr) {
        ResolvedPath dir;
        err = ResolveDevicePath(currentDirectory, false, dir);
        std::error_code ec;
        if (err == 0 && !fs::is_directory(dir.host, ec)) err = ERROR_DIRECTORY;
        start = dir.device;
    }
    fs::path executable;
    if (err == 0) err = ExecutableOf(program.host, executable);
    if (err == 0) {
        // Without a directory from the caller, the program starts in its own folder and not in
        // this process's current directory.
        if (start.empty()) start = FolderOf(program.device);
        err = Spawn(executable, program.host, program.device, SplitCommandLine(arguments), start,
                    *info);
    }
    if (err != 0) {
        SetLastError(err);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// A process that a test made unkillable: HKEY_LOCAL_MACHINE "Host\Failures" `TerminateProcess`
// names it by its id or its image name.
bool TerminationRefused(pid_t pid) {
    if (win::FailureAsked(u"TerminateProcess", Utf8ToWide(std::to_string(pid)))) return true;
    // An image name is only known through the process list, so an id that is not listed there is
    // not refused.
    for (const ProcessRecord& record : DeviceProcesses())
        if (static_cast<pid_t>(record.pid) == pid)
            return win::FailureAsked(u"TerminateProcess", record.exeFile);
    return false;
}

namespace {

// Null both for a number that is not open and for a handle to another kind of object. The last
// error is already set, so callers just return FALSE.
std::shared_ptr<ProcessObject> LookupProcess(HANDLE h) {
    auto object = LookupHandleAs<ProcessObject>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

// ---- Module names

// The device path of a host file below the device's fs/, if it lies there.
std::optional<std::u16string> DevicePathOf(const fs::path& file) {
    // Both paths are canonicalised, so a device root reached through a symbolic link still matches
    // component by component. With the root at /d/fs, /d/fs/Windows/a.so becomes "\Windows\a.so";
    // the root itself names no file and gives nothing.
    std::error_code ec;
    fs::path root = fs::weakly_canonical(DeviceRoot() / "fs", ec);
    if (ec) return std::nullopt;
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (ec) return std::nullopt;
    auto [r, p] = std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    if (r != root.end() || p == canonical.end()) return std::nullopt;
    std::u16string device;
    HOST_STRING_COPY_FALSE_REPORTS_BEGIN
    // GCC 12 reports the inlined string copies here falsely (bounds, overlap, size).
    for (; p != canonical.end(); ++p) device += u"\\" + Utf8ToWide(p->string());
    HOST_STRING_COPY_FALSE_REPORTS_END
    return device;
}

std::u16string ModuleDevicePath(const ModuleObject& module) {
    fs::path file = module.file;
    if (module.program) {
        // Spawn passes the program's device path here. For a program started through a launcher,
        // /proc/self/exe would name the target and not the file in the device.
        if (const char* own = std::getenv("HOST_MODULE_FILE"); own != nullptr && *own != 0)
            return Utf8ToWide(own);
        std::error_code ec;
        file = fs::read_symlink("/proc/self/exe", ec);
    }
    if (auto device = DevicePathOf(file)) return *device;
    // A file outside the device is shown as if it lay in "\Windows": a library /usr/lib/X.so
    // becomes "\Windows\X.dll".
    std::string name = file.filename().string();
    // Libraries are "X.dll" to the system and X.so on the host.
    if (!module.program && name.size() > 3 && name.ends_with(".so"))
        name = name.substr(0, name.size() - 3) + ".dll";
    return u"\\Windows\\" + Utf8ToWide(name);
}

// Sizes count characters including the terminating NUL. "\a.exe" has 6: a size of 7 copies it all
// and returns 6, while a size of 6 stores 5 and a NUL, sets the error and returns 6. A result
// equal to the size therefore means the name was cut.
template <class Char>
DWORD CopyName(const std::basic_string<Char>& name, Char* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (name.size() < size) {
        std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(Char));
        return static_cast<DWORD>(name.size());
    }
    std::memcpy(buffer, name.data(), (size - 1) * sizeof(Char));
    buffer[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

bool ModuleName(HMODULE h, std::u16string& name) {
    auto module = ModuleFromHandle(h);
    if (!module) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return false;
    }
    name = ModuleDevicePath(*module);
    return true;
}

}  // namespace

// Writes an argument so that SplitCommandLine reads it back unchanged. Backslashes are literal
// unless a quote follows, so text without blanks or quotes needs nothing; an empty argument must
// become "" or it would vanish.
std::u16string QuoteArgument(std::u16string_view arg) {
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos)
        return std::u16string(arg);
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are counted until the next character shows their meaning. Before a quote
        // they are doubled and one more escapes the quote, so one backslash and a quote become
        // three and a quote.
        out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, u'\\');
    return out + u"\"";
}

std::u16string ProgramOfCommandLine(std::u16string_view command) {
    size_t start = command.find_first_not_of(u" \t");
    if (start == std::u16string_view::npos) return {};
    command.remove_prefix(start);
    // With no closing quote the count becomes huge and substr stops at the end of the text.
    if (command[0] == u'"') return std::u16string(command.substr(1, command.find(u'"', 1) - 1));
    // Unlike ProgramFromCommandLine this never looks at the disk. It cuts after the first ".exe"
    // that ends a word, so "\Program Files\x.exe /a" gives "\Program Files\x.exe"; without one,
    // the first word is the name.
    for (size_t i = 0; i + 4 <= command.size(); ++i) {
        bool ends = i + 4 == command.size() || command[i + 4] == u' ' || command[i + 4] == u'\t';
        if (ends && EqualNoCase(command.substr(i, 4), u".exe"))
            return std::u16string(command.substr(0, i + 4));
    }
    return std::u16string(command.substr(0, command.find_first_of(u" \t")));
}

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> words;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= n) break;
        // The word exists before it has any characters, so a pair of quotes alone yields an empty
        // argument. A quote left open runs to the end of the line.
        std::u16string word;
        bool quoted = false;
        while (i < n) {
            char16_t c = line[i];
            if (!quoted && (c == u' ' || c == u'\t')) break;
            if (c == u'\\') {
                size_t count = 0;
                while (i < n && line[i] == u'\\') ++count, ++i;
                // Before a quote, backslashes count in pairs: two give one backslash and leave the
                // quote to open or close, three give one backslash and a literal quote.
                if (i < n && line[i] == u'"') {
                    word.append(count / 2, u'\\');
                    if (count % 2 == 1) {
                        word.push_back(u'"');
                        ++i;
                    }
                } else {
                    word.append(count, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // Inside quotes a doubled quote is a literal one and quoting goes on: "a""b" reads
                // as a"b.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    word.push_back(u'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            word.push_back(c);
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace host

// The unnamed parameters (security attributes, handle inheritance, creation flags and startup
// information) have no effect here.
HOSTAPI BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                            LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID lpEnvironment,
                            LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW,
                            LPPROCESS_INFORMATION lpProcessInformation) {
    std::u16string_view line = lpCommandLine != nullptr ? lpCommandLine : u"";
    return host::Create(lpApplicationName, line, lpEnvironment, lpCurrentDirectory,
                        lpProcessInformation);
}

HOSTAPI BOOL CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                            LPSECURITY_ATTRIBUTES lpProcessAttributes,
                            LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                            DWORD dwCreationFlags, LPVOID lpEnvironment, LPCSTR lpCurrentDirectory,
                            LPSTARTUPINFOA, LPPROCESS_INFORMATION lpProcessInformation) {
    // The W form may write to its command line, so it gets a copy of its own.
    std::u16string line = host::WideArg(lpCommandLine).Text();
    return CreateProcessW(host::WideArg(lpApplicationName),
                          lpCommandLine != nullptr ? line.data() : nullptr, lpProcessAttributes,
                          lpThreadAttributes, bInheritHandles, dwCreationFlags, lpEnvironment,
                          host::WideArg(lpCurrentDirectory), nullptr, lpProcessInformation);
}

// Results above 31 mean success to callers of WinExec, hence the 33 at the end; the error values
// returned are all below that.
HOSTAPI UINT WinExec(LPCSTR lpCmdLine, UINT) {
    const std::u16string line = host::WideArg(lpCmdLine).Text();
    const std::u16string program = host::ProgramOfCommandLine(line);
    // Also covers null-like and blank lines, so the text below has a first non-blank character to
    // index.
    if (program.empty()) return ERROR_FILE_NOT_FOUND;
    std::u16string_view rest = line;
    rest.remove_prefix(rest.find_first_not_of(u" \t"));
    if (rest[0] == u'"') {
        size_t close = rest.find(u'"', 1);
        rest = close == rest.npos ? std::u16string_view() : rest.substr(close + 1);
    } else {
        // An unquoted program is an exact prefix of the trimmed line: "calc.exe 5" leaves " 5".
        rest.remove_prefix(program.size());
    }
    // A first word followed by more is taken as written: "C:\Program Files\x" never runs
    // "C:\Program.exe".
    size_t name = program.find_last_of(u"\\/");
    // Whether the last component lacks a dot, and so would get ".exe" tried by FindProgram.
    bool bare = program.find(u'.', name == program.npos ? 0 : name) == program.npos;
    if (bare && rest.find_first_not_of(u" \t") != rest.npos) {
        host::ResolvedPath exact;
        if (host::ResolveDevicePath(program, false, exact) != 0 || !host::IsFile(exact.host))
            return ERROR_FILE_NOT_FOUND;
    }
    PROCESS_INFORMATION info{};
    if (!host::Create(program.c_str(), rest, nullptr, nullptr, &info)) {
        switch (GetLastError()) {
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
                return GetLastError();
            case ERROR_BAD_EXE_FORMAT:
                return 11;  // ERROR_BAD_FORMAT
            default:
                return 0;
        }
    }
    // Closing the handles does not end the program; its Reap thread still holds the state and
    // collects it.
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return 33;
}

HOSTAPI HANDLE OpenProcess(DWORD, BOOL, DWORD dwProcessId) {
    pid_t pid = static_cast<pid_t>(dwProcessId);
    std::shared_ptr<host::ProcessState> state;
    {
        // The table lock is released before the dispatcher lock is taken, so the two are never
        // nested here.
        auto& table = host::Processes();
        std::lock_guard<std::mutex> guard(table.lock);
        if (auto it = table.byPid.find(pid); it != table.byPid.end()) state = it->second.lock();
    }
    if (state) {
        // A process that has ended no longer owns its id.
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        // The id may belong to someone else by now, so the lookup starts afresh below.
        if (state->HasEnded()) state.reset();
    }
    if (!state) {
        // Only processes of this device are known here, and only the user's own may be held.
        if (!host::IsDeviceProcess(dwProcessId)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        struct stat owner {};
        std::string dir = "/proc/" + std::to_string(pid);
        if (stat(dir.c_str(), &owner) != 0 || owner.st_uid != getuid()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        int pidfd = host::OpenPidfd(pid);
        if (pidfd < 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // child stays false, which makes HasEnded poll the descriptor and CrossProcess tell
        // waiters to look again.
        state = std::make_shared<host::ProcessState>();
        state->pid = pid;
        state->pidfd = pidfd;
        host::Remember(state);
    }
    return host::AddHandle(std::make_shared<host::ProcessObject>(state));
}

HOSTAPI BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    if (lpExitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Answered before the handle table is asked: a process that can make this call is still
    // running.
    if (hProcess == GetCurrentProcess()) {
        *lpExitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto process = host::LookupProcess(hProcess);
    if (!process) return FALSE;
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    auto& state = *process->State();
    *lpExitCode = state.HasEnded() ? state.exitCode : STILL_ACTIVE;
    return TRUE;
}

HOSTAPI BOOL TerminateProcess(HANDLE hProcess, UINT uExitCode) {
    // Ends at once, without exit handlers or static destructors.
    if (hProcess == GetCurrentProcess()) std::_Exit(static_cast<int>(uExitCode));
    auto process = host::LookupProcess(hProcess);
    if (!process) return FALSE;
    auto& state = *process->State();
    {
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        if (state.HasEnded()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (host::TerminationRefused(state.pid)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        // Recorded before the signal goes out: once the process dies, Reap or HasEnded may fix the
        // exit code immediately.
        std::lock_guard<std::mutex> guard(host::DispatchLock());
        state.imposed = uExitCode;
    }
    int rc =
        state.pidfd >= 0
            ? static_cast<int>(syscall(SYS_pidfd_send_signal, state.pidfd, SIGKILL, nullptr, 0))
            : kill(state.pid, SIGKILL);
    // ESRCH means the process ended by itself in the meantime, which counts as success. The call
    // does not wait for the end, so a handle may still be unsignalled when it returns.
    if (rc != 0 && errno != ESRCH) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

HOSTAPI DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::u16string name;
    if (!host::ModuleName(hModule, name)) return 0;
    return host::CopyName(name, lpFilename, nSize);
}

HOSTAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::u16string name;
    if (!host::ModuleName(hModule, name)) return 0;
    // Converted before it is measured, so nSize and the result count bytes of the ANSI text.
    return host::CopyName(host::WideToAnsi(name), lpFilename, nSize);
}
