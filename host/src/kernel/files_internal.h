// What the file functions share: the resolved form of a device path,
// errno translation, and the kernel object behind a file handle.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "host/text.h"
#include "host/wintypes.h"
#include "kernel/object.h"

namespace host {

// A device path after mapping.
struct ResolvedPath {
    std::filesystem::path host;  // below DeviceRoot()/fs
    std::u16string device;       // absolute device form: "\My Documents\a.txt", "C:\X"
    bool isRoot = false;         // "\" or a drive's root: no "." and ".." are listed there
};

// MapDevicePath with its details. With allowWildcards, '*' and '?' may appear in the last
// component (FindFirstFile patterns); the pattern is then kept as the caller spelled it.
DWORD ResolveDevicePath(std::u16string_view path, bool allowWildcards, ResolvedPath& out);

// A Windows error for an errno met on hostPath: ENOENT becomes 2 when the parent folder
// exists and 3 when it does not.
DWORD ErrorFromErrno(int err, const std::filesystem::path& hostPath);

// Copies text with its terminating NUL into a caller's buffer of size characters, Windows
// style: the length without NUL when it fits, else the size needed including the NUL.
template <class Char>
DWORD CopyOut(std::basic_string_view<Char> text, Char* buffer, DWORD size) {
    if (buffer == nullptr || size <= text.size()) return static_cast<DWORD>(text.size() + 1);
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return static_cast<DWORD>(text.size());
}

// What the file functions report of a file: stat with the birth time where the host has one
// (else the write time stands in for it).
struct FileInfo {
    mode_t mode = 0;
    uint64_t size = 0;
    struct timespec created {
    }, accessed{}, written{};
};
// stat (lstat with noFollow) with the birth time; false with errno set.
bool StatFile(const std::filesystem::path& hostPath, bool noFollow, FileInfo& info);
bool StatFd(int fd, FileInfo& info);
FILETIME ToFileTime(const struct timespec& t);
struct timespec FromFileTime(const FILETIME& t);
// FILE_ATTRIBUTE_* of a file: directory, read-only (no owner write bit), else normal.
DWORD AttributesOf(mode_t mode);

// Access bits of an open, for the share check.
enum FileAccessBits : unsigned { kAccessRead = 1, kAccessWrite = 2, kAccessDelete = 4 };

// Opens hostPath for the given access under Windows sharing rules, which hold between
// processes of the device as well as inside one. share is a FILE_SHARE_* mask. On success
// returns a descriptor (O_CLOEXEC) holding the sharing locks for as long as it stays open;
// on a conflict -1 with ERROR_SHARING_VIOLATION in error.
int OpenShared(const std::filesystem::path& hostPath, int flags, unsigned access, DWORD share,
               DWORD& error);
// Whether an open with this access would conflict with the opens of the file behind fd.
bool ShareConflict(int fd, unsigned access, DWORD share);

// Opens hostPath as a loaded image: a descriptor (O_CLOEXEC) whose open refuses, to every
// process of the device, opens for writing (ERROR_SHARING_VIOLATION) and deleting or replacing
// the file (ERROR_ACCESS_DENIED) for as long as it stays open; -1 when the file cannot be
// opened.
int HoldImage(const std::filesystem::path& hostPath);
// Whether the file behind fd is held as a loaded image by another open.
bool IsHeldImage(int fd);

// A file handle's object.
class FileObject : public KernelObject {
public:
    FileObject(int fd, unsigned access) : fd_(fd), access_(access) {}
    ~FileObject() override;
    int Fd() const { return fd_; }
    // ReadFile and WriteFile: 0 or a Windows error, with the bytes moved in done. A file reads
    // until the count or its end; devices (serial ports) read by their own rules.
    virtual DWORD Read(void* buffer, DWORD count, DWORD& done);
    virtual DWORD Write(const void* buffer, DWORD count, DWORD& done);
    unsigned Access() const { return access_; }

private:
    int fd_;
    unsigned access_;
};

}  // namespace host
