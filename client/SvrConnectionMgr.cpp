// The login thread: a state machine that finds and checks the optimisation server, sends the
// login request, judges the answer, reports to the main window and then watches the login
// connection for server messages. Also the address resolution and check that discovery uses.
#include "SvrConnectionMgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ClientSettings.h"
#include "DeviceIdentity.h"
#include "HttpHeader.h"
#include "Shell.h"
#include "TraceLog.h"
#include "TransportDll.h"
#include "host/sync.h"
#include "host/system.h"
#include "host/win32.h"
#include "host/winsock.h"

// Runs the login on a thread of its own. Init builds the request and starts the thread, which
// sleeps until ConnectToSvr or the shutdown event wakes it. Each connect request gets a fresh
// Attempt, and RunState steps it through state functions that each leave the next state in it.
// Settings carry the address and port from the search to the login. Other threads steer through
// flags, events and a socket shutdown under m_socketLock, while results travel to the window as
// posted messages.
CSvrConnectionMgr g_SvrConnectionMgr;
// Shared by GetServerAddresses, ServerSanityCheck and VerifyServerAddresses. Only
// GetServerAddresses clears it, so it has to run before VerifyServerAddresses, or an old failure
// is returned as a new one.
CResultError g_ResolveResult;

namespace {

constexpr DWORD kStartWaitMs = 5000;
constexpr DWORD kRecvChunk = 1024;
constexpr DWORD kRecvSliceSeconds = 1;
// Quiet slices in a row before RcvServerMsg gives up: 30 of 1 second each. Received bytes start
// the count again.
constexpr DWORD kRecvSlices = 30;
constexpr DWORD kMaxHeaderBytes = 16 * 1024;
constexpr int kHeaderPieces = 21;
constexpr BYTE kCodeOk = 0;
constexpr BYTE kCodeOkToo = 1;
constexpr BYTE kCodeServerError = 2;
constexpr BYTE kCodeRetry = 4;
constexpr BYTE kCodeAuthFailed = 13;
constexpr BYTE kCodeAuthExpired = 14;
// Not only a code from the server: EvalLogin also sets it before reading and whenever an answer
// must not count.
constexpr BYTE kCodeNoAnswer = 15;

// RunState indexes this table with the state's value, so its order must follow the numbering of
// the CSTATE_ constants.
const char16_t* const kStateNames[] = {
    u"CSTATE_CHECK_SVR_INFO", u"CSTATE_LOGIN",        u"CSTATE_GET_SVR_INFO", u"CSTATE_EVAL_LOGIN",
    u"CSTATE_LOGIN_SUCCESS",  u"CSTATE_EVAL_FAILURE", u"CSTATE_MONITOR_SVR",
};

// A wait of 0 only polls. A handle of 0 counts as not signalled, so the check also works before
// the event exists.
bool ShutdownSignalled(HANDLE event) {
    return event != 0 && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// kCodeRetry is left out because EvalFailure may answer it with another try.
bool IsRefusal(BYTE code) {
    return code == kCodeServerError || code == kCodeAuthFailed || code == kCodeAuthExpired ||
           code == kCodeNoAnswer;
}

// The default first range of the configured transport, for a table whose count is 0.
PortRange DefaultLoginPorts() {
    // The pairs are first port and count: 8901 to 8902, or 8401 to 8440.
    return g_ClientSettings.GetTransportType() == TRANSPORT_TYPE_ATP ? PortRange{8901, 2}
                                                                     : PortRange{8401, 40};
}

ConnectTimeout CheckTimeout() {
    return {g_ClientSettings.GetConnectTO(), 0};
}

}  // namespace

// ---- Address resolution and the address check

WORD CheckPort() {
    // The address check connects to a diagnostic port, not to a login port. An address that passes
    // can therefore still fail in Login.
    const DWORD port = g_ClientSettings.GetTransportType() == TRANSPORT_TYPE_TCP
                           ? g_ClientSettings.GetServerDiagPort()
                           : g_ClientSettings.GetAtpDiagPort();
    return static_cast<WORD>(port);
}

// On success the list is a heap block with at least one address, in network byte order, and the
// caller frees it. A dotted name is converted without asking DNS.
DWORD GetServerAddresses(const char* name, DWORD* count, DWORD** list) {
    CTraceScope trace(u"GetServerAddresses");
    g_ResolveResult.ClearError();
    *count = 0;
    *list = nullptr;
    if (name == nullptr || name[0] == 0)
        return g_ResolveResult.SetFailure(RESOLVE_NO_NAME, WSAHOST_NOT_FOUND);
    const DWORD dotted = ws::inet_addr(name);
    if (dotted != INADDR_NONE) {
        *list = static_cast<DWORD*>(std::malloc(sizeof(DWORD)));
        if (*list == nullptr)
            return g_ResolveResult.SetFailure(RESOLVE_NO_MEMORY, ERROR_OUTOFMEMORY);
        (*list)[0] = dotted;
        *count = 1;
        return 0;
    }
    // Checked right before gethostbyname, which blocks and does not look at the flag.
    if (g_fStopLogin) return g_ResolveResult.SetFailure(RESOLVE_STOPPED, RESOLVE_STOPPED);
    trace.Info(u"gethostbyname");
    ws::hostent* host = ws::gethostbyname(name);
    if (host == nullptr) {
        // Read before tracing, since a later system call could replace the thread's last error.
        DWORD error = static_cast<DWORD>(ws::WSAGetLastError());
        trace.Error(u"%hs not resolved (%u)", name, error);
        return g_ResolveResult.SetFailure(RESOLVE_NO_NAME, error);
    }
    DWORD n = 0;
    while (host->h_addr_list != nullptr && host->h_addr_list[n] != nullptr) ++n;
    if (n == 0) return g_ResolveResult.SetFailure(RESOLVE_NO_NAME, WSANO_DATA);
    *list = static_cast<DWORD*>(std::malloc(n * sizeof(DWORD)));
    if (*list == nullptr) return g_ResolveResult.SetFailure(RESOLVE_NO_MEMORY, ERROR_OUTOFMEMORY);
    // The hostent belongs to winsock and is reused by later lookups, so the addresses are copied
    // out. Each is a 4-byte IPv4 address.
    for (DWORD i = 0; i < n; ++i) std::memcpy(&(*list)[i], host->h_addr_list[i], 4);
    *count = n;
    return 0;
}

// The verdict on the address is in `answered`. The return value is the shared g_ResolveResult,
// which a silent address leaves alone and a failure to create the next socket sets.
DWORD ServerSanityCheck(DWORD address, CMySocket* socket, DWORD timeoutSeconds, BOOL* answered) {
    CTraceScope trace(u"ServerSanityCheck");
    *answered = FALSE;
    const ConnectTimeout timeout{timeoutSeconds, 0};
    const WORD port = CheckPort();
    // The returned code is not used: the socket's state after the call decides whether the address
    // answered.
    socket->Connect(address, port, &timeout);
    *answered = socket->IsConnected() && !socket->IsClosed();
    ws::in_addr in{};
    in.S_un.S_addr = address;
    trace.Info(u"address %hs port %u: %s", ws::inet_ntoa(in), port,
               *answered ? u"answered" : u"no answer");
    // Every check, answered or not, leaves a fresh socket for the next address: a socket whose
    // connect failed or timed out cannot be connected again.
    socket->Close(1, kCloseTimeout);
    if (socket->Create(&g_HVTransport) != 0)
        g_ResolveResult.SetFailure(socket->GetResult(), socket->GetError());
    return g_ResolveResult.GetResult();
}

// Shrinks the list in place to the addresses that answered. With A, B and C and a silent B, A
// moves the index to 1, B is cut out, and C slides to index 1 and is checked next; the count ends
// at 2. After an early end the list still holds unchecked addresses, so it counts only when the
// result is 0.
DWORD VerifyServerAddresses(DWORD* list, DWORD* count, CMySocket* socket, DWORD timeoutSeconds) {
    CTraceScope trace(u"VerifyServerAddresses");
    DWORD i = 0;
    bool stopped = false;
    while (i < *count) {
        if (ShutdownSignalled(g_hShutdownEvent)) {
            trace.Info(u"Shutdown event signalled, setting StopLogin flag to true.");
            // Turns the shutdown into a stop, so that a following GetServerAddresses refuses its
            // DNS lookup too.
            g_fStopLogin = 1;
            stopped = true;
            break;
        }
        if (g_fStopLogin) {
            trace.Info(u"StopLogin flag is true.");
            stopped = true;
            break;
        }
        BOOL answered = FALSE;
        // Without a new socket the remaining addresses cannot be checked, so the loop ends with
        // the failure already recorded.
        if (ServerSanityCheck(list[i], socket, timeoutSeconds, &answered) != 0) break;
        if (answered) {
            ++i;
            continue;
        }
        // The index stays where it is because the next address moves into this slot. For the last
        // entry the move is 0 bytes long.
        std::memmove(&list[i], &list[i + 1], (*count - i - 1) * sizeof(DWORD));
        --*count;
    }
    // A failure recorded earlier is kept and not overwritten by the stop.
    if (stopped && g_ResolveResult.GetResult() == 0)
        g_ResolveResult.SetFailure(RESOLVE_STOPPED, RESOLVE_STOPPED);
    return g_ResolveResult.GetResult();
}

// ---- The manager

CSvrConnectionMgr::Attempt::~Attempt() {
    std::free(addresses);
}

CSvrConnectionMgr::~CSvrConnectionMgr() {
    if (m_hThread != 0) {
        // The thread uses the socket and both events, so it must have ended before they go. After
        // Stop the handle is 0 and there is nothing to wait for.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
    }
    delete m_pLoginSocket;
    if (m_hConnectEvent != 0) CloseHandle(m_hConnectEvent);
    if (m_hStartedEvent != 0) CloseHandle(m_hStartedEvent);
}

// Fills the request field by field and returns at the first failure, with the cause in this
// object's result pair. The request may then be half filled; Init starts no thread in that case.
DWORD CSvrConnectionMgr::BuildRequest() {
    CTraceScope trace(u"CSvrConnectionMgr::BuildRequest");
    ClearError();
    BYTE originServer = ORIGIN_SERVER_NONE;
    g_ClientSettings.GetOServer(&originServer, this);
    trace.Info(u"Result: 0x%x; Origin Server ID: %d", m_dwResult, originServer);
    if (m_dwResult != 0) return m_dwResult;
    m_request.m_originServer = originServer;

    BYTE model = 255;
    ClearError();
    CResultError modelOutcome;
    // The code comes from the return value and the system error from the separate pair; both are
    // joined in this object.
    if (DWORD rc = g_ClientSettings.GetModelCode(&model, &modelOutcome))
        SetFailure(rc, modelOutcome.GetError());
    if (m_dwResult != 0) return m_dwResult;
    m_request.m_modelCode = model;

    DWORD device = 0;
    if (SetDeviceId(g_ClientSettings, *this, device) != 0) return m_dwResult;
    m_request.m_deviceId = device;

    DWORD versionMS = 0, versionLS = 0;
    if (GetFileVersion(m_hInstance, &versionMS, &versionLS, *this) != 0) return m_dwResult;
    // A file version 3.5.7.1204 gives major 3, minor 5 and build 1204; the third number is not
    // sent. Major and minor keep only their low 8 bits.
    m_request.m_major = static_cast<BYTE>(HIWORD(versionMS));
    m_request.m_minor = static_cast<BYTE>(LOWORD(versionMS));
    m_request.m_build = LOWORD(versionLS);
    m_request.m_reserved1 = 0;

    DWORD own = 0;
    if (DWORD rc = g_ClientSettings.GetOwnAddress(&own)) {
        return SetFailure(rc, g_ClientSettings.GetResultPair().GetError());
    }
    BYTE bytes[4];
    PutU32(bytes, own);
    CTlvItem address;
    if (!address.Set(TLV_TYPE_ADDRESS, 4, bytes) || !m_request.AddTlv(address))
        return SetFailure(CONN_NO_ADDRESS_TLV, CONN_NO_SYSTEM_ERROR);
    return 0;
}

// The order matters: BuildRequest needs m_hInstance, and the thread needs the window, the request
// and both events as soon as it runs. A failure before CreateThread leaves m_hThread at 0, which
// ConnectToSvr takes as no login thread.
DWORD CSvrConnectionMgr::Init(HINSTANCE hInstance, HWND hWnd, UINT uMsg, HANDLE hShutdownEvent) {
    CTraceScope trace(u"CSvrConnectionMgr::Init");
    ClearError();
    m_hInstance = hInstance;
    m_hWnd = hWnd;
    m_uMsg = uMsg;
    m_hShutdownEvent = hShutdownEvent;
    m_request.m_first = 0;
    m_request.m_second = 0;
    if (BuildRequest() != 0) {
        trace.Error(u"no login request (0x%x, 0x%x): no login thread", m_dwResult, m_dwError);
        return m_dwResult;
    }
    m_hStartedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Auto-reset and initially unset. A request made while the thread is busy stays signalled
    // until its next wait, and several such requests merge into one.
    m_hConnectEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hStartedEvent == 0 || m_hConnectEvent == 0)
        return SetFailure(CONN_NO_EVENT, GetLastError());
    DWORD id = 0;
    m_hThread = CreateThread(nullptr, 0, ConnMonitorProc, this, 0, &id);
    if (m_hThread == 0) return SetFailure(CONN_NO_THREAD, GetLastError());
    // After a timeout the thread still exists and m_hThread stays set, so Stop and the destructor
    // wait for it as usual.
    if (WaitForSingleObject(m_hStartedEvent, kStartWaitMs) != WAIT_OBJECT_0)
        return SetFailure(CONN_THREAD_NOT_STARTED, CONN_NO_SYSTEM_ERROR);
    return 0;
}

