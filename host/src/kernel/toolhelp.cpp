// The process list of toolhelp, read from /proc and limited to the processes of this device.
//
// A process belongs to the device its HOST_DEVICE named when it started (its environment as
// /proc shows it), or, without one, to the device its home folder gives, as DeviceRoot()
// decides for a process. This process is judged by DeviceRoot() itself, since a test may set
// HOST_DEVICE after it started. Processes of other users whose environment cannot be read are
// not of this device.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/process.h"
#include "host/text.h"
#include "kernel/device_root.h"
#include "kernel/object.h"
#include "kernel/process_list.h"

namespace host {
namespace {

namespace fs = std::filesystem;

class Snapshot : public KernelObject {
public:
    std::vector<ProcessRecord> processes;
    size_t next = 0;
};

std::string ReadAll(const fs::path& path) {
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The value of NAME in a NUL-separated environment block; nullopt when it is not there.
std::optional<std::string> Lookup(const std::string& block, std::string_view name) {
    size_t at = 0;
    while (at < block.size()) {
        size_t end = block.find('\0', at);
        if (end == std::string::npos) end = block.size();
        std::string_view entry(block.data() + at, end - at);
        if (entry.size() > name.size() && entry[name.size()] == '=' && entry.starts_with(name))
            return std::string(entry.substr(name.size() + 1));
        at = end + 1;
    }
    return std::nullopt;
}

std::string CanonicalKey(const fs::path& path) {
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(path, ec);
    return (ec ? path : canonical).lexically_normal().string();
}

// The device a process of this environment works in, as DeviceRoot() would find it there.
template <typename Cwd>
fs::path DeviceOf(const std::string& env, Cwd cwd) {
    fs::path root = DeviceRootIn([&](const char* name) { return Lookup(env, name); });
    return root.is_absolute() ? root : cwd() / root;
}

// "Threads:" and "PPid:" of /proc/PID/status.
void ReadStatus(const fs::path& dir, ProcessRecord& record) {
    std::ifstream in(dir / "status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PPid:", 0) == 0)
            record.parent = std::strtoul(line.c_str() + 5, nullptr, 10);
        if (line.rfind("Threads:", 0) == 0)
            record.threads = std::strtoul(line.c_str() + 8, nullptr, 10);
    }
}

// The base name of the program's device path, else of the file the process runs.
std::u16string ExeFileOf(const std::string& env, const fs::path& dir) {
    std::string module = Lookup(env, "HOST_MODULE_FILE").value_or("");
    if (!module.empty()) {
        size_t slash = module.find_last_of("\\/");
        return Utf8ToWide(slash == std::string::npos ? module : module.substr(slash + 1));
    }
    std::error_code ec;
    std::string file = fs::read_symlink(dir / "exe", ec).filename().string();
    constexpr std::string_view kDeleted = " (deleted)";
    if (file.size() > kDeleted.size() && file.ends_with(kDeleted))
        file.resize(file.size() - kDeleted.size());
    return Utf8ToWide(file);
}

}  // namespace

std::vector<ProcessRecord> DeviceProcesses() {
    std::vector<ProcessRecord> out;
    const std::string device = CanonicalKey(DeviceRoot());
    const pid_t self = getpid();
    std::map<std::string, std::string> resolved;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || end == entry->d_name || *end != 0) continue;
        fs::path dir = fs::path("/proc") / entry->d_name;
        std::string block = ReadAll(dir / "environ");
        const std::string& env = block;
        if (pid != self) {
            // A process whose environment is hidden from us (or a kernel thread) has none.
            if (block.empty()) continue;
            fs::path of = DeviceOf(env, [&] {
                std::error_code ec;
                return fs::read_symlink(dir / "cwd", ec);
            });
            // Most processes name one of a few devices, or none: each is resolved once.
            auto [known, added] = resolved.try_emplace(of.string());
            if (added) known->second = CanonicalKey(of);
            if (known->second != device) continue;
        }
        ProcessRecord record;
        record.pid = static_cast<DWORD>(pid);
        ReadStatus(dir, record);
        record.exeFile = ExeFileOf(env, dir);
        // A process that ended while we looked leaves no status behind.
        if (record.threads == 0) continue;
        out.push_back(std::move(record));
    }
    closedir(proc);
    std::sort(out.begin(), out.end(),
              [](const ProcessRecord& a, const ProcessRecord& b) { return a.pid < b.pid; });
    return out;
}

bool IsDeviceProcess(DWORD pid) {
    for (const ProcessRecord& record : DeviceProcesses())
        if (record.pid == pid) return true;
    return false;
}

namespace {

BOOL Fill(HANDLE hSnapshot, LPPROCESSENTRY32W lppe, bool first) {
    auto snapshot = LookupHandleAs<Snapshot>(hSnapshot);
    if (!snapshot) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lppe == nullptr || lppe->dwSize < sizeof(PROCESSENTRY32W)) {
        SetLastError(ERROR_BAD_LENGTH);
        return FALSE;
    }
    if (first) snapshot->next = 0;
    if (snapshot->next >= snapshot->processes.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    const ProcessRecord& record = snapshot->processes[snapshot->next++];
    DWORD size = lppe->dwSize;
    *lppe = PROCESSENTRY32W{};
    lppe->dwSize = size;
    lppe->cntUsage = 1;
    lppe->th32ProcessID = record.pid;
    lppe->cntThreads = record.threads;
    lppe->th32ParentProcessID = record.parent;
    lppe->pcPriClassBase = 8;
    size_t chars = std::min(record.exeFile.size(), static_cast<size_t>(MAX_PATH - 1));
    std::copy_n(record.exeFile.begin(), chars, lppe->szExeFile);
    lppe->szExeFile[chars] = 0;
    return TRUE;
}

}  // namespace
}  // namespace host

HOSTAPI HANDLE CreateToolhelp32Snapshot(DWORD dwFlags, DWORD) {
    if ((dwFlags & TH32CS_SNAPPROCESS) == 0 || (dwFlags & ~DWORD{TH32CS_SNAPPROCESS}) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto snapshot = std::make_shared<host::Snapshot>();
    snapshot->processes = host::DeviceProcesses();
    return host::AddHandle(std::move(snapshot));
}

HOSTAPI BOOL Process32FirstW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
    return host::Fill(hSnapshot, lppe, true);
}

HOSTAPI BOOL Process32NextW(HANDLE hSnapshot, LPPROCESSENTRY32W lppe) {
    return host::Fill(hSnapshot, lppe, false);
}

HOSTAPI BOOL CloseToolhelp32Snapshot(HANDLE hSnapshot) {
    if (!host::LookupHandleAs<host::Snapshot>(hSnapshot)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hSnapshot);
}
