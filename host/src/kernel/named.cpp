// The files behind named objects.
//
// run/named.lock serialises every creation, opening and last close of a named object on the
// device, so that "does anybody hold it?" (an exclusive flock that succeeds) and the change that
// follows cannot interleave with another process's. The object's own file carries one shared
// flock per hold; the kernel drops them when a process ends, however it ends, which is what
// lets a crashed holder's objects vanish.
//
// The flock sits on an open of the file that is never mapped. A flock lasts as long as its open
// file does, and a mapping keeps the open it was made from: the memory of a process that ended
// can live on for a while in another process that shares it (a child not yet through exec) or
// that is reading it (a /proc reader), and the object would outlive its last holder.
#include "kernel/named.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/base.h"
#include "host/device.h"
#include "util/errno_map.h"
#include "util/hash.h"
#include "util/utf.h"

namespace host {
namespace {

constexpr uint32_t kMagic = 0x4E4F424Au;
// Escaped names longer than this are cut and end in a hash, well inside NAME_MAX.
constexpr size_t kMaxEscaped = 160;
constexpr size_t kKeptWhenShortened = 100;

int FlockRetry(int fd, int operation) {
    int r;
    do {
        r = flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

// The device-wide lock for creations, openings and last closes; held for the scope.
class CreationLock {
public:
    explicit CreationLock(const std::filesystem::path& runDir) {
        fd_ = open((runDir / "named.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0 && FlockRetry(fd_, LOCK_EX) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~CreationLock() {
        if (fd_ >= 0) close(fd_);  // closing drops the flock
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

void InitGuard(pthread_mutex_t& guard) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&guard, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace

std::string NamedFileName(const std::u16string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = WideToUtf8(name);
    std::string escaped;
    for (unsigned char c : utf8) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_';
        if (plain) {
            escaped.push_back(static_cast<char>(c));
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[c >> 4]);
            escaped.push_back(kHex[c & 15]);
        }
    }
    if (escaped.size() > kMaxEscaped) {
        size_t keep = kKeptWhenShortened;
        // Do not cut an escape in two.
        if (escaped[keep - 1] == '%')
            keep -= 1;
        else if (escaped[keep - 2] == '%')
            keep -= 2;
        escaped.resize(keep);
        char hash[40];
        std::snprintf(hash, sizeof hash, "~%016llx%016llx",
                      static_cast<unsigned long long>(Fnv1a(utf8)),
                      static_cast<unsigned long long>(Fnv1a(utf8, 0x84222325cbf29ce4ull)));
        escaped += hash;
    }
    return "obj-" + escaped;
}

NamedGuard::NamedGuard(NamedHeader& header) : guard_(header.guard) {
    // A holder that died inside the guard leaves the state as it was between two stores of
    // one small update; go on with it.
    if (pthread_mutex_lock(&guard_) == EOWNERDEAD) pthread_mutex_consistent(&guard_);
}

NamedGuard::~NamedGuard() {
    pthread_mutex_unlock(&guard_);
}

uint64_t NamedHold::DataOffset() {
    static const uint64_t offset = [] {
        uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
        uint64_t needed = sizeof(NamedHeader);
        return (needed + page - 1) / page * page;
    }();
    return offset;
}

std::shared_ptr<NamedHold> NamedHold::Acquire(const std::u16string& name, NamedKind kind,
                                              bool create, uint64_t dataBytes,
                                              const std::function<void(NamedHeader&)>& init,
                                              bool& existed) {
    existed = false;
    if (name.size() > MAX_PATH) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    const std::string utf8 = WideToUtf8(name);
    const std::filesystem::path runDir = DeviceRunDir();
    CreationLock lock(runDir);
    if (!lock.Held()) {
        SetLastError(WinErrorFromErrno(errno));
        return nullptr;
    }

    std::shared_ptr<NamedHold> hold(new NamedHold);
    hold->path_ = runDir / NamedFileName(name);
    hold->lockFd_ = open(hold->path_.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (hold->lockFd_ < 0) {
        SetLastError(WinErrorFromErrno(errno));
        return nullptr;  // the destructor sees no descriptor and leaves the file alone
    }
    const bool fresh = FlockRetry(hold->lockFd_, LOCK_EX | LOCK_NB) == 0;
    // Undoes this hold under the creation lock we already have (the destructor would wait for
    // it). A fresh file is nobody's: it goes.
    auto fail = [&](DWORD error) -> std::shared_ptr<NamedHold> {
        if (hold->header_ != nullptr) munmap(hold->header_, DataOffset());
        hold->header_ = nullptr;
        if (hold->fd_ >= 0) close(hold->fd_);
        hold->fd_ = -1;
        if (fresh) unlink(hold->path_.c_str());
        close(hold->lockFd_);
        hold->lockFd_ = -1;
        SetLastError(error);
        return nullptr;
    };
    // Left behind by a holder that crashed: nobody has the object any more.
    if (fresh && !create) return fail(ERROR_FILE_NOT_FOUND);
    // The open that the header and the views map; the file cannot go while we hold the
    // creation lock.
    hold->fd_ = open(hold->path_.c_str(), O_RDWR | O_CLOEXEC);
    if (hold->fd_ < 0) return fail(WinErrorFromErrno(errno));

    const uint64_t page = DataOffset();
    if (fresh) {
        // Truncating to nothing first zeroes whatever a crashed holder left in it.
        if (ftruncate(hold->fd_, 0) != 0 ||
            ftruncate(hold->fd_, static_cast<off_t>(page + dataBytes)) != 0)
            return fail(WinErrorFromErrno(errno));
    } else {
        struct stat st;
        if (fstat(hold->fd_, &st) != 0 || static_cast<uint64_t>(st.st_size) < page)
            return fail(ERROR_INVALID_HANDLE);
    }
    void* map = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_SHARED, hold->fd_, 0);
    if (map == MAP_FAILED) return fail(WinErrorFromErrno(errno));
    hold->header_ = static_cast<NamedHeader*>(map);
    NamedHeader& header = *hold->header_;

    if (fresh) {
        header.kind = kind;
        header.nameBytes = static_cast<uint32_t>(utf8.size());
        std::memcpy(header.name, utf8.data(), utf8.size());
        InitGuard(header.guard);
        if (init) init(header);
        header.magic = kMagic;
        // Now a holder like any other. Nobody can look between dropping the exclusive lock and
        // taking the shared one: that needs the creation lock.
        FlockRetry(hold->lockFd_, LOCK_SH);
    } else {
        FlockRetry(hold->lockFd_, LOCK_SH);
        bool same = header.magic == kMagic && header.kind == kind &&
                    header.nameBytes == utf8.size() &&
                    std::memcmp(header.name, utf8.data(), utf8.size()) == 0;
        if (!same) return fail(ERROR_INVALID_HANDLE);
        existed = true;
    }
    return hold;
}

NamedHold::~NamedHold() {
    if (header_ != nullptr) munmap(header_, DataOffset());
    if (fd_ >= 0) close(fd_);
    if (lockFd_ < 0) return;
    {
        CreationLock lock(path_.parent_path());
        // Exclusive succeeds only when no other hold, of any process, is left: the object
        // ends here. (A failed conversion drops our shared lock, which is what closing does.)
        if (lock.Held() && FlockRetry(lockFd_, LOCK_EX | LOCK_NB) == 0) unlink(path_.c_str());
        close(lockFd_);
    }
}

}  // namespace host
