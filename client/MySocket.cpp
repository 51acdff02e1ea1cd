/*
 * Runs one connection over a replaceable transport and turns the transport's failures into a
 * result and error pair. Create picks the socket kind from the transport; Bind, Listen and Accept
 * then serve incoming connections, while Connect or Connect2 opens an outgoing one, and Send and
 * Recv move the bytes. Changes of the handle go through SetSocket and CloseHandleLocked, under a
 * lock that ShutdownBoth takes too. That lets another thread end a connection while the closing
 * stays with the owner.
 */
#include "MySocket.h"

#include <cstring>

#include "TraceLog.h"
#include "host/base.h"

namespace {

// Wait for data when the caller gives no time-out.
constexpr DWORD kRecvDefaultMs = 30000;
// Wait for room in the transport between two parts of one send.
constexpr DWORD kSendWaitMs = 30000;
// Tries in a row that move no byte although the transport said it had room; the send fails
// after that many instead of going round for ever.
constexpr int kSendIdleTries = 100;
constexpr int kListenBacklog = 5;

}  // namespace

// Answers in network byte order. An empty name means every local interface. INADDR_NONE stands for
// failure, and since inet_addr uses the same value for text that is not dotted, such text goes on
// to a name lookup, of which the first address is taken.
DWORD Resolve(LPCSTR address) {
    if (address == nullptr || address[0] == 0) return INADDR_ANY;
    const DWORD dotted = ws::inet_addr(address);
    if (dotted != INADDR_NONE) return dotted;
    const ws::hostent* host = ws::gethostbyname(address);
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_addr_list[0] == nullptr)
        return INADDR_NONE;
    DWORD resolved = 0;
    std::memcpy(&resolved, host->h_addr_list[0], sizeof resolved);
    return resolved;
}

CMySocket::CMySocket(DWORD closeTimeout)
    : m_pTransport(&g_ProxyTransport), m_dwCloseTimeout(closeTimeout) {}

CMySocket::~CMySocket() {
    if (m_socket != TRANSPORT_INVALID_HANDLE) Close(1, kCloseTimeout);
}

void CMySocket::SetSocket(TransportHandle socket) {
    std::lock_guard<std::mutex> guard(m_handleLock);
    m_socket = socket;
}

// Closing and forgetting the handle are one step under the lock; otherwise ShutdownBoth could hit
// a number that the system has already given to another socket. The handle is forgotten even when
// the close fails.
int CMySocket::CloseHandleLocked(int how) {
    std::lock_guard<std::mutex> guard(m_handleLock);
    const int result = m_pTransport->CloseConnection(m_socket, how, 0);
    m_socket = TRANSPORT_INVALID_HANDLE;
    return result;
}

DWORD CMySocket::Create(CTransportDll* transport) {
    CTraceScope trace(u"CMySocket::Create");
    ClearError();
    if (m_bConnected) return SetFailure(MYSOCKET_CREATE_FAILED, MYSOCKET_STILL_CONNECTED);
    // A socket left from an earlier use would otherwise be lost.
    ResetSocket();
    // Changed after ResetSocket, because the old handle must be closed through the transport that
    // made it.
    m_pTransport = transport;
    int family = 0, largestDatagram = 0;
    TransportHandle socket = TRANSPORT_INVALID_HANDLE;
    switch (m_pTransport->Type(&family, &largestDatagram)) {
        case TRANSPORT_KIND_TCP:
            socket = m_pTransport->Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            break;
        case TRANSPORT_KIND_ATP:
            socket = m_pTransport->Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            break;
        default:
            break;
    }
    trace.Info(u"socket: %u", socket);
    if (socket == TRANSPORT_INVALID_HANDLE)
        return SetFailure(MYSOCKET_CREATE_FAILED, GetLastError());
    SetSocket(socket);
    m_bConnected = 0;
    m_bClosed = 0;
    return m_dwResult;
}

