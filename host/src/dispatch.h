// The dispatcher: one lock and one condition for every wait of the process.
//
// Objects change state under DispatchLock() and call WakeWaiters() afterwards. A wait looks at
// its objects under the lock and sleeps on the condition until woken, until its time-out on
// the host clock, or, when one of its objects is signalled from another process, for a short
// poll interval.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "../wintypes.h"
#include "object.h"

namespace host {

std::mutex& DispatchLock();
void WakeWaiters();

// Waits for any (or all) of the objects. Returns WAIT_OBJECT_0 + index, WAIT_ABANDONED_0 + index,
// WAIT_TIMEOUT. The objects must be waitable.
DWORD WaitObjects(const std::vector<std::shared_ptr<KernelObject>>& objects, bool waitAll,
                  DWORD milliseconds);

// Sleeps on the host clock; with a virtual clock, until the clock has been advanced that far.
void ClockSleep(DWORD milliseconds);

}  // namespace host
