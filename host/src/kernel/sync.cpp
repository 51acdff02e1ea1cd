#include "host/sync.h"

#include <mutex>
#include <string>

#include "kernel/dispatch.h"
#include "kernel/named.h"
#include "kernel/syncobj.h"
#include "util/codepage.h"

namespace host {
namespace {

class LocalEvent : public EventLike {
public:
    LocalEvent(bool manual, bool state) : manual_(manual), state_(state) {}
    WaitResult TryAcquire() override {
        if (!state_) return WaitResult::NotReady;
        if (!manual_) state_ = false;
        return WaitResult::Acquired;
    }
    bool Ready() override { return state_; }
    bool Set() override {
        std::lock_guard<std::mutex> guard(DispatchLock());
        state_ = true;
        WakeWaiters(*this);
        return true;
    }
    bool Reset() override {
        std::lock_guard<std::mutex> guard(DispatchLock());
        state_ = false;
        return true;
    }
    // Sets and resets again. As on Windows, a waiter that does not look in between misses it.
    bool Pulse() override {
        Set();
        std::lock_guard<std::mutex> guard(DispatchLock());
        state_ = false;
        return true;
    }

private:
    const bool manual_;
    bool state_;  // guarded by the dispatcher lock
};

class LocalMutex : public MutexLike {
public:
    explicit LocalMutex(bool owned) {
        if (owned) {
            owner_ = GetCurrentThreadId();
            count_ = 1;
        }
    }
    WaitResult TryAcquire() override {
        DWORD me = GetCurrentThreadId();
        if (count_ != 0 && owner_ != me) return WaitResult::NotReady;
        owner_ = me;
        ++count_;
        return WaitResult::Acquired;
    }
    bool Ready() override { return count_ == 0 || owner_ == GetCurrentThreadId(); }
    bool Release() override {
        std::lock_guard<std::mutex> guard(DispatchLock());
        if (count_ == 0 || owner_ != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        if (--count_ == 0) WakeWaiters(*this);
        return true;
    }

private:
    DWORD owner_ = 0;
    LONG count_ = 0;
};

class LocalSemaphore : public SemaphoreLike {
public:
    LocalSemaphore(LONG initial, LONG maximum) : count_(initial), maximum_(maximum) {}
    WaitResult TryAcquire() override {
        if (count_ == 0) return WaitResult::NotReady;
        --count_;
        return WaitResult::Acquired;
    }
    bool Ready() override { return count_ > 0; }
    bool Release(LONG count, LONG* previous) override {
        std::lock_guard<std::mutex> guard(DispatchLock());
        if (count <= 0 || count > maximum_ - count_) {
            SetLastError(count <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
            return false;
        }
        if (previous != nullptr) *previous = count_;
        count_ += count;
        WakeWaiters(*this);
        return true;
    }

private:
    LONG count_;
    const LONG maximum_;
};

template <class T>
std::shared_ptr<T> Lookup(HANDLE h) {
    auto object = LookupHandleAs<T>(h);
    if (!object) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace
}  // namespace host

HOSTAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                            LPCWSTR lpName) {
    if (lpName != nullptr && *lpName != 0)
        return host::CreateNamedEvent(lpName, bManualReset != FALSE, bInitialState != FALSE);
    SetLastError(0);
    return host::AddHandle(
        std::make_shared<host::LocalEvent>(bManualReset != FALSE, bInitialState != FALSE));
}

HOSTAPI HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState,
                            LPCSTR lpName) {
    return CreateEventW(sa, bManualReset, bInitialState, host::WideArg(lpName));
}

HOSTAPI HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return host::OpenNamedEvent(lpName);
}

HOSTAPI HANDLE OpenEventA(DWORD access, BOOL inherit, LPCSTR lpName) {
    return OpenEventW(access, inherit, host::WideArg(lpName));
}

HOSTAPI BOOL SetEvent(HANDLE hEvent) {
    auto event = host::Lookup<host::EventLike>(hEvent);
    return event && event->Set();
}

HOSTAPI BOOL ResetEvent(HANDLE hEvent) {
    auto event = host::Lookup<host::EventLike>(hEvent);
    return event && event->Reset();
}

HOSTAPI BOOL PulseEvent(HANDLE hEvent) {
    auto event = host::Lookup<host::EventLike>(hEvent);
    return event && event->Pulse();
}

HOSTAPI BOOL EventModify(HANDLE hEvent, DWORD func) {
    switch (func) {
        case EVENT_SET:
            return SetEvent(hEvent);
        case EVENT_RESET:
            return ResetEvent(hEvent);
        case EVENT_PULSE:
            return PulseEvent(hEvent);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

HOSTAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    if (lpName != nullptr && *lpName != 0)
        return host::CreateNamedMutex(lpName, bInitialOwner != FALSE);
    SetLastError(0);
    return host::AddHandle(std::make_shared<host::LocalMutex>(bInitialOwner != FALSE));
}

HOSTAPI HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
    return CreateMutexW(sa, bInitialOwner, host::WideArg(lpName));
}

HOSTAPI HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR lpName) {
    if (lpName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return host::OpenNamedMutex(lpName);
}

HOSTAPI BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = host::Lookup<host::MutexLike>(hMutex);
    return mutex && mutex->Release();
}

HOSTAPI HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                LPCWSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpName != nullptr && *lpName != 0)
        return host::CreateNamedSemaphore(lpName, lInitialCount, lMaximumCount);
    SetLastError(0);
    return host::AddHandle(std::make_shared<host::LocalSemaphore>(lInitialCount, lMaximumCount));
}

HOSTAPI HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG lInitialCount, LONG lMaximumCount,
                                LPCSTR lpName) {
    return CreateSemaphoreW(sa, lInitialCount, lMaximumCount, host::WideArg(lpName));
}

HOSTAPI BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto semaphore = host::Lookup<host::SemaphoreLike>(hSemaphore);
    return semaphore && semaphore->Release(lReleaseCount, lpPreviousCount);
}

HOSTAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    cs->impl = new std::recursive_mutex;
    cs->owningThread = 0;
    cs->recursionCount = 0;
}

HOSTAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

HOSTAPI void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    static_cast<std::recursive_mutex*>(cs->impl)->lock();
    cs->owningThread = GetCurrentThreadId();
    ++cs->recursionCount;
}

HOSTAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!static_cast<std::recursive_mutex*>(cs->impl)->try_lock()) return FALSE;
    cs->owningThread = GetCurrentThreadId();
    ++cs->recursionCount;
    return TRUE;
}

HOSTAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (--cs->recursionCount == 0) cs->owningThread = 0;
    static_cast<std::recursive_mutex*>(cs->impl)->unlock();
}

HOSTAPI LONG InterlockedIncrement(LONG volatile* addend) {
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

HOSTAPI LONG InterlockedDecrement(LONG volatile* addend) {
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}

HOSTAPI LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

HOSTAPI LONG InterlockedCompareExchange(LONG volatile* dest, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(dest, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

HOSTAPI LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value) {
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
