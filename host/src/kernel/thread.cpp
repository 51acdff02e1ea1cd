#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>

#include "host/sync.h"
#include "kernel/dispatch.h"

namespace host {
namespace {

class ThreadObject : public KernelObject {
public:
    bool Waitable() const override { return true; }
    WaitResult TryAcquire() override {
        return finished ? WaitResult::Acquired : WaitResult::NotReady;
    }
    bool Ready() override { return finished; }

    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    // Guarded by the dispatcher lock.
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD tid = 0;
    bool started = false;  // the new thread has published its id
    bool suspended = false;
    // Notified, under the dispatcher lock, when started or suspended changes.
    std::condition_variable changed;
};

struct ThreadExit {
    DWORD code;
};

thread_local ThreadObject* tlsCurrent = nullptr;

// Sanitizer builds need more room per frame.
#if defined(__SANITIZE_ADDRESS__)
constexpr SIZE_T kDefaultStackBytes = 4u << 20;
#else
constexpr SIZE_T kDefaultStackBytes = 1u << 20;
#endif

// The id the new thread publishes as it starts; only asked for when a caller needs it.
DWORD ThreadIdOf(ThreadObject& thread) {
    std::unique_lock<std::mutex> lock(DispatchLock());
    thread.changed.wait(lock, [&] { return thread.started; });
    return thread.tid;
}

void* ThreadMain(void* arg) {
    auto* keep = static_cast<std::shared_ptr<ThreadObject>*>(arg);
    std::shared_ptr<ThreadObject> self = std::move(*keep);
    delete keep;
    tlsCurrent = self.get();
    {
        std::unique_lock<std::mutex> lock(DispatchLock());
        self->tid = static_cast<DWORD>(syscall(SYS_gettid));
        self->started = true;
        self->changed.notify_all();
        // A suspended thread waits here until ResumeThread.
        self->changed.wait(lock, [&] { return !self->suspended; });
    }
    DWORD code;
    try {
        code = self->start(self->parameter);
    } catch (const ThreadExit& e) {
        code = e.code;
    }
    {
        std::lock_guard<std::mutex> guard(DispatchLock());
        self->exitCode = code;
        self->finished = true;
        WakeWaiters(*self);
    }
    tlsCurrent = nullptr;
    return nullptr;
}

}  // namespace
}  // namespace host

using host::ThreadObject;

HOSTAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize,
                            LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                            DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (lpStartAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->start = lpStartAddress;
    thread->parameter = lpParameter;
    thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Windows' default of 1 MB rather than Linux's 8 MB: programs that start a thread per
    // connection would otherwise spend their time mapping and unmapping stacks.
    const SIZE_T stack = dwStackSize == 0 ? host::kDefaultStackBytes : dwStackSize;
    pthread_attr_setstacksize(&attr, stack < 65536 ? 65536 : stack);
    pthread_t id;
    auto* keep = new std::shared_ptr<ThreadObject>(thread);
    int rc = pthread_create(&id, &attr, host::ThreadMain, keep);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete keep;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (lpThreadId != nullptr) *lpThreadId = host::ThreadIdOf(*thread);
    return host::AddHandle(thread);
}

HOSTAPI uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                 unsigned(WINAPI* startAddress)(void*), void* argList,
                                 unsigned initFlag, unsigned* thrdAddr) {
    DWORD id = 0;
    HANDLE h = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize,
                            reinterpret_cast<LPTHREAD_START_ROUTINE>(startAddress), argList,
                            initFlag, &id);
    if (thrdAddr != nullptr) *thrdAddr = id;
    return h;
}

HOSTAPI void ExitThread(DWORD dwExitCode) {
    if (host::tlsCurrent != nullptr) throw host::ThreadExit{dwExitCode};
    pthread_exit(nullptr);
}

HOSTAPI DWORD ResumeThread(HANDLE hThread) {
    auto thread = host::LookupHandleAs<ThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0xFFFFFFFFu;
    }
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    DWORD previous = thread->suspended ? 1 : 0;
    thread->suspended = false;
    thread->changed.notify_all();
    return previous;
}

HOSTAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = host::LookupHandleAs<ThreadObject>(hThread);
    if (!thread || lpExitCode == nullptr) {
        SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(host::DispatchLock());
    *lpExitCode = thread->exitCode;
    return TRUE;
}

HOSTAPI BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
    auto thread = host::LookupHandleAs<ThreadObject>(hThread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    setpriority(PRIO_PROCESS, static_cast<id_t>(host::ThreadIdOf(*thread)), -nPriority);
    return TRUE;
}

HOSTAPI DWORD GetCurrentThreadId(void) {
    static thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    return tid;
}

HOSTAPI DWORD GetCurrentProcessId(void) {
    return static_cast<DWORD>(getpid());
}