// Only asks for a login and returns at once; the outcome comes later as a posted message. The
// result is 0 even when there is no thread.
DWORD CSvrConnectionMgr::ConnectToSvr() {
    CTraceScope trace(u"CSvrConnectionMgr::ConnectToSvr");
    ClearError();
    if (m_hThread == 0) {
        trace.Error(u"no login thread: no login");
        return 0;
    }
    // Set before the event. The other way round, the thread could wake and clear the flag first;
    // the late 1 would then end the watch of the new connection straight away.
    m_fConnectAsked = TRUE;
    SetEvent(m_hConnectEvent);
    return 0;
}

DWORD CSvrConnectionMgr::Logout() {
    CTraceScope trace(u"CSvrConnectionMgr::Logout");
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        if (m_pLoginSocket != nullptr) {
            // Set before the shutdown, so that MonitorSvr finds it when its read ends and does not
            // report a lost server.
            m_fLogout = TRUE;
            // The login thread owns the socket and closes it; this ends the connection and
            // whatever wait or read the thread has on it.
            m_pLoginSocket->ShutdownBoth();
        }
    }
    // Ends the waits and loops that test the flag, also when there is no socket to shut down. Run
    // clears it for the next login.
    SetStopLogin(1);
    m_fLoginRunning = FALSE;
    SendSettingsLogin(0);
    return 0;
}

