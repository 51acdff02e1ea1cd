// The threads that run the local proxy's relays, one relay at a time each. A thread whose relay
// has ended waits a while for the next browser connection before it ends, so that the burst of
// short connections a page brings does not start and end a thread for every one of them.
#pragma once

#include <list>
#include <vector>

#include "host/sync.h"
#include "host/wintypes.h"

class CHvProxySockets;

class CRelayThreads {
public:
    // Keeps up to `maxIdle` threads waiting, each for at most `idleMs`.
    CRelayThreads(DWORD maxIdle, DWORD idleMs);
    CRelayThreads(const CRelayThreads&) = delete;
    CRelayThreads& operator=(const CRelayThreads&) = delete;
    ~CRelayThreads();

    // Runs the relay's loop and then marks it for deletion, on a waiting thread or a new one.
    // The relay is given (SetDoneEvent) a handle that is signalled once its thread has let go of
    // it. FALSE, with the last error set, when no thread could be had; the relay is untouched.
    BOOL Run(CHvProxySockets* relay);
    // Ends the waiting threads and returns once every thread has ended, the busy ones after
    // their relays.
    void Stop();

    // Threads started so far, and threads now alive.
    DWORD Started();
    DWORD Alive();

private:
    struct Worker {
        CRelayThreads* owner = nullptr;
        HANDLE hThread = 0;
        HANDLE hWake = 0;  // auto-reset: a relay was given, or the pool stops
        // Guarded by m_cs.
        CHvProxySockets* relay = nullptr;
        HANDLE hDone = 0;
    };

    static DWORD WINAPI workerProc(LPVOID pWorker);
    // One relay on its thread: its loop, then its mark for deletion; hDone is set last.
    static void proxythread(CHvProxySockets* relay, HANDLE hDone);
    // Waits (m_cs held on entry and exit) until the worker has a relay: false when it is to end.
    bool WaitForRelay(Worker* worker);
    // Closes the threads that have ended; with `wait`, waits for those that are ending.
    void Reap(bool wait);

    const DWORD m_maxIdle;
    const DWORD m_idleMs;
    CRITICAL_SECTION m_cs;
    bool m_bStopping = false;
    std::vector<Worker*> m_idle;
    std::list<Worker*> m_workers;
    std::vector<Worker*> m_ended;
    DWORD m_started = 0;
};
