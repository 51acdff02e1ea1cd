// File handles and whole-file operations over the device's paths.
//
// Sharing: every open of a file with data access holds open-file-description locks on bytes
// far past any data (they lock nothing a reader sees): one byte per kind of access it has
// (read, write, delete) and one per kind it denies. A new open asks whether anyone holds a
// "denies" byte for an access it wants, or an "has" byte for an access it does not share.
// OFD locks conflict between any two opens, in one process or two, and vanish with the last
// descriptor of the open, also when the process dies. The check and the taking happen under
// flock on the file, so two opens cannot both pass.
//
// A loaded image (a library LoadLibrary loaded, or the file a program was started from) is an
// open of the same kind: it reads and denies writing and deleting, so that no process of the
// device can write over what some process maps, and it holds one more byte saying that it is
// an image, which deleting it or replacing it by a move answers with ERROR_ACCESS_DENIED.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "comm/port.h"
#include "host/base.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "util/codepage.h"
#include "util/errno_map.h"
#include "util/utf.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Three groups of lock bytes: "has" at + 0 to + 2, "denies" at + 8 to + 10 in the same order of
// kinds, and the image mark at + 16. Denying write is thus byte kHasBase + 9. Every process of the
// device must use the same layout.
constexpr off_t kHasBase = off_t(1) << 62;  // + 0 read, + 1 write, + 2 delete
constexpr off_t kDeniesBase = kHasBase + 8;
constexpr off_t kImage = kHasBase + 16;
constexpr unsigned kKinds[] = {kAccessRead, kAccessWrite, kAccessDelete};

// FILE_SHARE_READ/WRITE/DELETE have the bit values of kAccessRead/Write/Delete.
static_assert(FILE_SHARE_READ == kAccessRead && FILE_SHARE_WRITE == kAccessWrite &&
              FILE_SHARE_DELETE == kAccessDelete);

// Takes exactly one kind bit; whatever is neither read nor write lands on the delete byte.
off_t KindIndex(unsigned kind) {
    return kind == kAccessRead ? 0 : kind == kAccessWrite ? 1 : 2;
}

// Asks whether another open holds the byte, without taking it. The probe is for a write lock
// because that conflicts with the shared locks HoldShared takes; the kernel sets l_type to F_UNLCK
// when nothing conflicts. Locks of fd's own open do not count. The empty initialiser matters: OFD
// commands require l_pid to be 0.
bool Held(int fd, off_t at) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