// An idle thread wakes only for its two events, so the shutdown event must be signalled before
// this call or the wait does not end.
void CSvrConnectionMgr::Stop() {
    CTraceScope trace(u"CSvrConnectionMgr::Stop");
    {
        std::lock_guard<std::mutex> guard(m_socketLock);
        if (m_pLoginSocket != nullptr) m_pLoginSocket->ShutdownBoth();
    }
    if (m_hThread != 0) {
        // The lock is released by now: the thread takes it in Login, RcvServerMsg and
        // LoginSocketHandle, and holding it during this wait could block both sides for good.
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        // Keeps the destructor from waiting on a closed handle and makes ConnectToSvr refuse
        // further logins.
        m_hThread = 0;
    }
    // Closed here, while the trace log still stands; the object itself ends with the process.
    std::lock_guard<std::mutex> guard(m_socketLock);
    delete m_pLoginSocket;
    m_pLoginSocket = nullptr;
}

DWORD CSvrConnectionMgr::LoginSocketHandle() {
    // Login replaces the socket under the same lock, so the pointer cannot be deleted between the
    // test and the use.
    std::lock_guard<std::mutex> guard(m_socketLock);
    return m_pLoginSocket != nullptr ? static_cast<DWORD>(m_pLoginSocket->GetSocket())
                                     : static_cast<DWORD>(-1);
}

bool CSvrConnectionMgr::Stopping() const {
    return g_fShutdown != 0;
}

DWORD WINAPI CSvrConnectionMgr::ConnMonitorProc(LPVOID self) {
    return static_cast<CSvrConnectionMgr*>(self)->Run();
}

// The outer loop waits for one connect request at a time; the inner loop steps that attempt until
// it leaves or is stopped. A stopped login returns to the wait, while a shutdown ends the thread.
DWORD CSvrConnectionMgr::Run() {
    CTraceScope trace(u"ConnMonitorProc");
    SetEvent(m_hStartedEvent);
    trace.Info(u"Connection Montitor Proc started");
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    // The Windows C runtime keeps the rand seed per thread, so it is set on the thread that later
    // picks the ports. Minute 30 and second 20 give the seed 600.
    std::srand(static_cast<unsigned>(now.wMinute * now.wSecond));
    while (!Stopping()) {
        trace.Info(u"Wait for Connect Event or Shutdown");
        // If both events are signalled, the wait reports the lower index, the connect request. The
        // shutdown is then caught by the checks of the inner loop.
        const HANDLE events[2] = {m_hConnectEvent, m_hShutdownEvent};
        const DWORD which = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 + 1) {
            m_fStop = TRUE;
            break;
        }
        if (which != WAIT_OBJECT_0) {
            SetFailure(CONN_WAIT_FAILED, GetLastError());
            break;
        }
        if (m_fStop) break;
        // Cleared once the request is taken up. A later ConnectToSvr sets it again, which is how
        // MonitorSvr notices a newer request.
        m_fConnectAsked = FALSE;
        // A Logout leaves the stop flag set; without this the inner loop would end before its
        // first state.
        SetStopLogin(0);
        m_fLoginRunning = TRUE;
        // Lives for one connect request, so addresses, port counter and result do not pass to the
        // next one.
        Attempt a;
        trace.Info(u"Entering login loop. g_fStopLogin: %d", static_cast<int>(g_fStopLogin));
        while (!Stopping()) {
            if (a.leave || g_fStopLogin) break;
            if (ShutdownSignalled(m_hShutdownEvent)) {
                m_fStop = TRUE;
                break;
            }
            RunState(a);
        }
        if (m_fStop) break;
    }
    return 0;
}

