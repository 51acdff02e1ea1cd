// Named mutexes, events and semaphores: their state lives in the shared header of the object's
// file, read and changed under its guard. Waits of other processes see a change at their next
// poll; waits of this process are woken at once.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "host/base.h"
#include "host/sync.h"
#include "kernel/dispatch.h"
#include "kernel/named.h"
#include "kernel/syncobj.h"

namespace host {
namespace {

enum class Task { Gone, Seen, Hidden };

// A thread's state and start time (clock ticks after boot) from /proc. Hidden: /proc does not
// show it to us, though it may be there.
Task ReadTask(int32_t pid, int32_t tid, char& state, uint64_t& start) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/stat", pid, tid);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr) return errno == ENOENT || errno == ESRCH ? Task::Gone : Task::Hidden;
    char text[1024];
    size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    // The command name in parentheses may hold anything, blanks and ')' too.
    const char* p = std::strrchr(text, ')');
    if (p == nullptr) return Task::Hidden;
    unsigned long long startTime = 0;
    // Fields after the name: state, then 18 more, then the start time.
    if (std::sscanf(
            p + 1,
            " %c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
            &state, &startTime) != 2)
        return Task::Hidden;
    start = startTime;
    return Task::Seen;
}

struct ThreadIdentity {
    int32_t pid;
    int32_t tid;
    uint64_t start;
};

const ThreadIdentity& Me() {
    static thread_local ThreadIdentity me{0, 0, 0};
    // Looked up again in the child of a fork, which is another thread of another process.
    const auto pid = static_cast<int32_t>(getpid());
    if (me.pid != pid) {
        me = ThreadIdentity{pid, static_cast<int32_t>(syscall(SYS_gettid)), 0};
        char state;
        ReadTask(me.pid, me.tid, state, me.start);
    }
    return me;
}

bool OwnedByMe(const NamedHeader& h) {
    const ThreadIdentity& me = Me();
    return h.state.mutex.count != 0 && h.state.mutex.ownerPid == me.pid &&
           h.state.mutex.ownerTid == me.tid && h.state.mutex.ownerStart == me.start;
}

// The owning thread has ended (or its process has, and only a zombie is left).
bool OwnerGone(const NamedHeader& h) {
    char state = 0;
    uint64_t start = 0;
    switch (ReadTask(h.state.mutex.ownerPid, h.state.mutex.ownerTid, state, start)) {
        case Task::Gone:
            return true;
        // Only the process can be asked about then; while it lives, so does the owner.
        case Task::Hidden:
            return kill(h.state.mutex.ownerPid, 0) != 0 && errno == ESRCH;
        case Task::Seen:
            break;
    }
    if (state == 'Z' || state == 'X') return true;
    // 0: the owner could not read its own start; then a reused id passes for the owner.
    return h.state.mutex.ownerStart != 0 && start != h.state.mutex.ownerStart;
}

void TakeMutex(NamedHeader& h) {
    const ThreadIdentity& me = Me();
    h.state.mutex.ownerPid = me.pid;
    h.state.mutex.ownerTid = me.tid;
    h.state.mutex.ownerStart = me.start;
    h.state.mutex.count = 1;
}

// This process's side of a named object: its hold, dropped when the last handle closes. A
// wait may still have the object then; it finds no hold and never sees it signalled.
class HoldSlot {
public:
    explicit HoldSlot(std::shared_ptr<NamedHold> hold) : hold_(std::move(hold)) {}
    std::shared_ptr<NamedHold> Get() {
        std::lock_guard<std::mutex> guard(lock_);
        return hold_;
    }
    void Drop() {
        std::shared_ptr<NamedHold> last;
        std::lock_guard<std::mutex> guard(lock_);
        last.swap(hold_);
    }

private:
    std::mutex lock_;
    std::shared_ptr<NamedHold> hold_;
};

// Where the waits of this process on a name sleep, whichever of its handles they wait on.
std::shared_ptr<WaitPoint> PointOf(const std::u16string& name) {
    static auto* points = new std::map<std::u16string, std::weak_ptr<WaitPoint>>;
    std::lock_guard<std::mutex> guard(DispatchLock());
    std::erase_if(*points, [](const auto& entry) { return entry.second.expired(); });
    auto& slot = (*points)[name];
    auto point = slot.lock();
    if (!point) {
        point = std::make_shared<WaitPoint>();
        slot = point;
    }
    return point;
}

// The part every named kind shares. Kind is EventLike, MutexLike or SemaphoreLike.
template <class Kind>
class Named : public Kind {
public:
    Named(std::shared_ptr<NamedHold> hold, std::shared_ptr<WaitPoint> point)
        : slot_(std::move(hold)), point_(std::move(point)) {}
    bool CrossProcess() const override { return true; }
    void OnLastClose() override { slot_.Drop(); }
    void WaitPoints(std::vector<WaitPoint*>& out) override { out.push_back(point_.get()); }

protected:
    // For a wait: f(header) under the guard; closed when the last handle is closed already.
    template <class Result, class F>
    Result Look(Result closed, F f) {
        auto hold = slot_.Get();
        if (!hold) return closed;
        NamedGuard guard(hold->Header());
        return f(hold->Header());
    }
    // For a call through a handle: null, with the last error set, once it is closed.
    std::shared_ptr<NamedHold> HoldForCall() {
        auto hold = slot_.Get();
        if (!hold) SetLastError(ERROR_INVALID_HANDLE);
        return hold;
    }
    // After a change: wakes the waits of this process at once (those of others poll).
    void Wake() {
        std::lock_guard<std::mutex> guard(DispatchLock());
        WakeWaiters(*point_);
    }

private:
    HoldSlot slot_;
    const std::shared_ptr<WaitPoint> point_;
};

class NamedEvent : public Named<EventLike> {
public:
    using Named::Named;

