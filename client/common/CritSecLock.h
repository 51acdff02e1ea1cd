// Holds a critical section for the length of a scope.
#pragma once

#include "host/sync.h"

class CCritSecLock {
public:
    explicit CCritSecLock(CRITICAL_SECTION& cs) : m_cs(cs) { EnterCriticalSection(&m_cs); }
    explicit CCritSecLock(CRITICAL_SECTION* cs) : CCritSecLock(*cs) {}
    ~CCritSecLock() { LeaveCriticalSection(&m_cs); }
    CCritSecLock(const CCritSecLock&) = delete;
    CCritSecLock& operator=(const CCritSecLock&) = delete;

private:
    CRITICAL_SECTION& m_cs;
};