// A read lock, so that any number of opens can hold the same byte. The kernel grants one only on a
// descriptor open for reading, which is why files to be written are opened O_RDWR and not
// O_WRONLY.
bool HoldShared(int fd, off_t at) {
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// Only the owner's bit counts: mode 0464 is read-only although the group may write.
bool IsReadOnly(mode_t mode) {
    return (mode & S_IWUSR) == 0;
}

// Whether the file at hostPath (not followed if a link) is a loaded image.
bool IsHeldImageFile(const fs::path& hostPath) {
    // Takes no share bytes, so this look does not disturb other opens. With O_NOFOLLOW a symbolic
    // link fails to open and counts as no image.
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool held = Held(fd, kImage);
    close(fd);
    return held;
}

void Fail(DWORD error) {
    SetLastError(error);
}

// On null the last error is already set, so callers just return their failure value.
std::shared_ptr<FileObject> FileOf(HANDLE h) {
    auto file = LookupHandleAs<FileObject>(h);
    if (!file) Fail(ERROR_INVALID_HANDLE);
    return file;
}

// Reduces the Windows rights to the three kinds that sharing knows. GENERIC_ALL gives all three;
// GENERIC_READ | DELETE gives read and delete. Other bits add nothing, so a request with only
// those opens the file with access 0 and stays out of the sharing rules.
unsigned AccessOf(DWORD desired) {
    unsigned access = 0;
    if (desired & (GENERIC_READ | GENERIC_ALL)) access |= kAccessRead;
    if (desired & (GENERIC_WRITE | GENERIC_ALL)) access |= kAccessWrite;
    if (desired & (DELETE | GENERIC_ALL)) access |= kAccessDelete;
    return access;
}

// On false the last error is set and out is not to be used.
bool Resolve(LPCWSTR path, ResolvedPath& out) {
    if (path == nullptr) {
        Fail(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (DWORD err = ResolveDevicePath(path, false, out)) {
        Fail(err);
        return false;
    }
    return true;
}

}  // namespace

// The object owns its descriptor. Closing it is also what releases the share bytes of the open.
FileObject::~FileObject() {
    close(fd_);
}

// Goes on after short reads until count is reached or the file ends. The caller starts done at 0,
// since it is also the offset into the buffer. End of file is no error: the result is 0 and done
// is less than count. After an error, done still tells how much arrived.
DWORD FileObject::Read(void* buffer, DWORD count, DWORD& done) {
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t n = read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ErrorFromErrno(errno, {});
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return 0;
}

// Like Read, keeps done correct when it fails part way. A write that accepts nothing is reported
// as a full disk; treating it as progress would loop for ever.
DWORD FileObject::Write(const void* buffer, DWORD count, DWORD& done) {
    const auto* in = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? ErrorFromErrno(errno, {}) : ERROR_DISK_FULL;
        done += static_cast<DWORD>(n);
    }
    return 0;
}

// Windows tells a missing file from a missing folder, where errno has only ENOENT for both, so the
// parent is looked up. For docs/a.txt the answer is ERROR_FILE_NOT_FOUND if docs is a folder, else
// ERROR_PATH_NOT_FOUND. The error comes in as an argument because stat() here may overwrite errno.
// Calls on a descriptor pass an empty path.
DWORD ErrorFromErrno(int err, const fs::path& hostPath) {
    if (err != ENOENT) return WinErrorFromErrno(err);
    struct stat st;
    bool parent = stat(hostPath.parent_path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    return parent ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

// Tests both directions for each kind. Say an open reads and shares only reading: it holds "has
// read", "denies write" and "denies delete". A new open for writing that shares reading and
// writing passes the first test but meets "denies write", so it conflicts. The answer holds only
// while the caller has the flock on the file.
bool ShareConflict(int fd, unsigned access, DWORD share) {
    if (access == 0) return false;  // opens without data access share with everyone
    for (unsigned kind : kKinds) {
        if (!(share & kind) && Held(fd, kHasBase + KindIndex(kind))) return true;
        if ((access & kind) && Held(fd, kDeniesBase + KindIndex(kind))) return true;
    }
    return false;
}

// Opens the file and enters the open in the sharing scheme; returns the descriptor, which the
// caller owns, or -1 with error set. The sharing check needs an open descriptor and so comes after
// open(): flags must not contain O_TRUNC, or a refused open would already have emptied the file.
int OpenShared(const fs::path& hostPath, int flags, unsigned access, DWORD share, DWORD& error) {
    int fd = open(hostPath.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = ErrorFromErrno(errno, hostPath);
        return -1;
    }
    // An open without data access leaves no bytes behind, so later opens do not see it.
    if (access == 0) return fd;
    // A signal can interrupt the blocking call, which is then made again.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool ok = !ShareConflict(fd, access, share);
    // Reading while sharing only reading takes bytes + 0, + 9 and + 10. If a lock is refused half
    // way, the close below drops the ones already taken.
    for (unsigned kind : kKinds) {
        if (!ok) break;
        if (access & kind) ok = HoldShared(fd, kHasBase + KindIndex(kind));
        if (ok && !(share & kind)) ok = HoldShared(fd, kDeniesBase + KindIndex(kind));
    }
    // Released only now that the bytes are held, so the next open to get the flock sees them.
    // Unlocking the flock leaves the byte locks in place.
    flock(fd, LOCK_UN);
    if (!ok) {
        close(fd);
        error = ERROR_SHARING_VIOLATION;
        return -1;
    }
    return fd;
}

// Marks the file as a loaded image for as long as the returned descriptor stays open; the caller
// must keep it until the image is gone. Unlike OpenShared it does not ask ShareConflict, so an
// earlier open for writing does not stop it. Returns -1 when the file cannot be opened or a byte
// cannot be locked.
int HoldImage(const fs::path& hostPath) {
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // The bytes of an open that reads and shares only reading, plus the image mark.
    bool ok = HoldShared(fd, kHasBase + KindIndex(kAccessRead)) &&
              HoldShared(fd, kDeniesBase + KindIndex(kAccessWrite)) &&
              HoldShared(fd, kDeniesBase + KindIndex(kAccessDelete)) && HoldShared(fd, kImage);
    flock(fd, LOCK_UN);
    if (!ok) {
        close(fd);
        return -1;
    }
    return fd;
}

bool IsHeldImage(int fd) {
    return Held(fd, kImage);
}

// The Unix epoch becomes 116444736000000000, split into two 32-bit halves. Nanoseconds are cut to
// whole steps, so 250 ns count as 2. Seconds before 1970 are negative, but the unsigned sum wraps
// back to the right value for times from 1601 on.
FILETIME ToFileTime(const struct timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    uint64_t ticks = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                     static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The reverse of ToFileTime: 116444736000000005 gives second 0 and 500 ns. The subtraction is
// signed and comes after the division, so times before 1970 give negative seconds with tv_nsec
// still between 0 and 999999900.
struct timespec FromFileTime(const FILETIME& t) {
    uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    struct timespec ts {};
    ts.tv_sec = static_cast<time_t>(ticks / 10000000ull) - 11644473600ll;
    ts.tv_nsec = static_cast<long>(ticks % 10000000ull) * 100;
    return ts;
}

namespace {

void FromStatx(const struct statx& sx, FileInfo& info) {
    auto ts = [](const struct statx_timestamp& t) {
        struct timespec r {};
        r.tv_sec = t.tv_sec;
        r.tv_nsec = t.tv_nsec;
        return r;
    };
    info.mode = sx.stx_mode;
    info.size = sx.stx_size;
    info.accessed = ts(sx.stx_atime);
    info.written = ts(sx.stx_mtime);
    // Not every file system records a birth time; the mask tells whether this one did. Without it
    // the last write time is used.
    info.created = (sx.stx_mask & STATX_BTIME) ? ts(sx.stx_btime) : info.written;
}

}  // namespace

// With noFollow a symbolic link is described itself, otherwise its target. On failure info is left
// as it was and errno still holds the reason, which callers turn into the last error.
bool StatFile(const fs::path& hostPath, bool noFollow, FileInfo& info) {
    struct statx sx {};
    if (statx(AT_FDCWD, hostPath.c_str(), noFollow ? AT_SYMLINK_NOFOLLOW : 0,
              STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return false;
    FromStatx(sx, info);
    return true;
}

bool StatFd(int fd, FileInfo& info) {
    struct statx sx {};
    // The empty name with AT_EMPTY_PATH makes statx describe fd itself, so the answer stays right
    // after the file was renamed or deleted.
    if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    FromStatx(sx, info);
    return true;
}

// Gives exactly one attribute. Folders are tested first, so one without write permission is still
// just a folder.
DWORD AttributesOf(mode_t mode) {
    if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(mode) && IsReadOnly(mode)) return FILE_ATTRIBUTE_READONLY;
    return FILE_ATTRIBUTE_NORMAL;
}

}  // namespace host

using host::FileInfo;
using host::ResolvedPath;

// The checks go from the arguments to the file's state to sharing, and the first that fails
// decides the error. The file's contents are touched only after all of them. On success the last
// error is set too, since callers read from it whether the file was there before.
HOSTAPI HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE) {
    // Port names are picked out before path resolution, so none of the file rules below apply to
    // them.
    if (lpFileName != nullptr && host::IsCommPortName(lpFileName))
        return host::OpenCommPort(lpFileName, dwDesiredAccess, dwCreationDisposition);
    ResolvedPath path;
    if (!host::Resolve(lpFileName, path)) return INVALID_HANDLE_VALUE;
    unsigned access = host::AccessOf(dwDesiredAccess);
    bool write = (access & host::kAccessWrite) != 0;
    // Relies on the dispositions being consecutive numbers, CREATE_NEW the lowest and
    // TRUNCATE_EXISTING the highest.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !write)) {
        host::Fail(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    FileInfo info;
    // Follows links, so a link to a regular file opens like the file and a link to a folder is
    // refused like the folder.
    bool existed = host::StatFile(path.host, false, info);
    if (path.isRoot || (existed && !S_ISREG(info.mode))) {
        host::Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (existed && dwCreationDisposition == CREATE_NEW) {
        host::Fail(ERROR_FILE_EXISTS);
        return INVALID_HANDLE_VALUE;
    }
    bool truncate =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING;
    // The owner's write bit is the read-only attribute, also for root, whom open() would let in.
    if (existed && (write || truncate) && host::IsReadOnly(info.mode)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    // Writing without reading still opens O_RDWR, because the share bytes need a readable
    // descriptor. ReadFile refuses such a handle by the access kept in its FileObject, not by the
    // descriptor's mode.
    int flags = write ? O_RDWR : O_RDONLY;
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
    // The file may have appeared since StatFile looked; O_EXCL lets the kernel decide, and the
    // open then fails instead of taking over another's file.
    if (dwCreationDisposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
    // The other two dispositions go without O_CREAT, so a missing file makes the open fail.
    if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
        flags |= O_CREAT;
    DWORD error = 0;
    int fd = host::OpenShared(path.host, flags, access, dwShareMode, error);
    if (fd < 0) {
        // Gives a file that appeared in between the same error as the CREATE_NEW check above.
        host::Fail(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error);
        return INVALID_HANDLE_VALUE;
    }
    // Truncated only once the sharing check has let us in.
    if (truncate && ftruncate(fd, 0) != 0) {
        // Taken before close(), which may change errno.
        DWORD err = host::ErrorFromErrno(errno, path.host);
        close(fd);
        host::Fail(err);
        return INVALID_HANDLE_VALUE;
    }
    // Done after the open, whose descriptor keeps its rights: the creator of a read-only file can
    // still fill it through this handle. A file that existed keeps its mode.
    if (!existed && (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY)) fchmod(fd, 0444);
    // From here the FileObject owns fd and closes it.
    HANDLE h = host::AddHandle(std::make_shared<host::FileObject>(fd, access));
    bool reportsExisting =
        dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    // Success with ERROR_ALREADY_EXISTS is how a caller of CREATE_ALWAYS or OPEN_ALWAYS learns
    // that the file was there; otherwise an older error must not linger.
    SetLastError(existed && reportsExisting ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

HOSTAPI HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                           LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                           DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
    return CreateFileW(host::WideArg(lpFileName), dwDesiredAccess, dwShareMode,
                       lpSecurityAttributes, dwCreationDisposition, dwFlagsAndAttributes,
                       hTemplateFile);
}

HOSTAPI BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead,
                      LPDWORD lpNumberOfBytesRead, LPVOID lpOverlapped) {
    // Cleared before the checks, so a refused call reports no bytes.
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = 0;
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    // Only synchronous transfers are supported. A null buffer is accepted when nothing is to be
    // read.
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToRead != 0)) {
        host::Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->Access() & host::kAccessRead)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // End of file is success with a short count: asked for 100 bytes with 10 left, the call gives
    // TRUE and 10, the next one TRUE and 0.
    DWORD error = file->Read(lpBuffer, nNumberOfBytesToRead, done);
    if (lpNumberOfBytesRead != nullptr) *lpNumberOfBytesRead = done;
    if (error != 0) host::Fail(error);
    return error == 0;
}

HOSTAPI BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                       LPDWORD lpNumberOfBytesWritten, LPVOID lpOverlapped) {
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = 0;
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    if (lpOverlapped != nullptr || (lpBuffer == nullptr && nNumberOfBytesToWrite != 0)) {
        host::Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(file->Access() & host::kAccessWrite)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD done = 0;
    // If the disk fills after 4096 of 10000 bytes, the call returns FALSE but still reports 4096,
    // and the file position has moved by as much.
    DWORD error = file->Write(lpBuffer, nNumberOfBytesToWrite, done);
    if (lpNumberOfBytesWritten != nullptr) *lpNumberOfBytesWritten = done;
    if (error != 0) host::Fail(error);
    return error == 0;
}

HOSTAPI DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, LONG* lpDistanceToMoveHigh,
                             DWORD dwMoveMethod) {
    auto file = host::FileOf(hFile);
    if (!file) return INVALID_SET_FILE_POINTER;
    // Translated by name, with -1 for an unknown method, so a bad value never reaches lseek.
    int whence = dwMoveMethod == FILE_BEGIN     ? SEEK_SET
                 : dwMoveMethod == FILE_CURRENT ? SEEK_CUR
                 : dwMoveMethod == FILE_END     ? SEEK_END
                                                : -1;
    if (whence < 0) {
        host::Fail(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    // Without a high half the distance is a signed 32-bit number, so -16 moves back. With one, the
    // low half must be joined as unsigned, or its sign would overwrite the high bits: high 1 and
    // low 0 move 4 GiB on, high -1 and low -16 move back 16 bytes.
    int64_t distance = lDistanceToMove;
    if (lpDistanceToMoveHigh != nullptr)
        distance = static_cast<int64_t>((static_cast<uint64_t>(*lpDistanceToMoveHigh) << 32) |
                                        static_cast<uint32_t>(lDistanceToMove));
    off_t at = lseek(file->Fd(), distance, whence);
    if (at < 0) {
        // The method was checked above, so EINVAL is taken to mean a position before the start of
        // the file. The position is unchanged then.
        host::Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : host::ErrorFromErrno(errno, {}));
        return INVALID_SET_FILE_POINTER;
    }
    if (lpDistanceToMoveHigh != nullptr) *lpDistanceToMoveHigh = static_cast<LONG>(at >> 32);
    SetLastError(0);  // a position whose low part is 0xFFFFFFFF is told apart by this
    return static_cast<DWORD>(at);
}

HOSTAPI DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    auto file = host::FileOf(hFile);
    FileInfo info;
    if (!file) return INVALID_FILE_SIZE;
    if (!host::StatFd(file->Fd(), info)) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return INVALID_FILE_SIZE;
    }
    if (lpFileSizeHigh != nullptr) *lpFileSizeHigh = static_cast<DWORD>(info.size >> 32);
    // INVALID_FILE_SIZE is also a possible low half, for a size such as 0xFFFFFFFF; a last error
    // of 0 marks it as a real size.
    SetLastError(0);
    return static_cast<DWORD>(info.size);
}

HOSTAPI BOOL SetEndOfFile(HANDLE hFile) {
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    if (!(file->Access() & host::kAccessWrite)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A seek by 0 only asks for the position. ftruncate works both ways: at position 100 a 40-byte
    // file grows by 60 zero bytes.
    off_t at = lseek(file->Fd(), 0, SEEK_CUR);
    if (at < 0 || ftruncate(file->Fd(), at) != 0) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL FlushFileBuffers(HANDLE hFile) {
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    if (fsync(file->Fd()) != 0) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return FALSE;
    }
    return TRUE;
}

// Reads a full buffer at once, finds the line feed in it and seeks back over the rest, so the file
// must be seekable. With "ab", a line feed and "cd" in the file, 5 bytes are read, 3 are kept and
// the position goes back by 2. The line feed stays in the result, as does a carriage return before
// it.
HOSTAPI BOOL ReadLineA(HANDLE hFile, LPSTR lpBuffer, DWORD nSize, LPDWORD lpRead) {
    // Room for one character and the terminator. With a size of 1 the read would ask for 0 bytes
    // and look like the end of the file.
    if (lpBuffer == nullptr || nSize < 2) {
        host::Fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    DWORD got = 0;
    if (DWORD err = file->Read(lpBuffer, nSize - 1, got); err != 0) {
        host::Fail(err);
        return FALSE;
    }
    // The end is a failure with its own error, which tells it from an empty line: that one returns
    // TRUE with just the line feed.
    if (got == 0) {
        lpBuffer[0] = 0;
        if (lpRead != nullptr) *lpRead = 0;
        host::Fail(ERROR_HANDLE_EOF);
        return FALSE;
    }
    // What follows the line feed is read again by the next call.
    auto* feed = static_cast<char*>(std::memchr(lpBuffer, '\n', got));
    // A line longer than the buffer comes in pieces; a piece without a line feed at its end is
    // continued by the next call, or is the last of the file.
    DWORD kept = feed != nullptr ? static_cast<DWORD>(feed - lpBuffer) + 1 : got;
    // The cast comes before the minus sign: negating the DWORD 2 would give 4294967294, a seek
    // forward.
    if (kept < got && lseek(file->Fd(), -static_cast<off_t>(got - kept), SEEK_CUR) < 0) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return FALSE;
    }
    lpBuffer[kept] = 0;
    if (lpRead != nullptr) *lpRead = kept;
    return TRUE;
}

HOSTAPI BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                         LPFILETIME lpLastWriteTime) {
    auto file = host::FileOf(hFile);
    FileInfo info;
    if (!file) return FALSE;
    if (!host::StatFd(file->Fd(), info)) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return FALSE;
    }
    if (lpCreationTime != nullptr) *lpCreationTime = host::ToFileTime(info.created);
    if (lpLastAccessTime != nullptr) *lpLastAccessTime = host::ToFileTime(info.accessed);
    if (lpLastWriteTime != nullptr) *lpLastWriteTime = host::ToFileTime(info.written);
    return TRUE;
}

// The creation time is accepted and ignored, as Linux has no call to set it.
HOSTAPI BOOL SetFileTime(HANDLE hFile, const FILETIME*, const FILETIME* lpLastAccessTime,
                         const FILETIME* lpLastWriteTime) {
    auto file = host::FileOf(hFile);
    if (!file) return FALSE;
    struct timespec times[2];
    // UTIME_OMIT leaves a time as it is, and tv_sec is then not looked at. A null argument thus
    // changes nothing.
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    if (lpLastAccessTime != nullptr) times[0] = host::FromFileTime(*lpLastAccessTime);
    if (lpLastWriteTime != nullptr) times[1] = host::FromFileTime(*lpLastWriteTime);
    if (futimens(file->Fd(), times) != 0) {
        host::Fail(host::ErrorFromErrno(errno, {}));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL DeleteFileW(LPCWSTR lpFileName) {
    ResolvedPath path;
    if (!host::Resolve(lpFileName, path)) return FALSE;
    FileInfo info;
    // Links are not followed here or below: deleting a link removes the link and leaves its
    // target.
    if (!host::StatFile(path.host, true, info)) {
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    // Must be tested here, because unlink() asks for write permission on the folder, not on the
    // file.
    if (S_ISDIR(info.mode) || (S_ISREG(info.mode) && host::IsReadOnly(info.mode))) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (S_ISREG(info.mode)) {
        // Deleting is an open for delete access: the opens of the file must share delete.
        int fd = open(path.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            host::Fail(host::ErrorFromErrno(errno, path.host));
            return FALSE;
        }
        // The same flock that OpenShared takes, held until the close below, so no open can claim
        // its share bytes between the check and the unlink.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // A loaded image stays until it is freed or its program ends; it may be moved
        // meanwhile.
        DWORD refused =
            host::IsHeldImage(fd) ? ERROR_ACCESS_DENIED
            : host::ShareConflict(fd, host::kAccessDelete,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
                ? ERROR_SHARING_VIOLATION
                : 0;
        // When refused, the || stops before unlink() is called. errno is saved because close() may
        // change it.
        int err = refused != 0 || unlink(path.host.c_str()) == 0 ? 0 : errno;
        close(fd);
        if (refused != 0 || err != 0) {
            host::Fail(refused != 0 ? refused : host::ErrorFromErrno(err, path.host));
            return FALSE;
        }
        return TRUE;
    }
    if (unlink(path.host.c_str()) != 0) {  // a symbolic link, which is listed as a file
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL DeleteFileA(LPCSTR lpFileName) {
    return DeleteFileW(host::WideArg(lpFileName));
}

HOSTAPI BOOL MoveFileExW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, DWORD dwFlags) {
    ResolvedPath from, to;
    if (!host::Resolve(lpExistingFileName, from) || !host::Resolve(lpNewFileName, to)) return FALSE;
    FileInfo info;
    // Not followed, so moving a link moves the link itself.
    if (!host::StatFile(from.host, true, info)) {
        host::Fail(host::ErrorFromErrno(errno, from.host));
        return FALSE;
    }
    if (from.isRoot || to.isRoot) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    std::filesystem::path target = to.host;
    // The kernel refuses an existing target in the same step as the rename, so a file created
    // meanwhile is not overwritten.
    unsigned flags = RENAME_NOREPLACE;
    if ((dwFlags & MOVEFILE_REPLACE_EXISTING) != 0 && target != from.host) {
        // Only a file is replaced, and not a read-only one or a loaded image.
        FileInfo existing;
        // A missing target passes, and a folder never replaces a file. Links fail S_ISREG here
        // because they are not followed.
        if (host::StatFile(target, true, existing) &&
            (!S_ISREG(existing.mode) || S_ISDIR(info.mode) || host::IsReadOnly(existing.mode) ||
             host::IsHeldImageFile(target))) {
            host::Fail(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        flags = 0;
    }
    // Both names led to one host path, so the new name differs at most in spelling.
    if (target == from.host) {
        // The same entry under another case: a rename to the caller's spelling.
        std::u16string_view device = to.device;
        // Keeps the host folder and takes only the last part of the caller's name: moving
        // \Docs\a.txt to \Docs\A.TXT renames a.txt to A.TXT. Without a backslash npos + 1 is 0 and
        // the whole name is used.
        target = from.host.parent_path() /
                 host::WideToUtf8(device.substr(device.find_last_of(u"\\") + 1));
        if (target == from.host) return TRUE;
        flags = 0;
    }
    if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, target.c_str(), flags) != 0) {
        int err = errno;
        // The source was found above, so ENOENT is taken to mean that the target's folder is
        // missing.
        host::Fail(err == ENOENT ? ERROR_PATH_NOT_FOUND : host::ErrorFromErrno(err, target));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
    return MoveFileExW(lpExistingFileName, lpNewFileName, 0);
}

HOSTAPI BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    return MoveFileExW(host::WideArg(lpExistingFileName), host::WideArg(lpNewFileName), dwFlags);
}

HOSTAPI BOOL MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName) {
    return MoveFileW(host::WideArg(lpExistingFileName), host::WideArg(lpNewFileName));
}

// Checks both files, opens both under the sharing rules, and only then empties the target and
// copies. Links are followed on both sides.
HOSTAPI BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
    ResolvedPath from, to;
    if (!host::Resolve(lpExistingFileName, from) || !host::Resolve(lpNewFileName, to)) return FALSE;
    FileInfo source, target;
    if (!host::StatFile(from.host, false, source)) {
        host::Fail(host::ErrorFromErrno(errno, from.host));
        return FALSE;
    }
    bool targetExists = host::StatFile(to.host, false, target);
    if (!S_ISREG(source.mode) || (targetExists && !S_ISREG(target.mode))) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (targetExists && bFailIfExists) {
        host::Fail(ERROR_FILE_EXISTS);
        return FALSE;
    }
    if (targetExists && host::IsReadOnly(target.mode)) {
        host::Fail(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD error = 0;
    // Shares only reading, so a source that another open can write to is refused and cannot change
    // during the copy.
    int in = host::OpenShared(from.host, O_RDONLY, host::kAccessRead, FILE_SHARE_READ, error);
    if (in < 0) {
        host::Fail(error);
        return FALSE;
    }
    int outFlags = O_RDWR | O_CREAT | (bFailIfExists ? O_EXCL : 0);
    // Shares nothing: an open of the target with data access refuses the copy. That includes the
    // source descriptor above, so copying a file onto itself ends in a sharing violation before
    // anything is truncated. O_RDWR is for the share bytes; O_EXCL catches a target that appeared
    // since the check.
    int out = host::OpenShared(to.host, outFlags, host::kAccessWrite, 0, error);
    if (out < 0) {
        close(in);
        host::Fail(error == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : error);
        return FALSE;
    }
    bool ok = ftruncate(out, 0) == 0;
    char buffer[65536];
    while (ok) {
        ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // A write may take only part of the block; the rest is offered again from done on.
        for (ssize_t done = 0; ok && done < n;) {
            ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    // Saved before the calls below can change it. If it is 0, as it may be after a write that took
    // nothing, the failure is reported as ENOSPC.
    int err = errno;
    // The copy keeps the source's last write time and read-only attribute, as on Windows.
    struct timespec times[2] = {source.accessed, source.written};
    // Set after the last write, which would otherwise put the current time back.
    if (ok) futimens(out, times);
    if (ok && host::IsReadOnly(source.mode)) fchmod(out, source.mode & 07777);
    close(in);
    close(out);
    if (!ok) {
        host::Fail(host::ErrorFromErrno(err ? err : ENOSPC, to.host));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists) {
    return CopyFileW(host::WideArg(lpExistingFileName), host::WideArg(lpNewFileName),
                     bFailIfExists);
}

HOSTAPI BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    ResolvedPath path;
    if (!host::Resolve(lpPathName, path)) return FALSE;
    if (path.isRoot) {
        host::Fail(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (mkdir(path.host.c_str(), 0777) != 0) {
        // mkdir creates only the last folder of a path, so ENOENT means that a folder above it is
        // missing.
        host::Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes) {
    return CreateDirectoryW(host::WideArg(lpPathName), lpSecurityAttributes);
}

HOSTAPI BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
    ResolvedPath path;
    if (!host::Resolve(lpPathName, path)) return FALSE;
    FileInfo info;
    // Not followed, so a link to a folder is no folder here and gets ERROR_DIRECTORY.
    if (!host::StatFile(path.host, true, info)) {
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    if (!S_ISDIR(info.mode) || path.isRoot) {
        host::Fail(path.isRoot ? ERROR_ACCESS_DENIED : ERROR_DIRECTORY);
        return FALSE;
    }
    if (rmdir(path.host.c_str()) != 0) {
        // POSIX lets rmdir report a folder with entries as EEXIST or ENOTEMPTY. The first is
        // handled here, because the general mapping also serves files that already exist.
        host::Fail(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL RemoveDirectoryA(LPCSTR lpPathName) {
    return RemoveDirectoryW(host::WideArg(lpPathName));
}

HOSTAPI DWORD GetFileAttributesW(LPCWSTR lpFileName) {
    ResolvedPath path;
    if (!host::Resolve(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
    FileInfo info;
    // A link whose target is missing fails the first look; the second describes the link itself,
    // so it still has attributes.
    if (!host::StatFile(path.host, false, info) && !host::StatFile(path.host, true, info)) {
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return INVALID_FILE_ATTRIBUTES;
    }
    return host::AttributesOf(info.mode);
}

HOSTAPI DWORD GetFileAttributesA(LPCSTR lpFileName) {
    return GetFileAttributesW(host::WideArg(lpFileName));
}

HOSTAPI BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
    ResolvedPath path;
    if (!host::Resolve(lpFileName, path)) return FALSE;
    FileInfo info;
    if (!host::StatFile(path.host, false, info)) {
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    if (!S_ISREG(info.mode)) return TRUE;  // a folder keeps no read-only attribute here
    mode_t mode = info.mode & 07777;
    // Setting the attribute removes all three write bits, clearing it gives back only the owner's:
    // 0664 becomes 0444, then 0644. The other attributes in the argument are ignored.
    mode = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t(0222) : mode | S_IWUSR;
    if (chmod(path.host.c_str(), mode) != 0) {
        host::Fail(host::ErrorFromErrno(errno, path.host));
        return FALSE;
    }
    return TRUE;
}

HOSTAPI BOOL SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes) {
    return SetFileAttributesW(host::WideArg(lpFileName), dwFileAttributes);
}