void CSvrConnectionMgr::RunState(Attempt& a) {
    CTraceScope trace(u"ConnMonitorProc");
    // Guards the kStateNames index as well as the switch.
    if (a.state >= CSTATE_CHECK_SVR_INFO && a.state <= CSTATE_MONITOR_SVR) {
        trace.Info(u"%s...", kStateNames[a.state]);
    } else {
        trace.Info(u"default...");
        return;
    }
    switch (a.state) {
        case CSTATE_CHECK_SVR_INFO:
            CheckSvrInfo(a);
            break;
        case CSTATE_LOGIN:
            Login(a);
            break;
        case CSTATE_GET_SVR_INFO:
            GetSvrInfo(a);
            break;
        case CSTATE_EVAL_LOGIN:
            EvalLogin(a);
            break;
        case CSTATE_LOGIN_SUCCESS:
            LoginSuccess(a);
            break;
        case CSTATE_EVAL_FAILURE:
            EvalFailure(a);
            break;
        case CSTATE_MONITOR_SVR:
            MonitorSvr(a);
            break;
    }
}

// Goes straight to Login when the settings hold a server name, an address and a port in the
// offered range; anything less leads through GetSvrInfo.
void CSvrConnectionMgr::CheckSvrInfo(Attempt& a) {
    CTraceScope trace(u"CSTATE_CHECK_SVR_INFO");
    // Set even when Login comes next: if the stored address fails, GetSvrInfo then starts with a
    // new DNS lookup.
    a.resolveNeeded = TRUE;
    g_ClientSettings.GetPortTable(a.ports);
    // The count divides the port choice: a table that offers no port is no table.
    if (a.ports[0].wCount == 0) {
        trace.Error(u"port table %u with no ports refused: the default is used", a.ports[0].wFirst);
        a.ports[0] = DefaultLoginPorts();
    }
    char name[128] = {};
    char address[16] = {};
    const BOOL named = g_ClientSettings.GetServerNameA(name, sizeof name);
    const BOOL addressed = g_ClientSettings.GetServerIpA(address, sizeof address);
    const DWORD port = LOWORD(g_ClientSettings.GetPort());
    // Widened to 32 bits so that the end of the range cannot wrap at 65536. First 8401 and count
    // 40 accept 8401 to 8440 and refuse 8441.
    const DWORD first = a.ports[0].wFirst;
    const DWORD count = a.ports[0].wCount;
    if (named && addressed && port != 0 && first <= port && port < first + count) {
        a.state = CSTATE_LOGIN;
    } else {
        a.state = CSTATE_GET_SVR_INFO;
    }
}

void CSvrConnectionMgr::Login(Attempt& a) {
    CTraceScope trace(u"CSTATE_LOGIN");
    a.run.ClearError();
    a.previous = CSTATE_LOGIN;
    // Set in advance so that each early return below counts as a failure; only a request that was
    // sent replaces it.
    a.state = CSTATE_EVAL_FAILURE;
    // An address checked in this attempt comes first; 0 means that the one in the settings is
    // used.
    DWORD address = a.checkedAddress;
    if (address == 0) {
        char text[16] = {};
        g_ClientSettings.GetServerIpA(text, sizeof text);
        address = text[0] != 0 ? ws::inet_addr(text) : INADDR_NONE;
        if (address == INADDR_NONE) {
            a.run.SetFailure(CONN_ADDRESS_NOT_DOTTED, CONN_NO_SYSTEM_ERROR);
            return;
        }
    }
    const ConnectTimeout timeout{g_ClientSettings.GetConnectTO(), 0};
    const WORD port = LOWORD(g_ClientSettings.GetPort());
    if (Stopping()) return;

    CMySocket* socket = nullptr;
    {
        // Logout and Stop may call the old socket from another thread, so deleting and replacing
        // it happen under one lock. The logout flag is reset with it, because it concerned the old
        // connection.
        std::lock_guard<std::mutex> guard(m_socketLock);
        delete m_pLoginSocket;
        m_pLoginSocket = new (std::nothrow) CMySocket(kCloseTimeout);
        socket = m_pLoginSocket;
        m_fLogout = FALSE;
    }
    // Leftover bytes belong to the previous connection and would be read as the start of the new
    // answer.
    m_carry.clear();
    if (socket == nullptr) {
        a.run.SetFailure(CONN_NO_MEMORY_SOCKET, ERROR_OUTOFMEMORY);
        return;
    }
    if (socket->Create(&g_HVTransport) != 0) {
        a.run.SetFailure(CONN_NO_LOGIN_SOCKET, socket->GetError());
        return;
    }
    trace.Info(u"connecting to 0x%08x port %u", ws::ntohl(address), port);
    // Runs outside the lock, so that Logout and Stop can get at the socket without waiting for the
    // connect to time out.
    if (socket->Connect(address, port, &timeout) != 0) {
        a.run.SetFailure(CONN_CONNECT_FAILED, socket->GetError());
        return;
    }
    if (!socket->IsConnected() || socket->IsClosed()) {
        a.run.SetFailure(CONN_NOT_CONNECTED, CONN_NO_SYSTEM_ERROR);
        return;
    }

    const BYTE* body = m_request.Serialize();
    char length[16];
    // Ten digits are the most a 32-bit length needs, so 16 characters are enough with the
    // terminator.
    std::snprintf(length, sizeof length, "%u", m_request.BodyLength());
    m_buffer.Release(1);
    m_buffer.Reset();
    // The first append that fails ends the chain, so a partly built request is not sent. The empty
    // line after "binary" separates the header from the body.
    if (body == nullptr || !m_buffer.AppendString("POST ?=Login HTTP/1.1\r\n") ||
        !m_buffer.AppendString("Content-Type: application/x-Req1\r\n") ||
        !m_buffer.AppendString("Content-Length: ") || !m_buffer.AppendString(length) ||
        !m_buffer.AppendString("\r\nContent-Transfer-Encoding: binary\r\n\r\n") ||
        !m_buffer.AppendBytes(body, m_request.BodyLength())) {
        m_buffer.Release(1);
        a.run.SetFailure(CONN_REQUEST_NOT_BUILT, CONN_NO_SYSTEM_ERROR);
        return;
    }
    const int sent = socket->Send(reinterpret_cast<const char*>(m_buffer.Data()),
                                  static_cast<int>(m_buffer.Length()), 0);
    m_buffer.Release(1);
    if (sent == -1) {
        a.run.SetFailure(CONN_REQUEST_NOT_SENT, socket->GetError());
        return;
    }
    a.state = CSTATE_EVAL_LOGIN;
}

