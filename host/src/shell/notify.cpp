// The handheld's user notifications: kept in the device (run/notify/), one file each named by
// its handle in hexadecimal, so that a notification set by an installer outlives it and every
// process of the device sees it. A file is written beside its place and renamed into it, so a
// reader never sees half of one; handles come from a counter kept under a lock file, so a
// cleared handle is never given again.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/shell.h"
#include "util/utf.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Stores, replaces, lists and removes event notifications as text files of four lines: type,
// event, application and arguments. CeSetUserNotificationEx checks the trigger, takes NotifyLock,
// reuses the caller's handle or draws one from NextHandle, and writes the record;
// CeClearUserNotification deletes it by handle. DeviceUserNotifications takes no lock and relies
// on WriteText renaming complete files into place. Records, counter and lock share one directory,
// so names tell them apart. The size 52 is accepted for a trigger beside the size of the structure
// itself.
constexpr DWORD kHandheldTriggerSize = 52;

fs::path NotifyDir() {
    fs::path dir = DeviceRunDir() / "notify";
    // The error is dropped here; a directory that could not be made shows when a file in it fails
    // to open.
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

fs::path RecordPath(DWORD handle) {
    char name[16];
    // Handle 26 becomes "0000001a". The fixed width matters, because the listing accepts only
    // names of eight characters.
    std::snprintf(name, sizeof name, "%08x", handle);
    return NotifyDir() / name;
}

// Holds the device's notification lock for its life.
class NotifyLock {
public:
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, which would otherwise go
    // on holding the lock.
    NotifyLock() : fd_(open((NotifyDir() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~NotifyLock() {
        // Closing the descriptor releases the lock. Copies are forbidden because a second object
        // would close the same descriptor again.
        if (fd_ >= 0) close(fd_);
    }
    NotifyLock(const NotifyLock&) = delete;
    NotifyLock& operator=(const NotifyLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// A file that cannot be read gives an empty text, which NextHandle takes as no counter yet and
// ParseRecord refuses.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteText(const fs::path& path, const std::string& text) {
    // The temporary name is the same for every writer of a path, so callers must hold NotifyLock.
    fs::path fresh = path;
    fresh += ".new";
    {
        std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(fresh, path, ec);
    return !ec;
}

// The next handle, from the counter file; 0 when it cannot be kept.
DWORD NextHandle() {
    fs::path counter = NotifyDir() / "next";
    unsigned long next = std::strtoul(ReadText(counter).c_str(), nullptr, 10);
    // A missing or unreadable counter reads as 0 and starts at 1. Handles stay between 1 and
    // 0xFFFFFFFE, because 0 means no handle.
    if (next == 0 || next > 0xFFFFFFFEul) next = 1;
    // The raised counter is stored before the handle is used, so if the record then fails, its
    // number is skipped and not given out twice.
    if (!WriteText(counter, std::to_string(next + 1))) return 0;
    return static_cast<DWORD>(next);
}

// A line break inside a text would add a line to the record and make ParseRecord refuse it. The
// unsigned cast lets the bytes of UTF-8 letters through.
bool HasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool ParseRecord(const std::string& text, UserNotificationRecord& record) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // Every line must end in a line break, so a text cut short is refused. Empty arguments
        // still count as the fourth line.
        if (end == std::string::npos) return false;
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.size() != 4) return false;
    record.type = std::strtoul(lines[0].c_str(), nullptr, 10);
    record.event = std::strtoul(lines[1].c_str(), nullptr, 10);
    record.application = lines[2];
    record.arguments = lines[3];
    return true;
}

}  // namespace

std::vector<UserNotificationRecord> DeviceUserNotifications() {
    std::vector<UserNotificationRecord> out;
    std::error_code ec;
    // With the error code given, a directory that cannot be opened makes the loop run zero times.
    for (const fs::directory_entry& entry : fs::directory_iterator(NotifyDir(), ec)) {
        std::string name = entry.path().filename().string();
        char* end = nullptr;
        unsigned long handle = std::strtoul(name.c_str(), &end, 16);
        // Passes over "lock", "next" and temporary files: "0000001a.new" has twelve characters.
        // Eight characters that are not all hexadecimal stop the number early and fail the test on
        // end.
        if (name.size() != 8 || *end != 0 || handle == 0) continue;
        UserNotificationRecord record;
        if (!ParseRecord(ReadText(entry.path()), record)) continue;
        record.handle = static_cast<DWORD>(handle);
        out.push_back(std::move(record));
    }
    // A directory is read in no fixed order, so sorting by handle gives callers a steady one.
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.handle < b.handle; });
    return out;
}

}  // namespace host

HOSTAPI HANDLE CeSetUserNotificationEx(HANDLE hNotification, CE_NOTIFICATION_TRIGGER* pcnt,
                                       CE_USER_NOTIFICATION*) {
    if (pcnt == nullptr ||
        (pcnt->dwSize != host::kHandheldTriggerSize && pcnt->dwSize != sizeof *pcnt) ||
        pcnt->lpszApplication == nullptr || pcnt->lpszApplication[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only event triggers are kept; another type fails before anything is written.
    if (pcnt->dwType != CNT_EVENT) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    std::u16string application(pcnt->lpszApplication);
    std::string path = host::WideToUtf8(application);
    std::string arguments =
        pcnt->lpszArguments != nullptr ? host::WideToUtf8(pcnt->lpszArguments) : std::string();
    // The length is counted in UTF-16 units, while the control characters are looked for in the
    // UTF-8 text that goes into the file.
    if (application.size() >= MAX_PATH || host::HasControlCharacters(path) ||
        host::HasControlCharacters(arguments)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held until the return, so the test for an existing record, the counter and the write form
    // one step against other holders.
    host::NotifyLock lock;
    if (!lock.Held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    DWORD handle = hNotification;
    // A handle other than 0 asks to replace a record, which must exist; a cleared handle cannot be
    // brought back this way.
    if (handle != 0 && !std::filesystem::exists(host::RecordPath(handle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (handle == 0) handle = host::NextHandle();
    std::string text = std::to_string(pcnt->dwType) + "\n" + std::to_string(pcnt->dwEvent) + "\n" +
                       path + "\n" + arguments + "\n";
    // The handle is tested first, so no record is written when the counter could not be kept.
    if (handle == 0 || !host::WriteText(host::RecordPath(handle), text)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return handle;
}

HOSTAPI BOOL CeClearUserNotification(HANDLE hNotification) {
    host::NotifyLock lock;
    std::error_code ec;
    // remove also answers false when there is no such file, so clearing the same handle twice
    // gives ERROR_INVALID_HANDLE the second time.
    if (hNotification == 0 || !std::filesystem::remove(host::RecordPath(hNotification), ec)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