    WaitResult TryAcquire() override {
        return Look(WaitResult::NotReady, [](NamedHeader& h) {
            auto& e = h.state.event;
            if (!e.signalled) return WaitResult::NotReady;
            if (!e.manual) e.signalled = 0;
            return WaitResult::Acquired;
        });
    }
    bool Ready() override {
        return Look(false, [](NamedHeader& h) { return h.state.event.signalled != 0; });
    }
    bool Set() override { return Store(1, true); }
    bool Reset() override { return Store(0, false); }
    // As for an unnamed event; a wait of another process sees the pulse only if it happens to
    // look in between.
    bool Pulse() override {
        if (!Store(1, true)) return false;
        std::lock_guard<std::mutex> dispatch(DispatchLock());
        return Store(0, false);
    }

private:
    bool Store(uint32_t value, bool wake) {
        auto hold = HoldForCall();
        if (!hold) return false;
        {
            NamedGuard guard(hold->Header());
            hold->Header().state.event.signalled = value;
        }
        if (wake) Wake();
        return true;
    }
};

class NamedMutex : public Named<MutexLike> {
public:
    using Named::Named;

    WaitResult TryAcquire() override {
        return Look(WaitResult::NotReady, [](NamedHeader& h) {
            if (h.state.mutex.count == 0) {
                TakeMutex(h);
                return WaitResult::Acquired;
            }
            if (OwnedByMe(h)) {
                ++h.state.mutex.count;
                return WaitResult::Acquired;
            }
            if (OwnerGone(h)) {
                TakeMutex(h);
                return WaitResult::Abandoned;
            }
            return WaitResult::NotReady;
        });
    }
    bool Ready() override {
        return Look(false, [](NamedHeader& h) {
            return h.state.mutex.count == 0 || OwnedByMe(h) || OwnerGone(h);
        });
    }
    bool Release() override {
        auto hold = HoldForCall();
        if (!hold) return false;
        NamedHeader& h = hold->Header();
        {
            NamedGuard guard(h);
            if (!OwnedByMe(h)) {
                SetLastError(ERROR_NOT_OWNER);
                return false;
            }
            if (--h.state.mutex.count == 0) {
                h.state.mutex.ownerPid = 0;
                h.state.mutex.ownerTid = 0;
                h.state.mutex.ownerStart = 0;
            }
        }
        Wake();
        return true;
    }
};

class NamedSemaphore : public Named<SemaphoreLike> {
public:
    using Named::Named;

    WaitResult TryAcquire() override {
        return Look(WaitResult::NotReady, [](NamedHeader& h) {
            if (h.state.semaphore.count == 0) return WaitResult::NotReady;
            --h.state.semaphore.count;
            return WaitResult::Acquired;
        });
    }
    bool Ready() override {
        return Look(false, [](NamedHeader& h) { return h.state.semaphore.count > 0; });
    }
    bool Release(LONG count, LONG* previous) override {
        auto hold = HoldForCall();
        if (!hold) return false;
        {
            NamedGuard guard(hold->Header());
            auto& s = hold->Header().state.semaphore;
            if (count <= 0 || count > s.maximum - s.count) {
                SetLastError(count <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
                return false;
            }
            if (previous != nullptr) *previous = s.count;
            s.count += count;
        }
        Wake();
        return true;
    }
};

// Creates (create) or opens the object; init sets up the state of a new one.
template <class Object>
HANDLE Make(const std::u16string& name, NamedKind kind, bool create,
            const std::function<void(NamedHeader&)>& init) {
    bool existed = false;
    auto hold = NamedHold::Acquire(name, kind, create, 0, init, existed);
    if (!hold) return 0;  // the last error is set
    HANDLE h = AddHandle(std::make_shared<Object>(std::move(hold), PointOf(name)));
    SetLastError(existed && create ? ERROR_ALREADY_EXISTS : 0);
    return h;
}

}  // namespace

HANDLE CreateNamedMutex(const std::u16string& name, bool initialOwner) {
    return Make<NamedMutex>(name, NamedKind::Mutex, true, [&](NamedHeader& h) {
        if (initialOwner) TakeMutex(h);
    });
}

HANDLE OpenNamedMutex(const std::u16string& name) {
    return Make<NamedMutex>(name, NamedKind::Mutex, false, nullptr);
}

HANDLE CreateNamedEvent(const std::u16string& name, bool manualReset, bool initialState) {
    return Make<NamedEvent>(name, NamedKind::Event, true, [&](NamedHeader& h) {
        h.state.event.manual = manualReset ? 1 : 0;
        h.state.event.signalled = initialState ? 1 : 0;
    });
}

HANDLE OpenNamedEvent(const std::u16string& name) {
    return Make<NamedEvent>(name, NamedKind::Event, false, nullptr);
}

HANDLE CreateNamedSemaphore(const std::u16string& name, LONG initial, LONG maximum) {
    return Make<NamedSemaphore>(name, NamedKind::Semaphore, true, [&](NamedHeader& h) {
        h.state.semaphore.count = initial;
        h.state.semaphore.maximum = maximum;
    });
}

}  // namespace host
