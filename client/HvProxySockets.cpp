#include "HvProxySockets.h"

#include <cstring>
#include <vector>

#include "ClientSettings.h"
#include "Shell.h"
#include "TraceLog.h"
#include "host/base.h"
#include "host/sync.h"
#include "host/text.h"
#include "host/winsock.h"

namespace {

// The longest a pass of the two-socket wait sleeps before it looks at the shut-down flag.
constexpr DWORD kWaitPassMs = 200;
// Where the two sockets are on different transports there is no joint wait: the host socket
// is waited on in slices this long, and the browser socket looked at between them.
constexpr DWORD kWaitSliceMs = 10;
constexpr DWORD kThreadWaitStepMs = 1000;
constexpr DWORD kThreadWaitSteps = 100;

// The device line from the settings store: device number, origin-server number and model
// code; a value that cannot be read gives 0 for the first and 255 for the other two.
std::string DeviceLineFromSettings() {
    DWORD device = 0;
    if (!g_ClientSettings.GetDeviceValue(&device)) device = 0;
    BYTE originServer = 255;
    g_ClientSettings.GetOServer(&originServer);
    BYTE model = 255;
    g_ClientSettings.GetModelCode(&model);
    return DeviceLine(device, originServer, model);
}

}  // namespace

CHvProxySockets::CHvProxySockets(CMySocket* browserSocket, HANDLE hDeleteEvent,
                                 const char* serverHost, DWORD serverPort)
    : m_hDeleteEvent(hDeleteEvent), m_pBrowserSocket(browserSocket), m_dwServerPort(serverPort) {
    if (serverHost != nullptr) {
        m_pszServerHost = _strdup(serverHost);
        _bUseHvServer = m_pszServerHost != nullptr;
    }
}

CHvProxySockets::~CHvProxySockets() {
    CTraceScope trace(u"CHvProxySockets::~CHvProxySockets");
    // Delete has seen the thread let go; a relay whose thread never ran has none to wait for.
    if (!WaitForThread()) trace.Error(u"Object 0x%p freed while its relay thread still runs", this);
    if (m_hDone != 0) CloseHandle(m_hDone);
    ReleaseSockets();
    free(const_cast<char*>(m_pszServerHost));
}

bool CHvProxySockets::WaitForThread() {
    m_bStop = 1;
    {
        // A relay marked while its thread still runs (the proxy is shutting down) is woken
        // from its waits and reads; its thread then closes the sockets itself.
        std::lock_guard<std::mutex> guard(m_socketLock);
        if (m_pBrowserSocket != nullptr) m_pBrowserSocket->ShutdownBoth();
        if (m_pHostSocket != nullptr) m_pHostSocket->ShutdownBoth();
    }
    if (m_hDone == 0) return true;
    if (m_bThreadOverdue) return WaitForSingleObject(m_hDone, 0) == WAIT_OBJECT_0;
    for (DWORD step = 0; step < kThreadWaitSteps; ++step)
        if (WaitForSingleObject(m_hDone, kThreadWaitStepMs) == WAIT_OBJECT_0) return true;
    m_bThreadOverdue = true;
    return false;
}

void CHvProxySockets::SetHostSocket(CMySocket* socket) {
    CMySocket* old;
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        old = m_pHostSocket;
        m_pHostSocket = socket;
    }
    if (old != nullptr) {
        old->Close(1, kCloseTimeout);
        delete old;
    }
}

void CHvProxySockets::ReleaseSockets() {
    SetHostSocket(nullptr);
    CMySocket* browser;
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        browser = m_pBrowserSocket;
        m_pBrowserSocket = nullptr;
    }
    if (browser != nullptr) {
        browser->Close(1, kCloseTimeout);
        delete browser;
    }
}

void CHvProxySockets::SetDelete() {
    CTraceScope trace(u"CHvProxySockets::SetDelete");
    trace.Info(u"Proxy object 0x%p marked for delete", this);
    m_bMarkedForDelete = 1;
    SetEvent(m_hDeleteEvent);
}

int CHvProxySockets::Delete() {
    CTraceScope trace(u"CHvProxySockets::Delete");
    if (!m_bMarkedForDelete) {
        trace.Info(u"ProxySockets Object 0x%p NOT deleting itself", this);
        return 0;
    }
    const bool overdue = m_bThreadOverdue;
    if (!WaitForThread()) {
        // Its thread may still use it: the relay stays allocated, and a later sweep deletes it
        // once the thread has let go.
        if (!overdue)
            trace.Error(
                u"ProxySockets Object 0x%p: its thread still runs after %u s; left allocated", this,
                kThreadWaitSteps * kThreadWaitStepMs / 1000);
        return 0;
    }
    trace.Info(u"ProxySockets Object 0x%p deleting itself", this);
    delete this;
    return 1;
}