DWORD CMySocket::Bind(LPCSTR address, int port) {
    CTraceScope trace(u"CMySocket::Bind");
    ClearError();
    trace.Info(u"port: %d", port);
    const DWORD resolved = Resolve(address);
    // Resolve answers in network order, while the transport is given the address in host order.
    if (m_pTransport->Bind(m_socket, ws::ntohl(resolved), static_cast<WORD>(port)) == SOCKET_ERROR)
        SetFailure(MYSOCKET_BIND_FAILED, GetLastError());
    return m_dwResult;
}

DWORD CMySocket::Listen() {
    CTraceScope trace(u"CMySocket::Listen");
    ClearError();
    const int result = m_pTransport->Listen(m_socket, kListenBacklog);
    trace.Info(u"result = %d", result);
    if (result == SOCKET_ERROR) SetFailure(MYSOCKET_LISTEN_FAILED, GetLastError());
    return m_dwResult;
}

DWORD CMySocket::Accept(CMySocket* target, ws::sockaddr* address, int* addressLength) {
    CTraceScope trace(u"CMySocket::Accept");
    ClearError();
    const TransportHandle accepted = m_pTransport->Accept(m_socket, address, addressLength);
    // Read at once: the trace and the close of the target's old socket could change the last
    // error.
    const DWORD error = GetLastError();
    trace.Info(u"return socket = %d", static_cast<int>(accepted));
    // The target loses its old socket even when nothing was accepted; the failure is recorded on
    // the listening socket, not on the target.
    target->ResetSocket();
    if (accepted == TRANSPORT_INVALID_HANDLE) return SetFailure(MYSOCKET_ACCEPT_FAILED, error);
    target->SetSocket(accepted);
    return m_dwResult;
}

DWORD CMySocket::Connect2(LPCSTR host, int port) {
    CTraceScope trace(u"CMySocket::Connect2");
    ClearError();
    const DWORD address = Resolve(host);
    int result = SOCKET_ERROR;
    DWORD error = 0;
    if (address != INADDR_NONE) {
        result = m_pTransport->Connect(m_socket, ws::ntohl(address), static_cast<WORD>(port));
        error = GetLastError();
    }
    if (result == SOCKET_ERROR) SetFailure(MYSOCKET_CONNECT2_FAILED, MYSOCKET_NO_SYSTEM_ERROR);
    trace.Info(u"socket: %u; result: %d; error: %d", m_socket, result, static_cast<int>(error));
    return m_dwResult;
}

// Switches to non-blocking mode so that the wait for the connection can be bounded, then back.
// m_bConnected, set when Writeable answers 1, is what tells that the connection stands; a wait
// that runs out records no failure.
DWORD CMySocket::Connect(DWORD address, WORD port, const ConnectTimeout* timeout) {
    CTraceScope trace(u"CMySocket::Connect");
    ClearError();
    if (address == INADDR_NONE) {
        SetFailure(MYSOCKET_ADDRESS_NONE, MYSOCKET_NO_SYSTEM_ERROR);
    } else {
        m_peerAddress = ws::sockaddr_in{};
        m_peerAddress.sin_family = AF_INET;
        m_peerAddress.sin_port = ws::htons(port);
        m_peerAddress.sin_addr.s_addr = address;

        DWORD on = 1;
        if (m_pTransport->Ioctl(m_socket, FIONBIO, &on) == SOCKET_ERROR) {
            SetFailure(MYSOCKET_NONBLOCKING_FAILED, GetLastError());
        } else {
            const bool failed =
                m_pTransport->Connect(m_socket, ws::ntohl(address), port) == SOCKET_ERROR;
            const DWORD error = GetLastError();
            // WSAEWOULDBLOCK means that the connection is under way, not that it failed.
            if (failed && error != WSAEWOULDBLOCK) {
                SetFailure(MYSOCKET_CONNECT_FAILED, error);
            } else {
                const ConnectTimeout& wait = timeout != nullptr ? *timeout : m_connectTimeout;
                // A socket becomes writeable once it is connected; 2 s and 500 ms make a wait of
                // 2500 ms.
                if (m_pTransport->Writeable(m_socket,
                                            wait.dwSeconds * 1000 + wait.dwMilliseconds) == 1)
                    m_bConnected = 1;
            }
        }
        // Blocking mode comes back after a failed connect too; a failure here is recorded only
        // when there is no earlier one to hide.
        DWORD off = 0;
        if (m_pTransport->Ioctl(m_socket, FIONBIO, &off) == SOCKET_ERROR && m_dwResult == 0)
            SetFailure(MYSOCKET_BLOCKING_FAILED, GetLastError());
    }
    trace.Info(u"socket: %u; IP: 0x%08x; port: %u; result: %d; error: %d", m_socket,
               ws::ntohl(address), static_cast<unsigned>(port), static_cast<int>(m_dwResult),
               static_cast<int>(m_dwError));
    return m_dwResult;
}

