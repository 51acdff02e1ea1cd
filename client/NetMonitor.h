// The network monitor: a thread that probes the first hop of the link with an ICMP echo of a
// small time-to-live and reports a usable link to the main window.
#pragma once

#include <atomic>

#include "ResultError.h"
#include "host/wintypes.h"

struct NMReport {
    DWORD fSuccess;
    void* pContext;
};

// The client's context: where the report goes.
struct NMContext {
    HWND hWnd;
    UINT uMsg;
};

typedef void (*NMCALLBACK)(NMReport* pReport);

// Where the client's monitor reports: the main window and WM_NETCONNECTED.
extern NMContext g_NetMonitorContext;

// StartNetMonitor's answers besides 0 and a system error.
inline constexpr DWORD NETMONITOR_NO_CALLBACK = 5;
inline constexpr DWORD NETMONITOR_RUNNING = 6;
// The error word after a normal stop, and StopNetMonitor's answer without a stop event.
inline constexpr DWORD NETMONITOR_STOPPED = 1;
inline constexpr DWORD NETMONITOR_NO_STOP_EVENT = 2;

class CNetMonitor : public CResultError {
public:
    CNetMonitor() = default;
    CNetMonitor(const CNetMonitor&) = delete;
    CNetMonitor& operator=(const CNetMonitor&) = delete;
    // Ends and joins the thread first: a probe may still be running on it.
    ~CNetMonitor() override;

    DWORD Start(NMCALLBACK callback, void* context);
    DWORD Stop();
    // Signals the thread to end and waits until it has.
    void Join();
    void SetEvaluate(BOOL evaluate) { m_fEvaluate = evaluate; }

private:
    static DWORD WINAPI NMMonitorProc(LPVOID self);
    DWORD Run();
    // Whether the probe was answered; the round trip of an answer in *roundTrip.
    bool Probe(const struct NetMonitorSettings& settings, DWORD* roundTrip);
    bool StopRequested(DWORD waitMs);
    void Report(DWORD success);

    HANDLE m_hStopEvent = 0;
    HANDLE m_hThread = 0;
    NMCALLBACK m_pfnCallback = nullptr;
    DWORD m_dwPollSeconds = 5;
    DWORD m_dwThreadId = 0;
    std::atomic<BOOL> m_fStopped{FALSE};
    void* m_pContext = nullptr;
    std::atomic<BOOL> m_fEvaluate{TRUE};
};

DWORD StartNetMonitor(NMCALLBACK pfnCallback, void* pContext);
DWORD StopNetMonitor();
void DeleteNetMonitor();
void SetEvaluate(CNetMonitor* pMonitor, BOOL bEvaluate);
// The monitor object while one exists, else null.
CNetMonitor* GetNetMonitor();
void NMCallback(NMReport* pReport);

// One ICMP echo exchange: 0 with the reply record (its data pointer null), else the system
// error. The wait of each try is cut short when `cancel` is signalled.
DWORD IcmpEcho(DWORD address, WORD payloadSize, BYTE tries, DWORD timeoutMs,
               struct icmp_echo_reply* reply, BYTE ttl, HANDLE cancel1, HANDLE cancel2);