// The first call resolves the name and looks for an address that answers. Calls after a failed
// login go to the next port of the same address, and once all its ports are used, to the next
// address that answers. Its own failures are final for the attempt.
void CSvrConnectionMgr::GetSvrInfo(Attempt& a) {
    CTraceScope trace(u"CSTATE_GET_SVR_INFO");
    a.run.ClearError();
    a.previous = CSTATE_GET_SVR_INFO;
    a.state = CSTATE_EVAL_FAILURE;
    const DWORD first = a.ports[0].wFirst;
    const DWORD count = a.ports[0].wCount;
    if (a.resolveNeeded) {
        a.index = 0;
        a.attempt = 0;
        // CheckSvrInfo has replaced a count of 0, so this cannot divide by zero. The random start
        // is kept, and later attempts count on from it.
        a.random = static_cast<DWORD>(std::rand()) % count;
        a.resolveNeeded = FALSE;
        a.verifyNeeded = TRUE;
        a.checkedAddress = 0;
        char name[128] = {};
        g_ClientSettings.GetServerNameA(name, sizeof name);
        DWORD n = 0;
        DWORD* list = nullptr;
        if (GetServerAddresses(name, &n, &list) != 0) {
            a.run.CopyResult(g_ResolveResult);
            return;
        }
        std::free(a.addresses);
        // GetServerAddresses fails when it has no address, so n is at least 1. The status starts
        // at 0 for unchecked and becomes 1 for answered or 2 for silent.
        a.addresses = static_cast<AddressEntry*>(std::calloc(n, sizeof(AddressEntry)));
        if (a.addresses == nullptr) {
            std::free(list);
            a.addressCount = 0;
            a.run.SetFailure(RESOLVE_NO_MEMORY, ERROR_OUTOFMEMORY);
            return;
        }
        for (DWORD i = 0; i < n; ++i) a.addresses[i] = {list[i], 0};
        a.addressCount = n;
        std::free(list);
    } else {
        ++a.attempt;
        // All ports of the current address have been tried. The index already points behind that
        // address, so checking resumes with the next one, or ends if there is none.
        if (a.attempt >= count) {
            if (a.index >= a.addressCount) {
                a.run.SetFailure(CONN_ALL_PORTS_TRIED, CONN_NO_SYSTEM_ERROR);
                return;
            }
            a.attempt = 0;
            a.verifyNeeded = TRUE;
            a.checkedAddress = 0;
        }
    }
    if (Stopping()) return;

    // Ends at the first address that answers, which clears verifyNeeded, or at a stop or the end
    // of the table.
    while (!g_fStopLogin && a.verifyNeeded && !Stopping() && a.index < a.addressCount) {
        AddressEntry& entry = a.addresses[a.index];
        if (entry.status == 0) {
            BOOL answered = FALSE;
            const DWORD rc = SanityCheck(entry.address, &answered);
            if (!answered) {
                entry.status = 2;
                // After the last silent address the cause is recorded and the index moved past the
                // table.
                if (a.index + 1 == a.addressCount) {
                    a.run.SetFailure(CONN_NO_ADDRESS_ANSWERED, CONN_NO_SYSTEM_ERROR);
                    ++a.index;
                    break;
                }
            } else if (rc == 0) {
                entry.status = 1;
                // Login's address comes from this attempt, but a later start takes it from the
                // settings; failing to store it is treated as a failure.
                if (DWORD stored = g_ClientSettings.SetServerAddress(entry.address)) {
                    a.run.SetFailure(CONN_ADDRESS_NOT_STORED, stored);
                    ++a.index;
                    break;
                }
                a.checkedAddress = entry.address;
                a.verifyNeeded = FALSE;
            }
        }
        ++a.index;
    }
    if (Stopping()) return;
    if (g_fStopLogin || a.verifyNeeded) {
        // A stop gets no error of its own: the user or a shutdown ended the search, not a fault.
        if (a.run.GetResult() == 0 && a.verifyNeeded && !g_fStopLogin)
            a.run.SetFailure(CONN_NO_ADDRESS_ANSWERED, CONN_NO_SYSTEM_ERROR);
        return;
    }
    // A failed pass forgot the stored address: the one this attempt checked is stored again.
    if (g_ClientSettings.GetServerIpA(nullptr, 0) == FALSE && a.checkedAddress != 0) {
        if (DWORD stored = g_ClientSettings.SetServerAddress(a.checkedAddress)) {
            a.run.SetFailure(CONN_ADDRESS_NOT_STORED, stored);
            return;
        }
    }
    // Each port comes up once per address. With first 8901, count 2 and random 1, attempt 0 gives
    // 8901 + 1 % 2 = 8902 and attempt 1 gives 8901 + 2 % 2 = 8901.
    const DWORD port = first + (a.random + a.attempt) % count;
    trace.Info(u"port %u (attempt %u)", port, a.attempt);
    // Login reads the port back from the settings, so it cannot go on if this fails.
    if (DWORD stored = g_ClientSettings.SetPort(port)) {
        a.run.SetFailure(CONN_PORT_NOT_STORED, stored);
        return;
    }
    a.state = CSTATE_LOGIN;
}