// On success m_dwResult holds the bytes sent, so after Send a nonzero result is no sign of
// failure; a return value of -1 is.
int CMySocket::Send(const char* buffer, int length, int flags) {
    CTraceScope trace(u"CMySocket::Send");
    ClearError();
    // A transport may take only part of the bytes (what fits in its free space now); the
    // rest goes once it has room again.
    int sent = 0;
    int idleTries = 0;
    while (sent < length) {
        // Of 1000 bytes with 600 taken, the next turn offers 400 from offset 600.
        const int count = m_pTransport->SendData(m_socket, buffer + sent, length - sent, 0, flags);
        if (count == SOCKET_ERROR) {
            const DWORD error = GetLastError();
            if (error != WSAEWOULDBLOCK) {
                SetFailure(MYSOCKET_SEND_FAILED, error);
                return -1;
            }
        } else {
            sent += count;
            if (count > 0) idleTries = 0;
        }
        if (sent == length) break;
        // Both a count of 0 and WSAEWOULDBLOCK are idle tries; a byte moved resets them, and the
        // 101st in a row fails.
        if (count <= 0 && ++idleTries > kSendIdleTries) {
            SetFailure(MYSOCKET_SEND_FAILED, WSAEWOULDBLOCK);
            return -1;
        }
        const int writeable = m_pTransport->Writeable(m_socket, kSendWaitMs);
        if (writeable != 1) {
            const DWORD error = GetLastError();
            SetFailure(MYSOCKET_SEND_FAILED, writeable == 0 ? static_cast<DWORD>(WSAETIMEDOUT)
                                             : error != 0   ? error
                                                            : MYSOCKET_NO_SYSTEM_ERROR);
            trace.Error(u"socket %u: %d of %d bytes sent (err = %u)", m_socket, sent, length,
                        m_dwError);
            return -1;
        }
    }
    m_dwResult = static_cast<DWORD>(sent);
    m_dwError = 0;
    return sent;
}

// The length goes in as room in the buffer and comes out as bytes read. A time-out is no failure:
// result 0 and length 0, told from the peer's close by m_bPeerClosed.
DWORD CMySocket::Recv(char* buffer, DWORD* length, int flags, BOOL useTimeout, DWORD seconds) {
    CTraceScope trace(u"CMySocket::Recv");
    const DWORD limit = useTimeout ? seconds * 1000 : kRecvDefaultMs;
    ClearError();
    m_bPeerClosed = 0;
    SetLastError(0);
    const int readable = m_pTransport->Readable(m_socket, limit);
    // On -1 the read is tried as well, so that it yields the actual error.
    if (readable == 1 || readable == -1) {
        ReadNow(buffer, length, flags);
    } else if (readable == 0) {
        *length = 0;
    } else {
        *length = 0;
        const DWORD error = GetLastError();
        if (error != 0) SetFailure(MYSOCKET_RECV_FAILED, error);
    }
    return EndRecv(trace, *length);
}

// For a caller that already knows data is there: without the wait of Recv, a read on a blocking
// socket could hang.
DWORD CMySocket::RecvReady(char* buffer, DWORD* length, int flags) {
    CTraceScope trace(u"CMySocket::Recv");
    ClearError();
    m_bPeerClosed = 0;
    SetLastError(0);
    ReadNow(buffer, length, flags);
    return EndRecv(trace, *length);
}

