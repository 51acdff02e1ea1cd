// The dispatcher: one lock for every wait of the process, and a wake-up of its own for each wait.
//
// Locking rule: an object changes what its waits look at under DispatchLock() and, in the same
// hold of the lock, calls WakeWaiters(point) for each point its waits sleep on
// (KernelObject::WaitPoints). A wait looks at its objects and registers on their points under
// the lock, so a change either comes before the wait looks or finds the wait registered: no
// wake-up is lost. Waits are notified only under the lock, because a wait's record lives on its
// stack and is gone once the wait has unregistered and returned.
//
// A wait sleeps until woken, until its time-out on the host clock, or, when one of its objects
// is signalled from another process, for a short poll interval.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "host/wintypes.h"
#include "kernel/object.h"

namespace host {

std::mutex& DispatchLock();
// Wakes the waits sleeping on the point. Called with DispatchLock() held.
void WakeWaiters(WaitPoint& point);
// Wakes every wait of the process, for a change that concerns them all (the virtual clock).
// Takes DispatchLock() itself.
void WakeWaiters();

// Waits for any (or all) of the objects. Returns WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index,
// WAIT_TIMEOUT. The objects must be waitable.
DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds);

// Sleeps on the host clock; with a virtual clock, until the clock has been advanced that far.
void ClockSleep(DWORD milliseconds);

}  // namespace host