// Reads the answer and picks the next state by its HTTP status, not by the response code alone.
// Ids that the server assigns are stored even when it refuses the login.
void CSvrConnectionMgr::EvalLogin(Attempt& a) {
    CTraceScope trace(u"CSTATE_EVAL_LOGIN");
    a.previous = CSTATE_EVAL_LOGIN;
    a.state = CSTATE_EVAL_FAILURE;
    ServerMessageHeader& m = a.message;
    m = ServerMessageHeader{};
    // The response object serves every answer: an answer that cannot be read must not be
    // judged by the code of an earlier one (a stale 0 would log the client in).
    m_response.m_code = kCodeNoAnswer;
    m_response.m_tlvCount = 0;
    m_response.FreeItems();
    if (RcvServerMsg(m, a.run, false) != 0) {
        m_buffer.Release(1);
        return;
    }
    if (Stopping()) return;
    if (g_fStopLogin) {
        a.state = CSTATE_EVAL_LOGIN;  // the loop ends before this state runs again
        return;
    }
    // Also covers a timeout and a close before the header: RcvServerMsg returns 0 for both and
    // leaves the header fields empty.
    if (m.contentLength == 0) {
        m_buffer.Release(1);
        a.run.SetFailure(CONN_NO_ANSWER, CONN_NO_SYSTEM_ERROR);
        return;
    }
    // Only what arrived counts: an answer cut short is no answer.
    if (std::strcmp(m.subtype, "x-Rsp1") != 0 || m.body == nullptr ||
        m.bodyBytes < m.contentLength || !m_response.Parse(m.body, m.contentLength)) {
        m_buffer.Release(1);
        // A code read before the parse failed is no answer: a 0 would pass for a login.
        m_response.m_code = kCodeNoAnswer;
        trace.Error(u"unusable answer (subtype %hs, %u of %u bytes)", m.subtype, m.bodyBytes,
                    m.contentLength);
        a.run.SetFailure(CONN_BAD_ANSWER, CONN_BAD_HEADER);
        return;
    }
    // m.body points into this buffer and must not be used from here on; status and subtype are
    // copies held in the header record.
    m_buffer.Release(1);
    trace.Info(u"status %hs, response code %u, device %u, origin server %u", m.status,
               m_response.m_code, m_response.m_deviceId, m_response.m_originServer);
    // 0 means that no id was assigned. The request object outlives the attempt, so the next login
    // sends the new id.
    if (m_response.m_deviceId != 0) {
        g_ClientSettings.SetDeviceValue(m_response.m_deviceId);
        m_request.m_deviceId = m_response.m_deviceId;
    }
    if (m_response.m_originServer != ORIGIN_SERVER_NONE) {
        g_ClientSettings.SetOServer(m_response.m_originServer);
        m_request.m_originServer = m_response.m_originServer;
    }
    if (std::strcmp(m.status, "200") == 0) {
        a.state = CSTATE_LOGIN_SUCCESS;
        return;
    }
    // Only a "200" logs in. The codes of a login under any other status are a refusal, so that
    // a server failing with a code it left at 0 is not taken for a login.
    if (m_response.m_code == kCodeOk || m_response.m_code == kCodeOkToo) {
        trace.Error(u"response code %u under status %hs taken as %u", m_response.m_code, m.status,
                    kCodeNoAnswer);
        m_response.m_code = kCodeNoAnswer;
    }
    // A "503" adds no error, so EvalFailure may try again. A "503" with code 0, for instance, was
    // changed to 15 above and leads to the next port, while a "404" ends the attempt.
    if (std::strcmp(m.status, "503") != 0) a.run.SetFailure(CONN_BAD_ANSWER, CONN_BAD_HEADER);
}

// False only when memory ran out. A post that fails frees the message and still returns true.
bool CSvrConnectionMgr::PostResult(BYTE code, DWORD socket, const CResultError& run,
                                   const CTlvItem* item) {
    CResultError pair = run;
    // A refusal that nothing else explains still reaches the user.
    if (pair.GetError() == 0 && IsRefusal(code)) pair.SetFailure(CONN_LOGIN_REFUSED, code);
    auto* msg = new (std::nothrow) CServerMsg(code, socket, pair, item);
    if (msg == nullptr) return false;
    // Once posted, the message belongs to the window. The wParam tells what arrives: 0 is a login
    // result, 1 a payload and 2 a lost connection.
    if (!PostMessageW(m_hWnd, m_uMsg, 0, reinterpret_cast<LPARAM>(msg))) delete msg;
    return true;
}

void CSvrConnectionMgr::LoginSuccess(Attempt& a) {
    CTraceScope trace(u"CSTATE_LOGIN_SUCCESS");
    a.previous = CSTATE_LOGIN_SUCCESS;
    a.state = CSTATE_MONITOR_SVR;
    // A "200" can carry any code. Only 0 and 1 store the ids here, but each code is posted and
    // followed by monitoring.
    const BYTE code = m_response.m_code;
    if (code == kCodeOk || code == kCodeOkToo) {
        g_ClientSettings.SetDeviceValue(m_response.m_deviceId);
        g_ClientSettings.SetOServer(m_response.m_originServer);
    }
    // If this fails, EvalFailure tries to post a server error instead and then leaves the attempt.
    if (!PostResult(code, LoginSocketHandle(), a.run, m_response.FirstItem())) {
        a.run.SetFailure(CONN_NO_MEMORY_RESULT, CONN_NO_SYSTEM_ERROR);
        a.state = CSTATE_EVAL_FAILURE;
        return;
    }
    m_fLoginRunning = FALSE;
    SendSettingsLogin(1);
}

// Decides by the state that failed whether to go on or give up. Going on means GetSvrInfo, which
// is set first; giving up means posting the result and setting `leave`.
void CSvrConnectionMgr::EvalFailure(Attempt& a) {
    CTraceScope trace(u"CSTATE_EVAL_FAILURE");
    trace.Info(u"CSTATE_EVAL_FAILURE (prevState=%d, result=0x%x, error=0x%x)", a.previous,
               a.run.GetResult(), a.run.GetError());
    // Without a stored address the next connect request cannot skip the search in CheckSvrInfo.
    g_ClientSettings.ClearServerIp();
    a.state = CSTATE_GET_SVR_INFO;
    switch (a.previous) {
        case CSTATE_LOGIN:
            // A failed login attempt is not reported; the next port or address is tried until
            // GetSvrInfo runs out of them.
            return;
        case CSTATE_EVAL_LOGIN: {
            const BYTE code = m_response.m_code;
            // Tried again only if no error was recorded and the code is 4 or 15. Everything else
            // is posted and ends the attempt.
            if (a.run.GetError() == 0 && (code == kCodeRetry || code == kCodeNoAnswer)) return;
            if (!PostResult(code, LoginSocketHandle(), a.run, m_response.FirstItem())) break;
            m_fLoginRunning = FALSE;
            SendSettingsLogin(0);
            a.leave = TRUE;
            return;
        }
        case CSTATE_GET_SVR_INFO:
        case CSTATE_LOGIN_SUCCESS:
            // No login connection belongs to this result, hence the socket value -1 and no TLV
            // item.
            if (!PostResult(kCodeServerError, static_cast<DWORD>(-1), a.run, nullptr)) break;
            a.leave = TRUE;
            trace.Error(u"Non-recoverable error: State=%d, result=0x%x, err=0x%x", a.previous,
                        a.run.GetResult(), a.run.GetError());
            m_fLoginRunning = FALSE;
            SendSettingsLogin(0);
            return;
        default:
            return;
    }
    // Reached when the result message could not be allocated. `leave` stays unset, so the loop
    // goes on with GetSvrInfo and the window has heard nothing yet.
    a.run.SetFailure(CONN_NO_MEMORY_RESULT, CONN_NO_SYSTEM_ERROR);
}

