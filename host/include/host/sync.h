// Threads, events, mutexes, semaphores, waits and critical sections.
#pragma once

#include "base.h"
#include "winerror.h"
#include "wintypes.h"

// For a wait on several handles that need not all be signaled, the result less WAIT_OBJECT_0 is
// the index of the handle that ended it: 2 means the third handle. An abandoned mutex counts from
// 0x80 instead. With at most 64 handles the two ranges, 0 to 63 and 0x80 to 0xBF, cannot overlap.
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
// Reported as the exit code of a thread that still runs, so a thread should not itself end with
// 259; waiting on its handle tells the two apart.
#define STILL_ACTIVE 259
#define CREATE_SUSPENDED 0x00000004

#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);

HOSTAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                            LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                            DWORD dwCreationFlags, LPDWORD lpThreadId);
// The handle comes back as an integer that the caller casts to HANDLE, and the start routine
// returns unsigned, not DWORD as for CreateThread.
HOSTAPI uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                 unsigned(WINAPI* startAddress)(void*), void* argList,
                                 unsigned initFlag, unsigned* thrdAddr);
HOSTAPI void ExitThread(DWORD dwExitCode);
HOSTAPI DWORD ResumeThread(HANDLE hThread);
HOSTAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Asks the kernel for the thread's nice value -nPriority; a raise that the process may not
// make is no failure (the thread keeps its priority). A handle that is no thread gives
// ERROR_INVALID_HANDLE.
HOSTAPI BOOL SetThreadPriority(HANDLE hThread, int nPriority);
HOSTAPI DWORD GetCurrentThreadId(void);
HOSTAPI DWORD GetCurrentProcessId(void);

// Events. A name makes the object the device's, seen by every process of the device.
HOSTAPI HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                            BOOL bInitialState, LPCWSTR lpName);
HOSTAPI HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                            BOOL bInitialState, LPCSTR lpName);
#define EVENT_ALL_ACCESS 0x1F0003
#define SYNCHRONIZE 0x00100000L
#define EVENT_MODIFY_STATE 0x0002
#define MUTEX_ALL_ACCESS 0x1F0001
HOSTAPI HANDLE OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
HOSTAPI HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
HOSTAPI BOOL SetEvent(HANDLE hEvent);
HOSTAPI BOOL ResetEvent(HANDLE hEvent);
// Releases only threads already waiting, then leaves the event unsignaled; a thread that starts
// its wait just afterwards misses the pulse.
HOSTAPI BOOL PulseEvent(HANDLE hEvent);
#define EVENT_PULSE 1
#define EVENT_RESET 2
#define EVENT_SET 3
HOSTAPI BOOL EventModify(HANDLE hEvent, DWORD func);

// When the name already exists, bInitialOwner is ignored, so the caller has to wait on the mutex
// before relying on owning it.
HOSTAPI HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                            LPCWSTR lpName);
HOSTAPI HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                            LPCSTR lpName);
HOSTAPI HANDLE OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
HOSTAPI BOOL ReleaseMutex(HANDLE hMutex);

HOSTAPI HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                LONG lMaximumCount, LPCWSTR lpName);
HOSTAPI HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                                LONG lMaximumCount, LPCSTR lpName);
// A release that would pass the maximum fails and adds nothing: at count 2 of 3, releasing 2
// leaves 2.
HOSTAPI BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

HOSTAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
HOSTAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                     DWORD dwMilliseconds);

// Recursive, as on Windows. The lock itself lives on the heap; the record only points at it.
typedef struct _CRITICAL_SECTION {
    // Set by InitializeCriticalSection, which must come before any other call on the record;
    // DeleteCriticalSection must follow the last use.
    void* impl;
    DWORD owningThread;
    // The owning thread must leave as often as it entered before another thread gets in.
    LONG recursionCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;
HOSTAPI void InitializeCriticalSection(LPCRITICAL_SECTION cs);
HOSTAPI void DeleteCriticalSection(LPCRITICAL_SECTION cs);
HOSTAPI void EnterCriticalSection(LPCRITICAL_SECTION cs);
HOSTAPI void LeaveCriticalSection(LPCRITICAL_SECTION cs);
HOSTAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

HOSTAPI LONG InterlockedIncrement(LONG volatile* addend);
HOSTAPI LONG InterlockedDecrement(LONG volatile* addend);
HOSTAPI LONG InterlockedExchange(LONG volatile* target, LONG value);
// Returns the value found in dest, so the store happened only if the result equals comparand.
HOSTAPI LONG InterlockedCompareExchange(LONG volatile* dest, LONG exchange, LONG comparand);
// Returns the value before the addition, unlike InterlockedIncrement: adding 1 to 5 gives 5 here
// but 6 there.
HOSTAPI LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value);