void CHvProxySockets::CloseClientSocket() {
    CTraceScope trace(u"CHvProxySockets::CloseClientSocket");
    std::lock_guard<std::mutex> guard(m_socketLock);
    if (m_pBrowserSocket == nullptr) return;
    const TransportHandle socket = m_pBrowserSocket->GetSocket();
    if (socket == TRANSPORT_INVALID_HANDLE) {
        trace.Info(u"Object 0x%p, cli soc %u NOT closed", this, socket);
        return;
    }
    if (!m_bBetweenRequests) {
        // A request is on its way; its answer still reaches the browser.
        trace.Info(u"Object 0x%p, client socket %u closed", this, socket);
        return;
    }
    m_bClosedFromOutside = 1;
    // The relay's thread closes the socket once its wait or read has ended.
    if (m_pBrowserSocket->ShutdownBoth() == SOCKET_ERROR)
        trace.Error(u"Object 0x%p, Closing client socket %u failed (err=%u)", this, socket,
                    GetLastError());
    else
        trace.Info(u"Object 0x%p, client socket %u delayed close", this, socket);
}

bool CHvProxySockets::SelectBoth(CMySocket* browser, CMySocket* host, DWORD ms, int& flags) {
    CMySocket* const sockets[] = {browser, host};
    for (CMySocket* socket : sockets)
        if (socket != nullptr && socket->GetTransport()->UsesLibrary()) return false;
    ws::fd_set readable;
    ws::fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&failed);
    for (CMySocket* socket : sockets) {
        if (socket == nullptr) continue;
        FD_SET(socket->GetSocket(), &readable);
        FD_SET(socket->GetSocket(), &failed);
    }
    ws::timeval timeout{static_cast<LONG>(ms / 1000), static_cast<LONG>(ms % 1000 * 1000)};
    if (ws::select(0, &readable, nullptr, &failed, &timeout) == SOCKET_ERROR) return false;
    flags = 0;
    if (browser != nullptr) {
        if (FD_ISSET(browser->GetSocket(), &failed))
            flags |= RELAY_BROWSER_ERROR;
        else if (FD_ISSET(browser->GetSocket(), &readable))
            flags |= RELAY_BROWSER_DATA;
    }
    if (host != nullptr) {
        if (FD_ISSET(host->GetSocket(), &failed))
            flags |= RELAY_HOST_ERROR;
        else if (FD_ISSET(host->GetSocket(), &readable))
            flags |= RELAY_HOST_DATA;
    }
    return true;
}

void CHvProxySockets::WaitEither(CMySocket* browser, CMySocket* host, DWORD ms) {
    if (host == nullptr) {
        browser->Readable(ms);
        return;
    }
    if (browser == nullptr) {
        host->Readable(ms);
        return;
    }
    host->Readable(ms < kWaitSliceMs ? ms : kWaitSliceMs);
}

int CHvProxySockets::WaitBoth(bool watchBrowser) {
    if (g_fShutdown) return 0;
    CMySocket* browser = watchBrowser ? m_pBrowserSocket : nullptr;
    if (browser == nullptr && m_pHostSocket == nullptr) return 0;
    for (;;) {
        // One wait on both where the transports allow it. Otherwise both sides are looked at
        // without waiting first, so that data waiting on one is never held up by a wait on
        // the other.
        int flags = 0;
        if (SelectBoth(browser, m_pHostSocket, kWaitPassMs, flags)) {
            if (flags != 0) return flags;
        } else {
            if (browser != nullptr) {
                const int state = browser->Readable(0);
                if (state == -1) flags |= RELAY_BROWSER_ERROR;
                if (state == 1) flags |= RELAY_BROWSER_DATA;
            }
            if (m_pHostSocket != nullptr) {
                const int state = m_pHostSocket->Readable(0);
                if (state == -1) flags |= RELAY_HOST_ERROR;
                if (state == 1) flags |= RELAY_HOST_DATA;
            }
            if (flags != 0) return flags;
            WaitEither(browser, m_pHostSocket, kWaitPassMs);
        }
        if (g_fShutdown || m_bStop) return 0;
    }
}

