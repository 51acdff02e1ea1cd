/*
 * Blocks a thread until kernel objects can be acquired or the time runs out. The Win32 calls turn
 * handles into shared objects and pass them to WaitObjects, which tries them under the dispatch
 * lock and sleeps on one shared condition between tries. WakeWaiters rouses all sleepers, and each
 * looks at its own objects again. It takes the lock itself, so call it only after releasing that
 * lock.
 */
#include "dispatch.h"

#include <chrono>

#include "../sync.h"
#include "../timeapi.h"

namespace host {
namespace {

// Objects of other processes give no wake-up of ours: look again this often.
constexpr auto kCrossProcessPoll = std::chrono::milliseconds(2);

std::condition_variable& Condition() {
    // Never destroyed, so threads still waiting while the process shuts down keep a valid
    // condition.
    static auto* condition = new std::condition_variable;
    return *condition;
}

}  // namespace

std::mutex& DispatchLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void WakeWaiters() {
    std::lock_guard<std::mutex> guard(DispatchLock());
    Condition().notify_all();
}

DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds) {
    const bool timed = milliseconds != INFINITE;
    const uint64_t deadline = timed ? ClockNowMs() + milliseconds : 0;
    bool crossProcess = false;
    for (const auto& object : objects) crossProcess = crossProcess || object->CrossProcess();

    std::unique_lock<std::mutex> lock(DispatchLock());
    for (;;) {
        if (waitAll && !objects.empty()) {
            // All objects are checked before the first is acquired, so a wait that must go on has
            // taken none of them. The lock keeps them ready in between.
            bool allReady = true;
            for (const auto& object : objects) allReady = allReady && object->Ready();
            if (allReady) {
                bool abandoned = false;
                // TryAcquire stands first in the "or", since an earlier abandoned object would
                // otherwise keep the later ones from being acquired.
                for (const auto& object : objects)
                    abandoned = object->TryAcquire() == WaitResult::Abandoned || abandoned;
                return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        } else {
            // The lowest index wins when several are ready.
            for (size_t i = 0; i < objects.size(); ++i) {
                WaitResult r = objects[i]->TryAcquire();
                if (r == WaitResult::Acquired) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                if (r == WaitResult::Abandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
            }
        }
        uint64_t now = ClockNowMs();
        // Comes after the try, so a time-out of 0 still tests the objects once.
        if (timed && now >= deadline) return WAIT_TIMEOUT;

        if (ClockIsVirtual()) {
            // Virtual time moves only by AdvanceClock, which wakes us.
            if (crossProcess) {
                Condition().wait_for(lock, kCrossProcessPoll);
            } else {
                Condition().wait(lock);
            }
        } else {
            // The maximum stands for "no deadline" and must not reach wait_for, where adding it to
            // the current time would overflow.
            auto wait = timed ? std::chrono::milliseconds(deadline - now)
                              : std::chrono::milliseconds::max();
            if (crossProcess && wait > kCrossProcessPoll) wait = kCrossProcessPoll;
            if (wait == std::chrono::milliseconds::max()) {
                Condition().wait(lock);
            } else {
                Condition().wait_for(lock, wait);
            }
        }
    }
}

}  // namespace host

HOSTAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                     DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || lpHandles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<host::KernelObject>> objects;
    // The shared pointers keep the objects alive if their handles are closed during the wait.
    for (DWORD i = 0; i < nCount; ++i) {
        auto object = host::LookupHandle(lpHandles[i]);
        if (!object || !object->Waitable()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return host::WaitObjects(objects, bWaitAll != FALSE, dwMilliseconds);
}

HOSTAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}