// Handles at most one server message per call. The state stays the same, so the inner loop of Run
// calls again after a message or a quiet 30 seconds.
void CSvrConnectionMgr::MonitorSvr(Attempt& a) {
    CTraceScope trace(u"CSTATE_MONITOR_SVR");
    a.previous = CSTATE_MONITOR_SVR;
    m_buffer.Release(1);
    a.run.ClearError();
    ServerMessageHeader& m = a.message;
    m = ServerMessageHeader{};
    const DWORD rc = RcvServerMsg(m, a.run, true);
    // Tested before the outcome of the read, which no longer matters. Leaving takes the thread
    // back to the wait in Run, where the connect event is already set.
    if (m_fConnectAsked) {
        trace.Info(u"a new login is asked for");
        a.leave = TRUE;
        m_buffer.Release(1);
        return;
    }
    // Logout's shutdown looks like a close by the server, so this comes before the test of
    // m.closed and no loss is posted.
    if (m_fLogout) {
        m_fLogout = FALSE;
        a.run.ClearError();
        a.leave = TRUE;
        m_buffer.Release(1);
        return;
    }
    if (rc == 0 && m.closed) {
        // A closed connection stays readable with nothing to read: the server is gone.
        trace.Info(u"the server closed the login connection");
        PostMessageW(m_hWnd, m_uMsg, 2, 0);
        a.leave = TRUE;
    } else if (rc == 0 && m.contentLength != 0) {
        trace.Info(u"Server payload message received...");
        if (std::strcmp(m.subtype, "x-Payload") != 0 || m.body == nullptr ||
            m.bodyBytes < m.contentLength) {
            a.run.SetFailure(CONN_BAD_SERVER_MESSAGE, CONN_BAD_HEADER);
        } else if (auto* payload = static_cast<CPayloadMsg*>(std::calloc(1, sizeof(CPayloadMsg)));
                   payload == nullptr) {
            a.run.SetFailure(CONN_NO_MEMORY_RESULT, CONN_NO_SYSTEM_ERROR);
        } else if (!payload->Parse(m.body, m.contentLength)) {
            std::free(payload->m_pData);
            std::free(payload);
            a.run.SetFailure(CONN_BAD_SERVER_MESSAGE, CONN_BAD_HEADER);
        } else {
            trace.Info(u"Posting payload message");
            // The window owns the record once it is posted. If the post fails, the data block must
            // be freed before the record that points to it.
            if (!PostMessageW(m_hWnd, m_uMsg, 1, reinterpret_cast<LPARAM>(payload))) {
                std::free(payload->m_pData);
                std::free(payload);
            }
        }
    }
    // Only a failed read ends the watch here.
    if (a.run.GetResult() == CONN_RECV_FAILED) {
        trace.Info(u"Socket error %u in CSTATE_MONITOR_SVR, quitting...", a.run.GetError());
        PostMessageW(m_hWnd, m_uMsg, 2, 0);
        a.leave = TRUE;
    } else if (a.run.GetResult() != 0) {
        // A message that cannot be used is dropped and the connection stays watched; the next call
        // clears the result.
        trace.Warning(u"Error receiving a server message (res=0x%x, err=0x%x)", a.run.GetResult(),
                      a.run.GetError());
    }
    m_buffer.Release(1);
}

// Checks the header by the position of its words, so the lines must come in a fixed order and the
// reason must be one word. "HTTP/1.1 200 OK" gives pieces 0 to 3, the content type pieces 4 to 6,
// the length 7 and 8, and the encoding 9 and 10. The fields of `m` are written only after every
// check has passed.
DWORD CSvrConnectionMgr::CheckHeader(const BYTE* data, DWORD length, ServerMessageHeader& m) {
    if (length == 0) return CONN_NOTHING_RECEIVED;
    CByteBuffer header(512);
    if (!header.AppendBytes(data, length)) return CONN_BAD_HEADER;
    char* pieces[kHeaderPieces + 1] = {};
    const int last = header.Tokenize(" /:\r\n", pieces, kHeaderPieces, 0, 1);
    DWORD rc = CONN_BAD_HEADER;
    // Gives null for a position beyond the last piece, so a short header fails the checks instead
    // of being read past its end.
    auto piece = [&](int i) -> const char* { return i <= last ? pieces[i] : nullptr; };
    auto is = [&](int i, const char* text) {
        return piece(i) != nullptr && std::strcmp(piece(i), text) == 0;
    };
    do {
        if (!is(0, "HTTP") || piece(1) == nullptr || std::atof(piece(1)) > 1.1) break;
        if (!is(5, "application") || !is(7, "Content-Length") || piece(8) == nullptr) break;
        if (!is(10, "binary")) break;
        // The status and subtype must fit their fields, and the length its 16 bits.
        if (std::strlen(piece(2)) != 3 || piece(6) == nullptr || std::strlen(piece(6)) > 15) break;
        const char* digits = piece(8);
        DWORD value = 0;
        bool number = *digits != 0;
        for (const char* c = digits; *c != 0 && number; ++c) {
            // The bound is tested before the next digit is added, so the value stays below 655360
            // and cannot overflow. "65536" passes the loop and is refused by the test behind it.
            number = *c >= '0' && *c <= '9' && value <= 0xFFFF;
            value = value * 10 + static_cast<DWORD>(*c - '0');
        }
        if (!number || value > 0xFFFF) break;
        std::strcpy(m.status, piece(2));
        std::strcpy(m.subtype, piece(6));
        m.contentLength = static_cast<WORD>(value);
        rc = 0;
    } while (false);
    // Status and subtype were copied into `m`, so they do not depend on the pieces.
    std::free(pieces[0]);
    return rc;
}