bool CHvProxySockets::ConnectHost(const RelayTarget& target, bool fresh) {
    CTraceScope trace(u"CHvProxySockets::ConnectHost");
    if (!fresh && m_pHostSocket != nullptr && target == m_connected) return true;
    trace.Info(u"Need new Host Socket for new connection");
    SetHostSocket(nullptr);
    m_connected = RelayTarget{};
    m_tracker = CResponseTracker();
    ++m_hostConnections;
    auto* socket = new (std::nothrow) CMySocket(kCloseTimeout);
    if (socket == nullptr) return false;
    CTransportDll* transport = target.viaServer ? &g_HVTransport : &g_ProxyTransport;
    trace.Info(target.viaServer ? u"Create host socket with g_HVTransport"
                                : u"Create host socket with g_ProxyTransport");
    if (socket->Create(transport) != 0) {
        trace.Error(u"Connect to host failed (err=0x%x)", socket->GetResult());
        delete socket;
        return false;
    }
    // Requests and their bodies go out as they come rather than waiting for the host's
    // acknowledgement of what went before.
    if (!transport->UsesLibrary() && socket->SetNoDelay() != 0)
        trace.Warning(u"Host socket %u sends with delay (err=%u)", socket->GetSocket(),
                      socket->GetError());
    // Installed before the connect, so that a shut-down from another thread can end it.
    SetHostSocket(socket);
    if (m_bStop) return false;
    if (socket->Connect2(target.host.c_str(), static_cast<int>(target.port)) != 0) {
        trace.Error(u"Connect to host failed (err=0x%x)", socket->GetResult());
        return false;
    }
    m_connected = target;
    trace.Info(u"Connecting to '%hs' Host Socket=%u", target.host.c_str(), socket->GetSocket());
    return true;
}

bool CHvProxySockets::RunActions(std::vector<RelayAction>& actions) {
    for (RelayAction& action : actions) m_held.push_back(std::move(action));
    return RunHeld();
}

bool CHvProxySockets::RunHeld() {
    CTraceScope trace(u"CHvProxySockets::RunActions");
    for (; m_heldNext < m_held.size(); ++m_heldNext) {
        const RelayAction& action = m_held[m_heldNext];
        switch (action.kind) {
            case RelayAction::Connect: {
                const bool other = action.tunnel || !(action.target == m_connected);
                if (other && m_pHostSocket != nullptr && m_tracker.Owed()) {
                    // Closing the connection now would lose the answer the browser waits for,
                    // and the next host's answer would take its place.
                    trace.Info(u"Host(%u) still owes an answer; the next request waits",
                               m_pHostSocket->GetSocket());
                    return true;
                }
                if (!ConnectHost(action.target, action.tunnel)) return false;
                if (action.tunnel)
                    m_tracker.Tunnel();
                else
                    m_tracker.Expect(action.head);
                break;
            }
            case RelayAction::ToHost: {
                if (m_pHostSocket == nullptr) return false;
                const int length = static_cast<int>(action.bytes.size());
                if (m_pHostSocket->Send(action.bytes.data(), length, 0) != length) {
                    trace.Error(u"Send to host failed (err=0x%x)", m_pHostSocket->GetError());
                    return false;
                }
                trace.DumpTraffic(reinterpret_cast<const BYTE*>(action.bytes.data()),
                                  static_cast<DWORD>(length), TRUE, m_pBrowserSocket->GetSocket(),
                                  m_pHostSocket->GetSocket());
                break;
            }
            case RelayAction::ToBrowser: {
                trace.Info(u"Establishing a secure HTTP transaction");
                const int length = static_cast<int>(action.bytes.size());
                if (m_pBrowserSocket->Send(action.bytes.data(), length, 0) != length)
                    trace.Info(u"Error sending while establishing a secure HTTP transaction");
                break;
            }
            case RelayAction::End:
                trace.Error(u"Request cannot be relayed; closing socket %u",
                            m_pBrowserSocket->GetSocket());
                return false;
        }
    }
    m_held.clear();
    m_heldNext = 0;
    return true;
}

