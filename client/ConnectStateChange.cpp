// Every change of the connection state goes through ProcessConnectState on the main thread: it
// changes the word, starts or ends logins and the network monitor, moves the local proxy
// between the server and its idle target, and keeps "QuarLoggedIn" in step with TCONN_SERVER.
#include "ConnectStateChange.h"

#include <string>

#include "ClientSettings.h"
#include "HvProxy.h"
#include "NetMonitor.h"
#include "PlatformDll.h"
#include "Shell.h"
#include "SvrConnectionMgr.h"
#include "TraceLog.h"
#include "host/sync.h"
#include "host/win32.h"
#include "host/wininet.h"

namespace {

constexpr int kHostBytes = 260;
constexpr DWORD kOptionRefresh = 37;
constexpr DWORD kOptionSettingsChanged = 39;

bool ShuttingDown() {
    // The zero timeout makes this a poll that never blocks; before the event exists the client
    // counts as running.
    return g_hShutdownEvent != 0 && WaitForSingleObject(g_hShutdownEvent, 0) == WAIT_OBJECT_0;
}

void SetBits(WORD bits) {
    gConnectState.fetch_or(bits);
}

// Clearing TCONN_SERVER always resets the logged-in event: whatever clears the bit (a logout,
// a lost link, optimisation switched off), nobody may go on seeing the client as logged in.
void ClearBits(WORD bits) {
    // fetch_and returns the word as it was, so the event is reset only by the call that really
    // took TCONN_SERVER away. Clearing 0x000E from 0x0047 leaves 0x0041 and resets the event; from
    // 0x0043 it also leaves 0x0041, but the event is not touched.
    const WORD before = gConnectState.fetch_and(static_cast<WORD>(~bits));
    if ((before & bits & TCONN_SERVER) != 0 && g_hLoggedInEvent != 0) ResetEvent(g_hLoggedInEvent);
}

// Undoes the SetEvaluate(FALSE) of a successful login, so that the monitor evaluates the network
// again; does nothing while there is no monitor.
void ReArmMonitor() {
    if (CNetMonitor* monitor = GetNetMonitor()) SetEvaluate(monitor, TRUE);
}

// "host:port" cut at the first colon; false without one.
bool SplitHostPort(const std::u16string& text, std::u16string& host, DWORD& port) {
    const size_t colon = text.find(u':');
    if (colon == std::u16string::npos) return false;
    host = text.substr(0, colon);
    port = 0;
    // Reading stops at the first character that is no digit: "proxy:8080" gives "proxy" and 8080,
    // while "proxy:" gives port 0 and still counts as split.
    for (size_t i = colon + 1; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        port = port * 10 + static_cast<DWORD>(text[i] - u'0');
    return true;
}

}  // namespace

// wSetting names one event and is compared as a whole, not bit by bit: 0x0003 matches no case,
// though the login message or the logout ahead of the switch still happens.
DWORD ProcessConnectState(BOOL bSet, DWORD wSetting) {
    CTraceScope trace(u"ProcessConnectState");
    const WORD event = static_cast<WORD>(wSetting);
    trace.Info(u"bSet: %d; wSetting: 0x%04x; gConnectState: 0x%04x", bSet, event,
               gConnectState.load());
    // Once ShutDownClient has set the event, a late request must not start a login or move a proxy
    // that is about to be deleted.
    if (ShuttingDown()) return 0;

    if (bSet) {
        trace.Info(u"Do Login");
        SendSettingsLogin(1);
        switch (event) {
            case TCONN_OPTIMIZE:
                SetOptimize(TRUE);
                SetBits(TCONN_OPTIMIZE);
                break;
            case TCONN_CONNECT:
                SetBits(TCONN_CONNECT);
                // With optimisation off the connection is only noted in the word and no login
                // starts.
                if (gConnectState.load() & TCONN_OPTIMIZE) g_SvrConnectionMgr.ConnectToSvr();
                break;
            case TCONN_SERVER:
                SetBits(TCONN_CONNECT);
                // The proxy gets its new target before TCONN_SERVER is set; the other way round, a
                // thread reading the word could see a login while the proxy still had the idle
                // target.
                SetProxyServer(g_pProxy, TRUE);
                ClearBits(TCONN_SERVER_LOST | TCONN_NEED_LOGIN);
                SetBits(TCONN_SERVER);
                // The event is manual-reset: it stays set for all waiters until ClearBits takes
                // TCONN_SERVER away.
                if (g_hLoggedInEvent != 0) SetEvent(g_hLoggedInEvent);
                if (CNetMonitor* monitor = GetNetMonitor()) SetEvaluate(monitor, FALSE);
                break;
            case TCONN_FAKE_CONNECT:
                SetBits(TCONN_FAKE_CONNECT);
                if (gConnectState.load() & TCONN_OPTIMIZE) g_SvrConnectionMgr.ConnectToSvr();
                break;
            default:
                break;
        }
    } else {
        trace.Info(u"Do Logout");
        g_SvrConnectionMgr.Logout();
        g_SvrConnectionMgr.ClearLoginRunning();
        switch (event) {
            case TCONN_OPTIMIZE:
                SetOptimize(FALSE);
                // SetOptimize leaves TCONN_PROXY_SERVER alone, and SetProxyServer relies on that
                // bit to see that there is a switch to undo.
                SetProxyServer(g_pProxy, FALSE);
                break;
            case TCONN_CONNECT:
                // From 0x0067 this leaves 0x0061, and moving the proxy back then leaves 0x0021:
                // optimisation and the browser's proxy setting outlast a lost connection.
                ClearBits(TCONN_CONNECT | TCONN_SERVER | TCONN_SERVER_LOST);
                SetProxyServer(g_pProxy, FALSE);
                break;
            case TCONN_SERVER:
                // TCONN_CONNECT stays, since only the server is gone: 0x0067 becomes 0x0063, then
                // 0x006B with TCONN_SERVER_LOST, and 0x002B once the proxy is back on its idle
                // target.
                ClearBits(TCONN_SERVER);
                SetBits(TCONN_SERVER_LOST);
                SetProxyServer(g_pProxy, FALSE);
                ReArmMonitor();
                break;
            case TCONN_FAKE_CONNECT:
                // TCONN_CONNECT goes too, because a login that followed the fake connection has
                // set it in the TCONN_SERVER case.
                ClearBits(TCONN_FAKE_CONNECT | TCONN_CONNECT | TCONN_SERVER | TCONN_SERVER_LOST);
                SetProxyServer(g_pProxy, FALSE);
                ReArmMonitor();
                break;
            default:
                break;
        }
    }
    trace.Info(u"gConnectState: 0x%04x", gConnectState.load());
    g_PlatformDll.Plat_UpdateBrand(gConnectState.load());
    return 0;
}

void SetOptimize(BOOL bOn) {
    CTraceScope trace(u"SetOptimize");
    trace.Info(u"on: %d", bOn);
    if (bOn) {
        // The monitor is handed a pointer to this context, so it must be filled in before the
        // start and outlive this call.
        g_NetMonitorContext = {g_hWndMain, WM_NETCONNECTED};
        StartNetMonitor(NMCallback, &g_NetMonitorContext);
        ReArmMonitor();
        SetBits(TCONN_OPTIMIZE);
    } else {
        StopNetMonitor();
        DeleteNetMonitor();
        // Without optimisation no connection or login may remain in the word; through ClearBits
        // this also resets the logged-in event.
        ClearBits(TCONN_OPTIMIZE | TCONN_CONNECT | TCONN_SERVER | TCONN_SERVER_LOST);
    }
}

DWORD SetProxyServer(HvProxy* pProxy, BOOL bConnect) {
    CTraceScope trace(u"SetProxyServer");
    const BOOL current = (gConnectState.load() & TCONN_PROXY_SERVER) != 0;
    trace.Info(u"bConnect: %d; current setting: %d", bConnect, current);
    // TCONN_PROXY_SERVER records which target the proxy has, so a repeated request ends here
    // without disturbing it.
    if ((bConnect != 0) == (current != 0)) return 0;

    char host[kHostBytes] = {};
    DWORD port = 0;
    if (bConnect) {
        g_ClientSettings.GetServerIpA(host, kHostBytes);
        port = g_ClientSettings.GetPort();
    } else {
        // The idle target is the proxy server from the browser settings. When it can't be used,
        // the function returns before touching either the proxy or the bit, so the two still agree
        // and a later call tries again.
        std::u16string text = g_ClientSettings.GetBrowserProxy().proxyServer;
        std::u16string wideHost;
        if (!SplitHostPort(text, wideHost, port)) {
            g_dwLastResult = SHELL_NO_PORT_IN_TARGET;
            trace.Error(u"no port in \"%s\"", text.c_str());
            return SHELL_NO_SYSTEM_ERROR;
        }
        // An empty host, as in ":8080", skips the conversion and is passed on as the empty string
        // that the buffer already holds. The conversion fails when the host and its terminator
        // need more than kHostBytes.
        if (!wideHost.empty() && WideCharToMultiByte(CP_ACP, 0, wideHost.c_str(), -1, host,
                                                     kHostBytes, nullptr, nullptr) == 0) {
            g_dwLastResult = SHELL_HOST_NOT_CONVERTED;
            trace.Error(u"host not converted (%u)", GetLastError());
            return SHELL_NO_SYSTEM_ERROR;
        }
    }
    trace.Info(u"target %hs:%u", host, port);
    if (pProxy != nullptr) pProxy->SetHalvoranServer(host, port);
    if (bConnect) {
        SetBits(TCONN_PROXY_SERVER);
    } else {
        ClearBits(TCONN_PROXY_SERVER);
    }
    return 0;
}

void SetBrowserProxy(BOOL bOn) {
    CTraceScope trace(u"SetBrowserProxy");
    trace.Info(u"on: %d", bOn);
    g_PlatformDll.Plat_PreSetIEProxy();
    DWORD result = 0;
    if (bOn) {
        // Points the browser at the local proxy, which should already be listening: WinMain calls
        // InitProxy first.
        BrowserProxy local;
        local.proxyServer = LOCAL_PROXY_SETTING;
        local.dwEnable = 1;
        result = g_ClientSettings.WriteBrowserProxy(local);
    } else {
        result = g_ClientSettings.RestoreBrowserProxy();
    }
    if (result != 0) {
        CResultError pair = g_ClientSettings.GetResultPair();
        g_ShellError.SetFailure(pair.GetResult(), pair.GetError());
        trace.Error(u"browser proxy not written (0x%x, %u)", pair.GetResult(), pair.GetError());
    }
    if (g_ShellError.GetResult() != 0) return;
    if (bOn) {
        SetBits(TCONN_IE_PROXY);
    } else {
        ClearBits(TCONN_IE_PROXY);
    }
}

DWORD NotifySettingsChange() {
    CTraceScope trace(u"NotifySettingsChange");
    // A failed broadcast is recorded but does not end the function, since the browser can still be
    // told through WinINet.
    if (!SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, 0)) {
        g_dwLastResult = SHELL_NOTIFY_FAILED;
        trace.Error(u"WM_SETTINGCHANGE not sent (%u)", GetLastError());
    }
    InternetSetOptionW(0, kOptionRefresh, nullptr, 0);
    if (!InternetSetOptionW(0, kOptionSettingsChanged, nullptr, 0)) {
        // Fetched before the trace call, which could replace the thread's last error.
        DWORD error = GetLastError();
        trace.Error(u"settings change not announced (%u)", error);
        return error;
    }
    return 0;
}
