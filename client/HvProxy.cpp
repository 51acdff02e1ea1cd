#include "HvProxy.h"

#include <cstring>
#include <new>

#include "ConnectState.h"
#include "CritSecLock.h"
#include "HvProxySockets.h"
#include "Shell.h"
#include "TraceLog.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/window.h"
#include "host/winsock.h"

namespace {

constexpr char kListenMutexName[] = "HALVORAN_LISTEN_MUTEX";
constexpr size_t kServerHostMax = 259;
// A server host shorter than this is no server: relays go to the origin hosts.
constexpr size_t kServerHostMin = 5;
// The wait between tries of accept while the process has no descriptor or buffer to spare.
constexpr DWORD kAcceptRetryMs = 50;
constexpr DWORD kShutDownPollMs = 200;
// Connections not yet accepted: a burst longer than this waits for the browser's second try
// at connecting, a second later.
constexpr int kAcceptQueue = 1024;
// Relay threads kept waiting for the next browser connection, and for how long: as many as
// a busy moment has relays, so that a steady stream of short connections does not start and
// end a thread for many of them.
constexpr DWORD kIdleRelayThreads = 512;
constexpr DWORD kRelayThreadIdleMs = 30000;

// Failures of accept that concern one connection, or last only while others end: the
// listener goes on after them.
bool IsTransientAcceptError(DWORD error) {
    switch (error) {
        case WSAECONNABORTED:
        case WSAECONNRESET:
        case WSAEINTR:
        case WSAEWOULDBLOCK:
        case WSAEMFILE:
        case WSAENOBUFS:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ---- The relay list

HvProxy::CProxyList::CProxyList() {
    InitializeCriticalSection(&m_csList);
}

HvProxy::CProxyList::~CProxyList() {
    if (m_hThread != 0 || !m_relays.empty()) Destroy();
    DeleteCriticalSection(&m_csList);
}

int HvProxy::CProxyList::Create(HANDLE hDeleteEvent) {
    CTraceScope trace(u"CProxyList::Create");
    m_hDeleteEvent = hDeleteEvent;
    m_hStartedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hStartedEvent == 0) return 0;
    m_hThread = CreateThread(nullptr, 0, maintainProc, this, 0, nullptr);
    if (m_hThread == 0) return 0;
    // The wait itself is for the thread's start; a sleep before it only delays the listener.
    if (WaitForSingleObject(m_hStartedEvent, 5000) == WAIT_OBJECT_0) return 1;
    trace.Error(u"Couldn't create maintaniance thread");
    return 0;
}

DWORD WINAPI HvProxy::CProxyList::maintainProc(LPVOID pList) {
    CTraceScope trace(u"CProxyList::maintainProc");
    auto* list = static_cast<CProxyList*>(pList);
    SetEvent(list->m_hStartedEvent);
    for (;;) {
        WaitForSingleObject(list->m_hDeleteEvent, INFINITE);
        Sleep(100);
        // Read before the sweep: Destroy marks every relay before it sets the flag, so the
        // sweep that follows deletes them all.
        const bool last = list->m_bDestroying != 0;
        // Reset before the sweep, so that a relay marked during it wakes the next one.
        ResetEvent(list->m_hDeleteEvent);
        list->DeleteListObjects();
        trace.Info(u"after delete, list size %u", list->Count());
        if (last) break;
    }
    return 0;
}

void HvProxy::CProxyList::Add(CHvProxySockets* relay) {
    CTraceScope trace(u"CProxyList::Add");
    size_t count;
    {
        CCritSecLock lock(m_csList);
        m_relays.push_back(relay);
        count = m_relays.size();
    }
    trace.Info(u"Added proxy object 0x%p (size %d)", relay, static_cast<int>(count));
}

void HvProxy::CProxyList::Remove(CHvProxySockets* relay) {
    CCritSecLock lock(m_csList);
    m_relays.remove(relay);
}

void HvProxy::CProxyList::DeleteListObjects() {
    CTraceScope trace(u"CProxyList::DeleteListObjects");
    CCritSecLock lock(m_csList);
    for (auto it = m_relays.begin(); it != m_relays.end();) {
        if ((*it)->Delete())
            it = m_relays.erase(it);
        else
            ++it;
    }
}

void HvProxy::CProxyList::CloseListSockets() {
    CTraceScope trace(u"CProxyList::CloseListSockets");
    CCritSecLock lock(m_csList);
    for (CHvProxySockets* relay : m_relays) relay->CloseClientSocket();
}

void HvProxy::CProxyList::MarkAllForDelete() {
    {
        CCritSecLock lock(m_csList);
        for (CHvProxySockets* relay : m_relays) relay->SetDelete();
    }
    if (m_hDeleteEvent != 0) SetEvent(m_hDeleteEvent);
}

DWORD HvProxy::CProxyList::Count() {
    CCritSecLock lock(m_csList);
    return static_cast<DWORD>(m_relays.size());
}

void HvProxy::CProxyList::Destroy() {
    CTraceScope trace(u"CProxyList::Destroy");
    MarkAllForDelete();
    m_bDestroying = 1;
    if (m_hThread != 0) {
        SetEvent(m_hDeleteEvent);
        trace.Info(u"Wait for Maintain thread to be signalled (infinite timeout).");
        WaitForSingleObject(m_hThread, INFINITE);
        trace.Info(u"Maintain thread signalled.");
        CloseHandle(m_hThread);
        m_hThread = 0;
    }
    // Without a maintenance thread the relays are deleted here.
    DeleteListObjects();
    // A relay whose thread has not let go of it is left allocated; ShutDown looks again once
    // the relay threads have ended.
    if (const DWORD left = Count(); left != 0)
        trace.Warning(u"%u relays still held by their threads", left);
    if (m_hStartedEvent != 0) {
        CloseHandle(m_hStartedEvent);
        m_hStartedEvent = 0;
    }
}

// ---- The proxy

HvProxy::HvProxy(const char* pszBindAddress, DWORD dwPort)
    : m_listenSocket(kCloseTimeout),
      m_dwPort(dwPort),
      m_threads(kIdleRelayThreads, kRelayThreadIdleMs) {
    if (pszBindAddress != nullptr)
        std::strncpy(m_szBindAddress, pszBindAddress, sizeof m_szBindAddress - 1);
    InitializeCriticalSection(&m_csServer);
}

HvProxy::~HvProxy() {
    ShutDown();
    if (m_hDeleteEvent != 0) CloseHandle(m_hDeleteEvent);
    DeleteCriticalSection(&m_csServer);
}

DWORD HvProxy::InitProxy() {
    CTraceScope trace(u"HvProxy::InitProxy");
    m_dwStartTick = GetTickCount();
    m_hDeleteEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (m_hDeleteEvent == 0 || !m_list.Create(m_hDeleteEvent))
        trace.Error(u"Couldn't create proxy list");
    m_hThread = CreateThread(nullptr, 0, Firstthread, this, 0, &m_dwThreadId);
    if (m_hThread == 0) {
        const DWORD error = GetLastError();
        trace.Error(u"Couldn't create Proxy thread (err=%u)", error);
        return error;
    }
    return 0;
}

DWORD WINAPI HvProxy::Firstthread(LPVOID pProxy) {
    CTraceScope trace(u"HvProxy::Firstthread");
    auto* proxy = static_cast<HvProxy*>(pProxy);
    proxy->m_iResult = proxy->RunHvProxy();
    trace.Info(u"Ending, alive for %u mS; result: %d", GetTickCount() - proxy->m_dwStartTick,
               proxy->m_iResult);
    // The client ends whenever its proxy does.
    PostMessageW(g_hWndMain, WM_CLOSE, 0, 0);
    return 0;
}

int HvProxy::RunHvProxy() {
    CTraceScope trace(u"HvProxy::RunHvProxy");
    CResultError errorBox;
    errorBox.SetFailure(0, PROXY_LISTEN_ERROR);

    HANDLE hMutex = CreateMutexA(nullptr, FALSE, kListenMutexName);
    if (hMutex == 0) {
        trace.Error(u"!!!! Cannot create Listen Mutex !!!!");
        ShowErrorBox(errorBox);
        return PROXY_NO_LISTEN_MUTEX;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        trace.Error(u"!!!! Another listening thread exists !!!!");
        CloseHandle(hMutex);
        ShowErrorBox(errorBox);
        return PROXY_ANOTHER_LISTENER;
    }

    trace.Info(u"Create listening socket");
    if (m_listenSocket.Create(&g_ProxyTransport) != 0) {
        trace.Error(u"!!!! Error in Create, Release Listen Mutex !!!!");
        CloseHandle(hMutex);
        ShowErrorBox(errorBox);
        return static_cast<int>(m_listenSocket.GetResult());
    }
    if (m_listenSocket.Bind(m_szBindAddress, static_cast<int>(m_dwPort)) != 0) {
        trace.Error(u"!!!! Error in Bind, Release Listen Mutex !!!!");
        m_listenSocket.Close(1, kCloseTimeout);
        CloseHandle(hMutex);
        ShowErrorBox(errorBox);
        m_iStatus = PROXY_BIND_FAILED;
        return PROXY_BIND_FAILED;
    }
    if (m_listenSocket.Listen() != 0) {
        trace.Error(u"!!!! Error in Listen, Release Listen Mutex !!!!");
        const int result = static_cast<int>(m_listenSocket.GetResult());
        m_listenSocket.Close(1, kCloseTimeout);
        CloseHandle(hMutex);
        ShowErrorBox(errorBox);
        return result;
    }
    // A browser opens several connections at once, and the socket wrapper's queue of five
    // would drop the rest, each then waiting a second for its next try. The queue is widened
    // on the same socket; should that fail, the five stay.
    if (g_ProxyTransport.Listen(m_listenSocket.GetSocket(), kAcceptQueue) == SOCKET_ERROR)
        trace.Warning(u"accept queue stays at five (err=%u)", GetLastError());

    int result = 0;
    while (!m_bStop) {
        auto* client = new (std::nothrow) CMySocket(kCloseTimeout);
        if (client == nullptr) {
            trace.Error(u"accept Client socket error (no memory)");
            Sleep(kAcceptRetryMs);
            continue;
        }
        ws::sockaddr_in address{};
        int addressLength = sizeof address;
        if (m_listenSocket.Accept(client, reinterpret_cast<ws::sockaddr*>(&address),
                                  &addressLength) != 0) {
            const DWORD error = m_listenSocket.GetError();
            delete client;
            if (m_bStop) {
                trace.Info(u"Client soc error or shutdown signaled");
                break;
            }
            if (IsTransientAcceptError(error)) {
                trace.Warning(u"accept Client socket error (err=%u); going on", error);
                if (error == WSAEMFILE || error == WSAENOBUFS) Sleep(kAcceptRetryMs);
                continue;
            }
            trace.Error(u"accept Client socket error (err=%u)", error);
            break;
        }
        if (m_bStop || client->GetSocket() == TRANSPORT_INVALID_HANDLE) {
            trace.Info(u"Client soc error or shutdown signaled");
            delete client;
            break;
        }

        // The server as it stands now, read once: SetHalvoranServer may change it meanwhile.
        char serverHost[sizeof m_szServerHost];
        DWORD serverPort = 0;
        {
            CCritSecLock lock(m_csServer);
            std::memcpy(serverHost, m_szServerHost, sizeof serverHost);
            serverPort = m_dwServerPort;
        }
        CHvProxySockets* relay = nullptr;
        if ((gConnectState.load() & TCONN_SERVER) != 0 &&
            std::strlen(serverHost) >= kServerHostMin) {
            trace.Info(u"Creating OPTIMIZED proxy, host port %d", static_cast<int>(serverPort));
            relay =
                new (std::nothrow) CHvProxySockets(client, m_hDeleteEvent, serverHost, serverPort);
        } else {
            trace.Info(u"Creating NON-OPTIMIZED proxy");
            relay = new (std::nothrow) CHvProxySockets(client, m_hDeleteEvent, nullptr, 0);
        }
        if (relay == nullptr) {
            // No relay for this browser: its connection is closed and the others go on.
            trace.Error(u"No memory for a relay; closing socket %u", client->GetSocket());
            delete client;
            continue;
        }

        m_list.Add(relay);
        if (!m_threads.Run(relay)) {
            result = static_cast<int>(GetLastError());
            m_list.Remove(relay);
            delete relay;
            break;
        }
    }

    trace.Info(u"RunHVProxy terminating, closing listening socket 0x%x",
               m_listenSocket.GetSocket());
    m_listenSocket.Close(1, kCloseTimeout);
    trace.Info(u"!!!! Exiting, Release Listen Mutex !!!!");
    CloseHandle(hMutex);
    return result;
}

void HvProxy::SetHalvoranServer(const char* pszHost, DWORD dwPort) {
    CTraceScope trace(u"HvProxy::SetHalvoranServer");
    m_list.CloseListSockets();
    trace.Info(u"Setting host port %d", static_cast<int>(dwPort));
    CCritSecLock lock(m_csServer);
    m_szServerHost[0] = 0;
    if (pszHost != nullptr) {
        std::strncpy(m_szServerHost, pszHost, kServerHostMax);
        m_szServerHost[kServerHostMax] = 0;
    }
    m_dwServerPort = dwPort;
}

void HvProxy::ShutDown() {
    CTraceScope trace(u"HvProxy::ShutDown");
    if (m_bShutDown) return;
    m_bShutDown = true;
    m_bStop = 1;
    if (m_hThread != 0) {
        trace.Info(u"Wait infinite for FirstThread to close, handle=0x%08x",
                   static_cast<unsigned>(m_hThread));
        // The listener closes its socket itself; here it is only shut down, which ends a
        // pending accept. Repeated, as the listener may not have reached accept yet. A listener
        // that failed sits in the error box until it is answered: a quit posted to its thread
        // ends the box as it would end the thread's own loop (a thread without a queue yet
        // refuses the post, so it is posted again on each round).
        do {
            m_listenSocket.ShutdownBoth();
            PostThreadMessageW(m_dwThreadId, WM_QUIT, 0, 0);
        } while (WaitForSingleObject(m_hThread, kShutDownPollMs) == WAIT_TIMEOUT);
        CloseHandle(m_hThread);
        m_hThread = 0;
    }
    m_list.Destroy();
    m_threads.Stop();
    m_list.DeleteListObjects();
}