bool CHvProxySockets::CopyHostData() {
    CTraceScope trace(u"CHvProxySockets::CopyHostData");
    if (m_pHostSocket == nullptr) return true;
    trace.Info(u"Host socket(%u) data pending", m_pHostSocket->GetSocket());
    DWORD length = sizeof m_ioBuffer;
    const DWORD result = m_pHostSocket->RecvReady(m_ioBuffer, &length, 0);
    if (result == 0 && length == 0 && !m_held.empty() && m_tracker.HostClosed()) {
        // The host closed after its last answer; the requests held back go to the next host.
        trace.Info(u"Host(%u) closed after its answers", m_pHostSocket->GetSocket());
        SetHostSocket(nullptr);
        m_connected = RelayTarget{};
        return RunHeld();
    }
    if (result != 0 || length == 0) {
        trace.Warning(u"Host(%u) recv err=0x%x", m_pHostSocket->GetSocket(),
                      m_pHostSocket->GetError());
        return false;
    }
    m_tracker.Take(m_ioBuffer, length);
    const int sent = m_pBrowserSocket->Send(m_ioBuffer, static_cast<int>(length), 0);
    if (sent != static_cast<int>(length)) {
        trace.Warning(u"Client(%u)>Host(%u) send err=0x%x", m_pBrowserSocket->GetSocket(),
                      m_pHostSocket->GetSocket(), m_pBrowserSocket->GetError());
        return false;
    }
    if (!m_held.empty() && !m_tracker.Owed()) return RunHeld();
    return true;
}

void CHvProxySockets::DoProxy() {
    CTraceScope trace(u"CHvProxySockets::DoProxy");
    trace.Info(u"Proxy object 0x%p, _bUseHvServer: %d", this, _bUseHvServer);
    if (m_pBrowserSocket == nullptr || g_fShutdown) return;

    // Answers go out as they come rather than waiting for the browser's acknowledgement of
    // what went before, which a browser delays on a kept-alive connection.
    if (!m_pBrowserSocket->GetTransport()->UsesLibrary() && m_pBrowserSocket->SetNoDelay() != 0)
        trace.Warning(u"Client socket %u sends with delay (err=%u)", m_pBrowserSocket->GetSocket(),
                      m_pBrowserSocket->GetError());
    // Read here rather than by the listener, which then takes the next connection sooner.
    m_deviceLine = DeviceLineFromSettings();
    CRequestReader reader(m_pszServerHost, m_dwServerPort, m_deviceLine);
    std::vector<RelayAction> actions;
    while (!m_bStop) {
        if (m_pHostSocket != nullptr)
            trace.Info(u"Wait for both Host(%u) and Client(%u)", m_pHostSocket->GetSocket(),
                       m_pBrowserSocket->GetSocket());
        else
            trace.Info(u"Wait for Client(%u)", m_pBrowserSocket->GetSocket());
        // While requests wait for the host to finish answering, the browser is not read.
        const int flags = WaitBoth(m_held.empty());
        if (flags == 0) break;
        bool end = false;
        // What the wait saw of the host is about the connection it waited on.
        const unsigned hostWaitedOn = m_hostConnections;

        if (flags & RELAY_BROWSER_DATA) {
            trace.Info(u"Client socket(%u) data pending", m_pBrowserSocket->GetSocket());
            m_bBetweenRequests = 0;
            DWORD length = sizeof m_ioBuffer;
            const DWORD result = m_pBrowserSocket->RecvReady(m_ioBuffer, &length, 0);
            if (result != 0 || length == 0) {
                if (reader.InHeader())
                    trace.Error(u"CHvProxySockets::Start() 2nd header read returned 0x%x", result);
                else
                    trace.Warning(u"browser read returned 0x%x on socket %u", result,
                                  m_pBrowserSocket->GetSocket());
                // What the host already sent still goes to the browser below.
                m_bStop = 1;
            } else {
                actions.clear();
                reader.Feed(m_ioBuffer, length, actions);
                if (!RunActions(actions)) end = true;
            }
        }
        const bool sameHost = m_hostConnections == hostWaitedOn;
        if (!end && sameHost && (flags & RELAY_HOST_DATA) && !CopyHostData()) end = true;
        if (!end && (flags & RELAY_BROWSER_ERROR)) {
            trace.Info(u"Client socket(%u) exception. Terminating connection",
                       m_pBrowserSocket->GetSocket());
            end = true;
        }
        if (!end && sameHost && (flags & RELAY_HOST_ERROR)) {
            trace.Info(u"Host socket(%u) exception. Terminating connection",
                       m_pHostSocket->GetSocket());
            end = true;
        }
        m_bBetweenRequests = reader.InRequest() || !m_held.empty() ? 0 : 1;
        if (end || m_bClosedFromOutside || g_fShutdown) break;
    }
    m_bBetweenRequests = 1;
    ReleaseSockets();
}
