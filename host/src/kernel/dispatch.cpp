/*
 * Runs the waits of the process. The exported calls turn handles into objects, and WaitObjects
 * then loops: it tries to take the objects, checks the deadline and sleeps on a condition variable
 * of its own. A change to an object reaches that sleep through the lists of waiters kept in
 * WaitPoints, which the dispatch lock guards together with each look at the objects. A wake-up
 * carries no result; it only sends the wait round its loop again. A wait that succeeds or times
 * out on its first pass never enters a list.
 */
#include "kernel/dispatch.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "host/clock.h"
#include "host/sync.h"
#include "kernel/clock.h"

namespace host {

// The points hold this record's address, so it must stay in place while registered.
struct Waiter {
    std::condition_variable wake;
};

namespace {

// Objects of other processes give no wake-up of ours: look again this often.
constexpr auto kCrossProcessPoll = std::chrono::milliseconds(2);

// Every wait registers here too, for WakeWaiters().
WaitPoint& Everyone() {
    // Never freed, so it can still be used by code that runs while the program ends.
    static auto* point = new WaitPoint;
    return *point;
}

// A sleeping wait's registration on the points of its objects. Made and dropped under the lock.
class Registration {
public:
    // A point that occurs twice in points_ gets the waiter twice; the destructor removes one entry
    // per occurrence.
    explicit Registration(const std::vector<std::shared_ptr<KernelObject>>& objects) {
        points_.push_back(&Everyone());
        for (const auto& object : objects) object->WaitPoints(points_);
        for (WaitPoint* point : points_) point->waiters.push_back(&waiter_);
    }
    // Fills the gap with the last entry, so a list keeps no order: removing A from A, B, C leaves
    // C, B.
    ~Registration() {
        for (WaitPoint* point : points_) {
            auto& waiters = point->waiters;
            auto it = std::find(waiters.begin(), waiters.end(), &waiter_);
            *it = waiters.back();
            waiters.pop_back();
        }
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;
    std::condition_variable& Wake() { return waiter_.wake; }

private:
    Waiter waiter_;
    std::vector<WaitPoint*> points_;
};

}  // namespace

std::mutex& DispatchLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

void WakeWaiters(WaitPoint& point) {
    // One notification is enough, because only one thread sleeps on each waiter.
    for (Waiter* waiter : point.waiters) waiter->wake.notify_one();
}

void WakeWaiters() {
    std::lock_guard<std::mutex> guard(DispatchLock());
    WakeWaiters(Everyone());
}

DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds) {
    const bool timed = milliseconds != INFINITE;
    // The sum is 64-bit and does not wrap at 32 bits. At 5000 a time-out of 200 gives 5200; a
    // time-out of 0 gives one try at the objects, then WAIT_TIMEOUT.
    const uint64_t deadline = timed ? ClockNowMs() + milliseconds : 0;
    bool crossProcess = false;
    for (const auto& object : objects) crossProcess = crossProcess || object->CrossProcess();

    std::unique_lock<std::mutex> lock(DispatchLock());
    // Made before the first sleep; dropped, with the lock still held, on every way out.
    std::optional<Registration> registration;
    for (;;) {
        // All objects are asked before one is taken, under the same hold of the lock, so a wait
        // for all never keeps just some of them.
        if (waitAll && !objects.empty()) {
            bool allReady = true;
            for (const auto& object : objects) allReady = allReady && object->Ready();
            if (allReady) {
                bool abandoned = false;
                // TryAcquire stands left of the ||, so the objects after an abandoned one are
                // taken too.
                for (const auto& object : objects)
                    abandoned = object->TryAcquire() == WaitResult::Abandoned || abandoned;
                return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
            }
        } else {
            // The lowest index that can be taken wins, and the objects after it are left alone.
            for (size_t i = 0; i < objects.size(); ++i) {
                WaitResult r = objects[i]->TryAcquire();
                if (r == WaitResult::Acquired) return WAIT_OBJECT_0 + static_cast<DWORD>(i);
                if (r == WaitResult::Abandoned) return WAIT_ABANDONED_0 + static_cast<DWORD>(i);
            }
        }
        // Looked at after the objects, so one that is ready at the deadline still counts.
        uint64_t now = ClockNowMs();
        if (timed && now >= deadline) return WAIT_TIMEOUT;

        if (!registration) registration.emplace(objects);
        std::condition_variable& wake = registration->Wake();
        if (ClockIsVirtual()) {
            // Virtual time moves only by AdvanceClock, which wakes us.
            if (crossProcess) {
                wake.wait_for(lock, kCrossProcessPoll);
            } else {
                wake.wait(lock);
            }
        } else {
            auto wait = timed ? std::chrono::milliseconds(deadline - now)
                              : std::chrono::milliseconds::max();
            if (crossProcess && wait > kCrossProcessPoll) wait = kCrossProcessPoll;
            // A timed wait on the device's clock looks again once another process may have
            // moved it.
            const DWORD poll = timed ? ClockPollMs() : INFINITE;
            if (poll != INFINITE && wait > std::chrono::milliseconds(poll))
                wait = std::chrono::milliseconds(poll);
            // Without a limit, wait_for would add the maximum duration to the current time and
            // overflow.
            if (wait == std::chrono::milliseconds::max()) {
                wake.wait(lock);
            } else {
                wake.wait_for(lock, wait);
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
    // These references keep the objects alive through the wait, even if another thread closes the
    // handles.
    std::vector<std::shared_ptr<host::KernelObject>> objects;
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
