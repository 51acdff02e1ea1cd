#include "RelayThreads.h"

#include <algorithm>
#include <new>

#include "CritSecLock.h"
#include "HvProxySockets.h"
#include "TraceLog.h"
#include "host/base.h"
#include "host/clock.h"

CRelayThreads::CRelayThreads(DWORD maxIdle, DWORD idleMs) : m_maxIdle(maxIdle), m_idleMs(idleMs) {
    InitializeCriticalSection(&m_cs);
}

CRelayThreads::~CRelayThreads() {
    Stop();
    DeleteCriticalSection(&m_cs);
}

void CRelayThreads::proxythread(CHvProxySockets* relay, HANDLE hDone) {
    CTraceScope trace(u"proxythread");
    relay->DoProxy();
    relay->SetDelete();
    // The relay may be gone from here on; its destructor waits for this.
    SetEvent(hDone);
}

DWORD WINAPI CRelayThreads::workerProc(LPVOID pWorker) {
    auto* worker = static_cast<Worker*>(pWorker);
    CRelayThreads* self = worker->owner;
    EnterCriticalSection(&self->m_cs);
    while (self->WaitForRelay(worker)) {
        CHvProxySockets* relay = worker->relay;
        HANDLE hDone = worker->hDone;
        LeaveCriticalSection(&self->m_cs);
        proxythread(relay, hDone);
        EnterCriticalSection(&self->m_cs);
        worker->relay = nullptr;
        worker->hDone = 0;
    }
    // The worker is not touched again by its thread: Reap closes it once the thread has ended.
    self->m_ended.push_back(worker);
    LeaveCriticalSection(&self->m_cs);
    return 0;
}

bool CRelayThreads::WaitForRelay(Worker* worker) {
    if (worker->relay != nullptr) return true;
    if (m_bStopping || m_idle.size() >= m_maxIdle) return false;
    m_idle.push_back(worker);
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD waited = GetTickCount() - start;
        const DWORD left = waited >= m_idleMs ? 0 : m_idleMs - waited;
        LeaveCriticalSection(&m_cs);
        const DWORD result = WaitForSingleObject(worker->hWake, left);
        EnterCriticalSection(&m_cs);
        // Run takes the worker off the idle list as it gives it a relay.
        if (worker->relay != nullptr) return true;
        if (m_bStopping || result != WAIT_OBJECT_0) {
            m_idle.erase(std::find(m_idle.begin(), m_idle.end(), worker));
            return false;
        }
        // A wake-up meant for a relay that the worker had already found: wait on.
    }
}

BOOL CRelayThreads::Run(CHvProxySockets* relay) {
    CTraceScope trace(u"CRelayThreads::Run");
    HANDLE hDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (hDone == 0) return FALSE;
    Reap(false);
    EnterCriticalSection(&m_cs);
    if (m_bStopping) {
        LeaveCriticalSection(&m_cs);
        CloseHandle(hDone);
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Known to the relay before any thread can run it and end it.
    relay->SetDoneEvent(hDone);
    if (!m_idle.empty()) {
        Worker* worker = m_idle.back();
        m_idle.pop_back();
        worker->relay = relay;
        worker->hDone = hDone;
        LeaveCriticalSection(&m_cs);
        SetEvent(worker->hWake);
        return TRUE;
    }

    // The thread handle is filled in under the lock, which Reap holds too: a worker that ends
    // at once is not closed before it is known.
    auto* worker = new (std::nothrow) Worker;
    DWORD error = ERROR_NOT_ENOUGH_MEMORY;
    if (worker != nullptr) {
        worker->owner = this;
        worker->relay = relay;
        worker->hDone = hDone;
        worker->hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (worker->hWake != 0)
            worker->hThread = CreateThread(nullptr, 0, workerProc, worker, 0, nullptr);
        if (worker->hThread == 0) error = GetLastError();
    }
    if (worker == nullptr || worker->hThread == 0) {
        LeaveCriticalSection(&m_cs);
        if (worker != nullptr && worker->hWake != 0) CloseHandle(worker->hWake);
        delete worker;
        relay->SetDoneEvent(0);
        CloseHandle(hDone);
        trace.Error(u"Couldn't create relay thread (err=%u)", error);
        SetLastError(error);
        return FALSE;
    }
    m_workers.push_back(worker);
    ++m_started;
    LeaveCriticalSection(&m_cs);
    return TRUE;
}

void CRelayThreads::Reap(bool wait) {
    std::vector<Worker*> ended;
    {
        CCritSecLock lock(m_cs);
        ended.swap(m_ended);
    }
    std::vector<Worker*> later;
    for (Worker* worker : ended) {
        // A worker is listed as ended just before its thread returns.
        if (WaitForSingleObject(worker->hThread, wait ? INFINITE : 0) != WAIT_OBJECT_0) {
            later.push_back(worker);
            continue;
        }
        CloseHandle(worker->hThread);
        CloseHandle(worker->hWake);
        {
            CCritSecLock lock(m_cs);
            m_workers.remove(worker);
        }
        delete worker;
    }
    if (later.empty()) return;
    CCritSecLock lock(m_cs);
    m_ended.insert(m_ended.end(), later.begin(), later.end());
}

void CRelayThreads::Stop() {
    CTraceScope trace(u"CRelayThreads::Stop");
    {
        CCritSecLock lock(m_cs);
        m_bStopping = true;
        for (Worker* worker : m_idle) SetEvent(worker->hWake);
    }
    for (;;) {
        HANDLE hThread = 0;
        {
            CCritSecLock lock(m_cs);
            if (!m_workers.empty()) hThread = m_workers.front()->hThread;
        }
        if (hThread == 0) break;
        WaitForSingleObject(hThread, INFINITE);
        Reap(true);
    }
}

DWORD CRelayThreads::Started() {
    CCritSecLock lock(m_cs);
    return m_started;
}

DWORD CRelayThreads::Alive() {
    CCritSecLock lock(m_cs);
    return static_cast<DWORD>(m_workers.size() - m_ended.size());
}