// Collects one message in m_buffer and points m.body into it, valid until the buffer is released
// or reused. `pair` must be clear on entry because its result is returned. A timeout, a close and
// a stop return 0 too, so callers must look at the flags and byte counts.
DWORD CSvrConnectionMgr::RcvServerMsg(ServerMessageHeader& m, CResultError& pair, bool watching) {
    CTraceScope trace(u"RcvServerMsg");
    CMySocket* socket = nullptr;
    {
        // The lock covers only the copy of the pointer. Using it afterwards is possible because
        // the login thread alone replaces the socket, and Stop deletes it after that thread has
        // ended.
        std::lock_guard<std::mutex> guard(m_socketLock);
        socket = m_pLoginSocket;
    }
    trace.Info(u"socket: %u", socket != nullptr ? static_cast<DWORD>(socket->GetSocket()) : 0u);
    if (Stopping() || socket == nullptr) return pair.GetResult();
    m_buffer.Release(1);
    m_buffer.Reset();
    const BYTE* headerEnd = nullptr;
    DWORD bodyStart = 0;
    // Bytes of the last read that belonged to this message come first.
    std::string pending;
    pending.swap(m_carry);
    DWORD quietSlices = 0;
    for (;;) {
        if (g_fStopLogin) break;
        // Watching a login connection gives way to a new login asked for meanwhile: the stop
        // flag that would end the watch may have been cleared again by that request.
        if (watching && m_fConnectAsked) break;
        char chunk[kRecvChunk];
        DWORD n = 0;
        // Carried bytes take the same path as received ones, at most 1024 at a time, and the
        // socket is read only when they are used up.
        if (!pending.empty()) {
            n = static_cast<DWORD>(pending.size() < kRecvChunk ? pending.size() : kRecvChunk);
            std::memcpy(chunk, pending.data(), n);
            pending.erase(0, n);
        } else {
            // The socket wrapper's 30 s, waited in slices: the stop flag that the main thread
            // sets when it has the answer is seen within a slice, not after the whole wait.
            n = kRecvChunk;
            // n goes in as the room in the chunk and comes back as the number of bytes read.
            if (socket->Recv(chunk, &n, 0, TRUE, kRecvSliceSeconds) != 0) {
                pair.SetFailure(CONN_RECV_FAILED, socket->GetError());
                break;
            }
            if (n == 0) {
                // Only a read that returned nothing is the server's close. A slice that ran out
                // is none, however soon bytes come after it: the next slice reads them.
                m.closed = socket->PeerClosed();
                if (m.closed || ++quietSlices >= kRecvSlices) break;
                continue;
            }
            quietSlices = 0;
        }
        m_buffer.AppendBytes(chunk, n);
        if (headerEnd == nullptr) {
            // Searches the whole buffer each time, since the end of the header can be split
            // between two reads.
            headerEnd = GetHttpHeaderEnd(m_buffer.Data(), m_buffer.Length());
            // The server's header is four short lines: one that does not end within many
            // times their length is garbage, and is not read on.
            if (headerEnd == nullptr && m_buffer.Length() > kMaxHeaderBytes) {
                trace.Error(u"no end of the header in %u bytes", m_buffer.Length());
                pair.SetFailure(CONN_BAD_SERVER_MESSAGE, CONN_BAD_HEADER);
                break;
            }
            if (headerEnd != nullptr) {
                // The body begins two bytes behind the position found. It is kept as an offset,
                // and headerEnd serves from here on only as a sign that the header was found.
                bodyStart = static_cast<DWORD>(headerEnd - m_buffer.Data()) + 2;
                if (DWORD check = CheckHeader(m_buffer.Data(), bodyStart, m)) {
                    pair.SetFailure(CONN_BAD_SERVER_MESSAGE, check);
                    break;
                }
            }
        }
        // A content length of 0 is complete as soon as the header is.
        if (headerEnd != nullptr && m_buffer.Length() - bodyStart >= m.contentLength) break;
        if (Stopping()) break;
    }
    if (headerEnd != nullptr) {
        // The buffer may have moved while it grew.
        const BYTE* data = m_buffer.Data();
        m.body = data + bodyStart;
        // Can be less than the content length after a timeout or a close, which is why the callers
        // compare the two.
        m.bodyBytes = m_buffer.Length() - bodyStart;
        // Bytes beyond this message open the next one: with 30 body bytes and a content length of
        // 20, the last 10 are carried over.
        if (m.bodyBytes > m.contentLength) {
            m_carry.assign(reinterpret_cast<const char*>(m.body) + m.contentLength,
                           m.bodyBytes - m.contentLength);
        }
    }
    if (pair.GetError() != 0) {
        trace.Info(u"Result: 0x%x; Error: %d (0x%x)", pair.GetResult(), pair.GetError(),
                   pair.GetError());
    }
    return pair.GetResult();
}

// Uses a socket of its own, so the login socket is not touched. A return of 0 does not mean that
// the address answered: a stop gives 0 with `answered` false.
DWORD CSvrConnectionMgr::SanityCheck(DWORD address, BOOL* answered) {
    CTraceScope trace(u"CSvrConnectionMgr::SanityCheck");
    ClearError();
    *answered = FALSE;
    const ConnectTimeout timeout = CheckTimeout();
    if (Stopping() || g_fStopLogin) return 0;
    const WORD port = CheckPort();
    CMySocket socket(kCloseTimeout);
    if (socket.Create(&g_HVTransport) != 0) {
        return SetFailure(CONN_CHECK_NO_SOCKET, socket.GetError());
    }
    if (socket.Connect(address, port, &timeout) != 0) {
        return SetFailure(CONN_CHECK_CONNECT_FAILED, socket.GetError());
    }
    *answered = socket.IsConnected() && !socket.IsClosed();
    trace.Info(u"address 0x%08x port %u: %s", ws::ntohl(address), port,
               *answered ? u"answered" : u"no answer");
    // The connection served only as a test; Login opens its own to the login port.
    socket.Close(1, kCloseTimeout);
    return m_dwResult;
}
