// One socket of the client over a transport object. Operations report through the result
// pair with codes of family 0x2002 and trace a scope named after themselves.
//
// One thread owns an object and makes every call but ShutdownBoth, which another thread may
// use to end the owner's waits and reads; the owner then closes the socket. No other thread
// closes it, so a handle never goes away, or is reused, under a call that is using it.
#pragma once

#include <mutex>

#include "ResultError.h"
#include "TraceLog.h"
#include "TransportDll.h"

inline constexpr DWORD MYSOCKET_NO_SYSTEM_ERROR = 0x20020001;
inline constexpr DWORD MYSOCKET_CREATE_FAILED = 0x20020002;
inline constexpr DWORD MYSOCKET_BIND_FAILED = 0x20020003;
inline constexpr DWORD MYSOCKET_CONNECT2_FAILED = 0x20020004;
inline constexpr DWORD MYSOCKET_ADDRESS_NONE = 0x20020005;
inline constexpr DWORD MYSOCKET_NONBLOCKING_FAILED = 0x20020006;
inline constexpr DWORD MYSOCKET_CONNECT_FAILED = 0x20020007;
inline constexpr DWORD MYSOCKET_SHUTDOWN_FAILED = 0x2002000A;
inline constexpr DWORD MYSOCKET_SEND_FAILED = 0x2002000B;
inline constexpr DWORD MYSOCKET_RECV_FAILED = 0x2002000C;
// Error word of a Create refused because the object is still connected.
inline constexpr DWORD MYSOCKET_STILL_CONNECTED = 0x2002000E;
inline constexpr DWORD MYSOCKET_BLOCKING_FAILED = 0x2002000F;
inline constexpr DWORD MYSOCKET_LISTEN_FAILED = 0x20020015;
inline constexpr DWORD MYSOCKET_ACCEPT_FAILED = 0x20020016;

// The close time-out every socket of the client is made and closed with (recorded only: every
// close is the same).
inline constexpr DWORD kCloseTimeout = 20;

// A wait of whole seconds plus extra milliseconds.
struct ConnectTimeout {
    DWORD dwSeconds;
    DWORD dwMilliseconds;
};

// An IPv4 address in network byte order: 0 (INADDR_ANY) for a null or empty text, the address
// of a dotted text, else the first IPv4 address the name resolves to; INADDR_NONE when it
// does not resolve to one.
DWORD Resolve(LPCSTR address);

class CMySocket : public CResultError {
public:
    explicit CMySocket(DWORD closeTimeout);
    CMySocket(const CMySocket&) = delete;
    CMySocket& operator=(const CMySocket&) = delete;
    ~CMySocket() override;

    // A socket of the kind the transport reports (a stream for TCP, a datagram for ATP).
    // Refused while the object is connected.
    DWORD Create(CTransportDll* transport);
    // An empty address text binds to all local addresses.
    DWORD Bind(LPCSTR address, int port);
    DWORD Listen();
    // The accepted connection goes to `target`, whose own socket is closed first.
    DWORD Accept(CMySocket* target, ws::sockaddr* address, int* addressLength);
    // Blocking connect by name; does not set the connected flag.
    DWORD Connect2(LPCSTR host, int port);
    // Non-blocking connect with a wait: `address` in network order, `port` in host order,
    // `timeout` null for the object's connect time-out. Whether the connection stands is in
    // IsConnected(), not in the result: a time-out leaves the result 0.
    DWORD Connect(DWORD address, WORD port, const ConnectTimeout* timeout = nullptr);
    // Sends every byte, waiting for room between tries. Returns the length, or -1 with
    // MYSOCKET_SEND_FAILED; on success the result word holds the count and the error word 0.
    int Send(const char* buffer, int length, int flags);
    // Waits for data (seconds with `useTimeout`, else 30 s), then reads at most *length bytes.
    // *length 0 with a clear result means the peer closed or the wait timed out; PeerClosed()
    // tells the two apart.
    DWORD Recv(char* buffer, DWORD* length, int flags, BOOL useTimeout, DWORD seconds);
    // Recv for a caller whose own wait has just found the socket readable: reads at once,
    // without a wait of its own. The same answers as Recv.
    DWORD RecvReady(char* buffer, DWORD* length, int flags);
    int Readable(DWORD ms);
    // Small writes go out at once (no waiting for the peer's acknowledgement of earlier ones).
    // 0, or the transport's failure with the result pair set (no result code of its own).
    int SetNoDelay();
    DWORD Close(int softClose, DWORD closeTimeout);
    // Half-closes a connected socket, then closes it. -1 when the half close failed (the
    // socket is closed all the same).
    DWORD CloseSocket();
    // Closes at once, without a half close.
    void ResetSocket();

    // For a thread other than the owner: shuts both directions of the socket down, so that the
    // owner's pending and later waits and reads end at once. The handle stays the owner's to
    // close. Returns the transport's answer, or 0 when there is no socket.
    int ShutdownBoth();

    // Whether the last Recv or RecvReady read nothing because the peer closed: a read that
    // returned 0. A wait that ran out, however soon bytes came after it, is no close.
    BOOL PeerClosed() const { return m_bPeerClosed; }
    TransportHandle GetSocket() const { return m_socket; }
    BOOL IsConnected() const { return m_bConnected; }
    BOOL IsClosed() const { return m_bClosed; }
    CTransportDll* GetTransport() const { return m_pTransport; }
    void SetConnectTimeout(const ConnectTimeout& timeout) { m_connectTimeout = timeout; }

private:
    // Every change of the handle goes through here, under the handle lock, so that
    // ShutdownBoth never acts on a handle that is being closed.
    void SetSocket(TransportHandle socket);
    // Closes the handle with the transport and forgets it, under the handle lock.
    int CloseHandleLocked(int how);
    // The read of Recv once the socket is readable, and the trace and result it ends with.
    void ReadNow(char* buffer, DWORD* length, int flags);
    DWORD EndRecv(CTraceScope& trace, DWORD length);

    ConnectTimeout m_connectTimeout{2, 0};
    ws::sockaddr_in m_peerAddress{};
    TransportHandle m_socket = TRANSPORT_INVALID_HANDLE;
    BYTE m_bConnected = 0;
    BYTE m_bClosed = 0;
    BYTE m_bPeerClosed = 0;
    CTransportDll* m_pTransport;
    DWORD m_dwCloseTimeout;
    int m_bSoftClose = 1;
    std::mutex m_handleLock;
};
