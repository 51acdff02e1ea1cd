// The engine's locks: the host's critical section, which the owning thread may enter again
// (end-of-connection callbacks run nested under connection and timer locks).
#pragma once

#include "host/sync.h"

class AtpLock {
public:
    AtpLock() { InitializeCriticalSection(&section_); }
    ~AtpLock() { DeleteCriticalSection(&section_); }
    AtpLock(const AtpLock&) = delete;
    AtpLock& operator=(const AtpLock&) = delete;
    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};
