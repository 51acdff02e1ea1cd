// The process's kernel objects and their handle table.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "host/wintypes.h"

namespace host {

enum class WaitResult { NotReady, Acquired, Abandoned };

struct Waiter;

// What a wait sleeps on: WakeWaiters(point) wakes the waits registered here (dispatch.h).
class WaitPoint {
public:
    WaitPoint() = default;
    WaitPoint(const WaitPoint&) = delete;
    WaitPoint& operator=(const WaitPoint&) = delete;

    std::vector<Waiter*> waiters;  // the dispatcher's, guarded by its lock
};

// Anything a handle can name. Waitable objects answer TryAcquire under the dispatcher lock.
class KernelObject : public WaitPoint {
public:
    virtual ~KernelObject() = default;
    virtual bool Waitable() const { return false; }
    // Called with the dispatcher lock held. Takes the object when it is signalled: an
    // auto-reset event is reset, a mutex gains an owner, a semaphore loses a count.
    virtual WaitResult TryAcquire() { return WaitResult::NotReady; }
    // Called with the dispatcher lock held: signalled now, without taking it.
    virtual bool Ready() { return false; }
    // Signalled by other processes too: waiters look again at a short interval.
    virtual bool CrossProcess() const { return false; }
    // Where a wait on this object sleeps: the points woken when its state may change. An object
    // whose state lives elsewhere (shared by several objects, or a wait built over others)
    // names those points instead of itself.
    virtual void WaitPoints(std::vector<WaitPoint*>& out) { out.push_back(this); }
    // The last handle of this process to the object was closed.
    virtual void OnLastClose() {}

    // Handles of this process that name the object; the handle table's.
    std::atomic<int> openHandles{0};
};

// Handles are small 32-bit numbers, multiples of 4, never 0 or INVALID_HANDLE_VALUE; a closed
// number is not handed out again until the counter wraps past 2^30 handles.
HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> LookupHandle(HANDLE h);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE h) {
    return std::dynamic_pointer_cast<T>(LookupHandle(h));
}
// Removes the handle; false when it was not open.
bool RemoveHandle(HANDLE h);

}  // namespace host
