// Named kernel objects of the device (mutexes, events, semaphores, sections).
// Each function sets the last error: ERROR_ALREADY_EXISTS when the name existed, else 0.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/wintypes.h"

namespace host {

HANDLE CreateNamedMutex(const std::u16string& name, bool initialOwner);
HANDLE CreateNamedEvent(const std::u16string& name, bool manualReset, bool initialState);
HANDLE OpenNamedEvent(const std::u16string& name);
HANDLE OpenNamedMutex(const std::u16string& name);
HANDLE CreateNamedSemaphore(const std::u16string& name, LONG initial, LONG maximum);

// What the objects of every kind share: each named object is one file under the device's run/
// directory, its first page a NamedHeader mapped by every process that holds a handle, a
// section's bytes following on the next page. Every holder keeps a shared flock on the file;
// an object whose file nobody locks is gone, whatever the file still holds.

enum class NamedKind : uint32_t { Mutex = 1, Event = 2, Semaphore = 3, Section = 4 };

struct NamedHeader {
    uint32_t magic;
    NamedKind kind;
    // Robust and process-shared; held only while the state below is read or changed.
    pthread_mutex_t guard;
    union {
        struct {
            uint32_t manual;
            uint32_t signalled;
        } event;
        struct {
            // The owning thread, told apart from a later thread with the same id by its start.
            int32_t ownerPid;
            int32_t ownerTid;
            uint64_t ownerStart;
            int32_t count;  // recursion; 0 when free
        } mutex;
        struct {
            int32_t count;
            int32_t maximum;
        } semaphore;
        struct {
            uint64_t size;
            uint32_t protect;
        } section;
    } state;
    uint32_t nameBytes;
    char name[1024];  // UTF-8, to tell apart names whose file names were shortened alike
};

// Holds the guard of a header for one scope.
class NamedGuard {
public:
    explicit NamedGuard(NamedHeader& header);
    ~NamedGuard();
    NamedGuard(const NamedGuard&) = delete;
    NamedGuard& operator=(const NamedGuard&) = delete;

private:
    pthread_mutex_t& guard_;
};

// One hold of this process on a named object: the file open twice, once for its flock and once
// for the header mapping and a section's views.
// Dropping the last hold of the device removes the file.
class NamedHold {
public:
    ~NamedHold();
    NamedHold(const NamedHold&) = delete;
    NamedHold& operator=(const NamedHold&) = delete;

    NamedHeader& Header() const { return *header_; }
    int Fd() const { return fd_; }
    // Where a section's bytes start in the file: the page after the header.
    static uint64_t DataOffset();

    // Opens the object of that name and kind; with create, makes it when nobody holds it, and
    // then calls init on the header (already zeroed, kind, name and guard set) before anyone
    // else sees it. dataBytes is the size of a section's bytes. Returns null with the last error
    // set (2 missing, 6 another kind has the name, 206 too long); existed tells whether it was
    // there already.
    static std::shared_ptr<NamedHold> Acquire(const std::u16string& name, NamedKind kind,
                                              bool create, uint64_t dataBytes,
                                              const std::function<void(NamedHeader&)>& init,
                                              bool& existed);

private:
    NamedHold() = default;
    int lockFd_ = -1;
    int fd_ = -1;
    NamedHeader* header_ = nullptr;
    std::filesystem::path path_;
};

// The file name under run/ for an object name: bytes other than letters, digits, '-' and '_'
// are escaped as %XX of the UTF-8; an over-long result is shortened and ends in a hash.
std::string NamedFileName(const std::u16string& name);

}  // namespace host
