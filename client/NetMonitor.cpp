// The network monitor: at every poll it sends an ICMP echo with a small time-to-live towards a
// fixed address; the first answered probe after a time without answers reports a usable link
// when its round trip reached the threshold (or always, when so configured).
#include "NetMonitor.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "ClientSettings.h"
#include "Shell.h"
#include "TraceLog.h"
#include "host/icmp.h"
#include "host/sync.h"
#include "host/window.h"

NMContext g_NetMonitorContext = {};

namespace {

CNetMonitor* g_pNetMonitor = nullptr;
// Whether the link was seen up, and the own address then; they outlive a monitor object.
BOOL g_fLinkUp = FALSE;
DWORD g_dwLinkAddress = 0;

constexpr DWORD kStopChecks = 10;
constexpr DWORD kStopCheckMs = 100;

bool Signalled(HANDLE event) {
    return event != 0 && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace

DWORD IcmpEcho(DWORD address, WORD payloadSize, BYTE tries, DWORD timeoutMs, ICMP_ECHO_REPLY* reply,
               BYTE ttl, HANDLE cancel1, HANDLE cancel2) {
    HANDLE icmp = IcmpCreateFile();
    if (icmp == INVALID_HANDLE_VALUE) return GetLastError();
    // The record grows on a 64-bit build; room for it and the echoed data in any case.
    const DWORD fixed = sizeof(ICMP_ECHO_REPLY) > 28 ? sizeof(ICMP_ECHO_REPLY) : 28;
    const DWORD replySize = fixed + payloadSize;
    auto* request = static_cast<BYTE*>(std::calloc(payloadSize + 1u, 1));
    auto* buffer = static_cast<BYTE*>(std::calloc(replySize, 1));
    DWORD result = ERROR_NOT_ENOUGH_MEMORY;
    if (request != nullptr && buffer != nullptr) {
        for (DWORD i = 0; i < payloadSize; ++i) request[i] = static_cast<BYTE>('a' + i % 26);
        IP_OPTION_INFORMATION options = {};
        options.Ttl = ttl;
        result = IP_REQ_TIMED_OUT;
        if (tries == 0) result = ERROR_INVALID_PARAMETER;
        for (BYTE i = 0; i < tries; ++i) {
            // A stop or the client's end need not wait out the remaining tries.
            if (Signalled(cancel1) || Signalled(cancel2)) break;
            if (IcmpSendEcho(icmp, address, request, payloadSize, ttl != 0 ? &options : nullptr,
                             buffer, replySize, timeoutMs) != 0) {
                std::memcpy(reply, buffer, sizeof(ICMP_ECHO_REPLY));
                reply->Data = nullptr;
                result = 0;
                break;
            }
            result = GetLastError();
        }
    }
    std::free(request);
    std::free(buffer);
    IcmpCloseHandle(icmp);
    return result;
}

CNetMonitor::~CNetMonitor() {
    Join();
    if (m_hStopEvent != 0) CloseHandle(m_hStopEvent);
}

DWORD CNetMonitor::Start(NMCALLBACK callback, void* context) {
    CTraceScope trace(u"CNetMonitor::Start");
    if (m_hThread != 0 && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT)
        return NETMONITOR_RUNNING;
    if (m_hThread != 0) {
        CloseHandle(m_hThread);
        m_hThread = 0;
    }
    // Manual reset: the probe and the report look at it too, and must not take it away from
    // the loop that ends on it.
    if (m_hStopEvent == 0) {
        m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (m_hStopEvent == 0) return GetLastError();
    }
    if (callback == nullptr) return NETMONITOR_NO_CALLBACK;
    m_pfnCallback = callback;
    m_pContext = context;
    ResetEvent(m_hStopEvent);
    m_fStopped = FALSE;
    ClearError();
    m_hThread = CreateThread(nullptr, 0, NMMonitorProc, this, 0, &m_dwThreadId);
    if (m_hThread == 0) return GetLastError();
    return 0;
}

DWORD CNetMonitor::Stop() {
    CTraceScope trace(u"CNetMonitor::Stop");
    if (m_hStopEvent == 0) return NETMONITOR_NO_STOP_EVENT;
    SetEvent(m_hStopEvent);
    for (DWORD i = 0; i < kStopChecks && m_hThread != 0; ++i) {
        if (WaitForSingleObject(m_hThread, kStopCheckMs) == WAIT_OBJECT_0) {
            CloseHandle(m_hThread);
            m_hThread = 0;
        }
    }
    return m_dwError == NETMONITOR_STOPPED ? 0 : m_dwError;
}

void CNetMonitor::Join() {
    if (m_hThread == 0) return;
    if (m_hStopEvent != 0) SetEvent(m_hStopEvent);
    // The thread may be sending its report to this thread's window: sent messages are served
    // while waiting, or neither thread would go on.
    while (MsgWaitForMultipleObjects(1, &m_hThread, FALSE, INFINITE, QS_SENDMESSAGE) !=
           WAIT_OBJECT_0) {
    }
    CloseHandle(m_hThread);
    m_hThread = 0;
}

bool CNetMonitor::StopRequested(DWORD waitMs) {
    const HANDLE events[2] = {m_hStopEvent, g_hShutdownEvent};
    const DWORD count = g_hShutdownEvent != 0 ? 2 : 1;
    const DWORD which = WaitForMultipleObjects(count, events, FALSE, waitMs);
    if (which == WAIT_OBJECT_0) {
        m_fStopped = TRUE;
        if (m_dwError == 0) m_dwError = NETMONITOR_STOPPED;
        return true;
    }
    return which == WAIT_OBJECT_0 + 1;
}

bool CNetMonitor::Probe(const NetMonitorSettings& settings, DWORD* roundTrip) {
    CTraceScope trace(u"NMProbe");
    const BYTE timeoutSeconds = settings.PingParams[0];
    const BYTE ttl = settings.PingParams[1];
    const BYTE payload = settings.PingParams[2];
    const BYTE tries = settings.PingParams[3];
    ICMP_ECHO_REPLY reply = {};
    const DWORD rc = IcmpEcho(settings.dwTarget, payload, tries, timeoutSeconds * 1000u, &reply,
                              ttl, m_hStopEvent, g_hShutdownEvent);
    if (rc != 0) {
        trace.Info(u"no reply (%u)", rc);
        return false;
    }
    trace.Info(u"reply status %u, round trip %u ms", reply.Status, reply.RoundTripTime);
    switch (reply.Status) {
        case IP_SUCCESS:
        case IP_TTL_EXPIRED_TRANSIT:
            *roundTrip = reply.RoundTripTime;
            return true;
        case IP_REQ_TIMED_OUT:
            return true;
        default:
            return false;
    }
}

void CNetMonitor::Report(DWORD success) {
    // A stop asked for meanwhile may come from the main thread, which then waits for this one.
    if (StopRequested(0)) return;
    NMReport report = {success, m_pContext};
    m_pfnCallback(&report);
}

DWORD WINAPI CNetMonitor::NMMonitorProc(LPVOID self) {
    return static_cast<CNetMonitor*>(self)->Run();
}

DWORD CNetMonitor::Run() {
    CTraceScope trace(u"NMMonitorProc");
    DWORD lastRoundTrip = 0;
    while (!g_fShutdown) {
        const NetMonitorSettings settings = CClientSettings::ReadNetMonitor();
        m_dwPollSeconds = settings.dwPollTime < 3 ? 5 : settings.dwPollTime;
        if (StopRequested(m_dwPollSeconds * 1000)) break;
        bool probed = false;
        if (m_fEvaluate) {
            probed = true;
            if (Probe(settings, &lastRoundTrip)) {
                if (!g_fLinkUp) {
                    g_fLinkUp = TRUE;
                    g_dwLinkAddress = LookUpOwnAddress();
                    trace.Info(u"link up, round trip %u ms", lastRoundTrip);
                    if (lastRoundTrip >= settings.dwThreshold || settings.dwAlwaysOptimize != 0)
                        Report(1);
                    m_fEvaluate = FALSE;
                }
            } else {
                g_fLinkUp = FALSE;
            }
        }
        if (!m_fEvaluate && g_fLinkUp) {
            // A link seen up is watched on: when it goes down the client must stop sending
            // the browser's requests to a server it can no longer reach.
            if (!probed && !Probe(settings, &lastRoundTrip)) {
                trace.Info(u"link down");
                g_fLinkUp = FALSE;
                m_fEvaluate = TRUE;
                Report(0);
                continue;
            }
            const DWORD own = LookUpOwnAddress();
            if (own != g_dwLinkAddress) {
                trace.Info(u"own address changed: probing again");
                m_fEvaluate = TRUE;
            }
        }
    }
    m_fStopped = FALSE;
    return m_dwError;
}

DWORD StartNetMonitor(NMCALLBACK pfnCallback, void* pContext) {
    CTraceScope trace(u"StartNetMonitor");
    if (g_pNetMonitor == nullptr) {
        g_pNetMonitor = new (std::nothrow) CNetMonitor;
        if (g_pNetMonitor == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    }
    const DWORD rc = g_pNetMonitor->Start(pfnCallback, pContext);
    trace.Info(u"result %u", rc);
    return rc;
}

DWORD StopNetMonitor() {
    return g_pNetMonitor != nullptr ? g_pNetMonitor->Stop() : 0;
}

void DeleteNetMonitor() {
    CTraceScope trace(u"DeleteNetMonitor");
    delete g_pNetMonitor;
    g_pNetMonitor = nullptr;
}

void SetEvaluate(CNetMonitor* pMonitor, BOOL bEvaluate) {
    if (pMonitor != nullptr) pMonitor->SetEvaluate(bEvaluate);
}

CNetMonitor* GetNetMonitor() {
    return g_pNetMonitor;
}

void NMCallback(NMReport* pReport) {
    CTraceScope trace(u"NMCallback");
    trace.Info(u"fSuccess: %d", pReport->fSuccess);
    auto* context = static_cast<NMContext*>(pReport->pContext);
    SendMessageW(context->hWnd, context->uMsg, 0, pReport->fSuccess == 1 ? 1 : 0);
}