void CMySocket::ReadNow(char* buffer, DWORD* length, int flags) {
    const int count = m_pTransport->RecvData(m_socket, buffer, static_cast<int>(*length), 0, flags);
    if (count >= 0) {
        // A count of 0 means the end of the stream only when there was room to read into.
        m_bPeerClosed = count == 0 && *length > 0;
        *length = static_cast<DWORD>(count);
        return;
    }
    *length = 0;
    const DWORD error = GetLastError();
    if (error != 0) SetFailure(MYSOCKET_RECV_FAILED, error);
}

DWORD CMySocket::EndRecv(CTraceScope& trace, DWORD length) {
    trace.Info(u"socket: %u; bytes rec'd: %u; result: 0x%x; error: 0x%x (%d)", m_socket, length,
               m_dwResult, m_dwError, static_cast<int>(m_dwError));
    // Nothing there yet is not a failure.
    if (m_dwError == WSAEWOULDBLOCK || m_dwError == WSAEINPROGRESS) ClearError();
    return m_dwResult;
}

int CMySocket::Readable(DWORD ms) {
    return m_pTransport->Readable(m_socket, ms);
}

int CMySocket::SetNoDelay() {
    ClearError();
    if (m_pTransport->SetNoDelay(m_socket) == SOCKET_ERROR) {
        m_dwError = GetLastError();
        return SOCKET_ERROR;
    }
    return 0;
}

DWORD CMySocket::Close(int softClose, DWORD closeTimeout) {
    CTraceScope trace(u"CMySocket::Close");
    trace.Info(u"socket: %u; bSoftClose: %d; nCloseTimeout: %d", m_socket, softClose,
               static_cast<int>(closeTimeout));
    if (m_socket == TRANSPORT_INVALID_HANDLE) return 0;
    // Recorded only: every close is the same.
    m_bSoftClose = softClose;
    m_dwCloseTimeout = closeTimeout;
    return CloseSocket();
}

DWORD CMySocket::CloseSocket() {
    CTraceScope trace(u"CMySocket::CloseSocket");
    ClearError();
    trace.Info(u"socket: %u", m_socket);
    // Without a connection there is nothing to shut down. Otherwise the sending side ends first;
    // if that fails with an error the handle is still closed, but -1 is returned and m_bClosed is
    // not set.
    if (m_bConnected) {
        SetLastError(0);
        if (m_pTransport->Shutdown(m_socket, SD_SEND) == SOCKET_ERROR) {
            const DWORD error = GetLastError();
            if (error != 0) {
                trace.Error(u"socket %u shutdown (err = %u)", m_socket, error);
                SetFailure(MYSOCKET_SHUTDOWN_FAILED, error);
                CloseHandleLocked(0);
                m_bConnected = 0;
                return static_cast<DWORD>(-1);
            }
        }
    }
    SetLastError(0);
    // Kept for the trace, since CloseHandleLocked resets m_socket.
    const TransportHandle socket = m_socket;
    if (CloseHandleLocked(0) == SOCKET_ERROR) {
        const DWORD error = GetLastError();
        if (error != 0) trace.Error(u"soc %u closesocket (err=%u)", socket, error);
    }
    m_bConnected = 0;
    m_bClosed = 1;
    return m_dwResult;
}

void CMySocket::ResetSocket() {
    if (m_socket != TRANSPORT_INVALID_HANDLE) CloseHandleLocked(2);
}

// Ends the owner's waits and reads from another thread but leaves the handle open, so its number
// cannot be reused before the owner closes it. Without a socket it does nothing and answers 0.
int CMySocket::ShutdownBoth() {
    std::lock_guard<std::mutex> guard(m_handleLock);
    if (m_socket == TRANSPORT_INVALID_HANDLE) return 0;
    return m_pTransport->Shutdown(m_socket, SD_BOTH);
}
