// Socket options with Winsock's levels and numbers, translated to Linux's.
#include <cstring>

#include "host/base.h"
#include "ws/socket.h"

namespace host::net {
namespace {

// Options that are a plain int on both systems.
struct IntOption {
    // The caller's pair comes first, then the pair the kernel understands.
    int wsLevel, wsName, level, name;
};
// Linger, the time-outs and SO_ERROR are absent because the functions below treat them specially.
// SO_TYPE and SO_ACCEPTCONN are here for getsockopt; setsockopt turns them down.
constexpr IntOption kIntOptions[] = {
    {SOL_SOCKET, SO_DEBUG, lx::kSolSocket, lx::kSoDebug},
    {SOL_SOCKET, SO_ACCEPTCONN, lx::kSolSocket, lx::kSoAcceptConn},
    {SOL_SOCKET, SO_REUSEADDR, lx::kSolSocket, lx::kSoReuseAddr},
    {SOL_SOCKET, SO_KEEPALIVE, lx::kSolSocket, lx::kSoKeepAlive},
    {SOL_SOCKET, SO_DONTROUTE, lx::kSolSocket, lx::kSoDontRoute},
    {SOL_SOCKET, SO_BROADCAST, lx::kSolSocket, lx::kSoBroadcast},
    {SOL_SOCKET, SO_OOBINLINE, lx::kSolSocket, lx::kSoOobInline},
    {SOL_SOCKET, SO_SNDBUF, lx::kSolSocket, lx::kSoSndBuf},
    {SOL_SOCKET, SO_RCVBUF, lx::kSolSocket, lx::kSoRcvBuf},
    {SOL_SOCKET, SO_TYPE, lx::kSolSocket, lx::kSoType},
    {IPPROTO_TCP, TCP_NODELAY, lx::kIpProtoTcp, lx::kTcpNoDelay},
};

// Level and name must both match, since option numbers repeat between levels: SO_DEBUG and
// TCP_NODELAY are both 1. On null the caller chooses the error.
const IntOption* FindIntOption(int level, int name) {
    for (const auto& o : kIntOptions)
        if (o.wsLevel == level && o.wsName == name) return &o;
    return nullptr;
}

// On entry *optlen is the buffer's capacity, on success the 4 bytes written. A larger buffer is
// accepted and its remainder left alone.
int PutInt(char* optval, int* optlen, int value) {
    if (optval == nullptr || optlen == nullptr || *optlen < static_cast<int>(sizeof(int)))
        return Fail(WSAEFAULT);
    std::memcpy(optval, &value, sizeof value);
    *optlen = sizeof value;
    return 0;
}

}  // namespace
}  // namespace host::net

namespace ws {

// The special options are handled first, and whatever is left goes through the table. The order
// matters for the length check: linger is compared with its own size, the rest with an int's.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    using host::net::Fail;
    // The shared pointer keeps the object, and with it the descriptor, alive until this call
    // returns. FindSocket has already set the last error when it finds nothing.
    auto sock = host::net::FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    if (optval == nullptr) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_LINGER) {
        if (optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        linger l;
        std::memcpy(&l, optval, sizeof l);
        // Winsock's linger has two 16-bit fields and Linux's two ints, so it is converted by
        // field: {1, 5} stays on with 5 seconds, and any non-zero switch becomes 1.
        lx::linger ll{l.l_onoff != 0, l.l_linger};
        if (::setsockopt(sock->Fd(), lx::kSolSocket, lx::kSoLinger, &ll, sizeof ll) != 0)
            return host::net::FailErrno();
        return 0;
    }
    // Every option below is an int in Winsock, a BOOL for the switches.
    if (optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value;
    std::memcpy(&value, optval, sizeof value);
    if (level == SOL_SOCKET && optname == SO_DONTLINGER) {
        // The switch is the inverse of l_onoff: a value of 1 gives {0, 0}, lingering off.
        lx::linger ll{value == 0, 0};
        if (::setsockopt(sock->Fd(), lx::kSolSocket, lx::kSoLinger, &ll, sizeof ll) != 0)
            return host::net::FailErrno();
        return 0;
    }
    // The value is in milliseconds, with 0 for no limit, as WaitReady takes it. The kernel is
    // never told, so getsockopt must answer from the same fields.
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        // The waits are ours (poll), so the time-outs are kept here.
        std::lock_guard<std::mutex> guard(sock->lock);
        (optname == SO_RCVTIMEO ? sock->recvTimeoutMs : sock->sendTimeoutMs) =
            static_cast<DWORD>(value);
        return 0;
    }
    const auto* o = host::net::FindIntOption(level, optname);
    // A known level with an unknown or read-only option gives WSAENOPROTOOPT; a level not handled
    // here gives WSAEINVAL.
    if (o == nullptr || optname == SO_TYPE || optname == SO_ACCEPTCONN)
        return Fail(level == SOL_SOCKET || level == IPPROTO_TCP ? WSAENOPROTOOPT : WSAEINVAL);
    if (::setsockopt(sock->Fd(), o->level, o->name, &value, sizeof value) != 0)
        return host::net::FailErrno();
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    using host::net::Fail;
    using host::net::PutInt;
    auto sock = host::net::FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    if (optval == nullptr || optlen == nullptr) return Fail(WSAEFAULT);
    if (level == SOL_SOCKET && optname == SO_ERROR) {
        // A failed non-blocking connect keeps its error here until read; reading clears it.
        std::lock_guard<std::mutex> guard(sock->lock);
        // The stored error comes first: select's SettleConnect has by then read the kernel's
        // SO_ERROR, and that read clears it. Only when nothing is stored is the kernel asked.
        int value = sock->pendingError;
        if (value == 0) {
            int soError = 0;
            socklen_t len = sizeof soError;
            ::getsockopt(sock->Fd(), lx::kSolSocket, lx::kSoError, &soError, &len);
            if (soError != 0) value = host::WsaErrorFromErrno(soError);
        }
        if (PutInt(optval, optlen, value) != 0) return SOCKET_ERROR;
        // Cleared only after the copy succeeded, so a buffer that is too short does not lose the
        // stored connect error.
        sock->pendingError = 0;
        return 0;
    }
    if (level == SOL_SOCKET && (optname == SO_RCVTIMEO || optname == SO_SNDTIMEO)) {
        std::lock_guard<std::mutex> guard(sock->lock);
        // Read under the same lock that setsockopt writes under.
        DWORD v = optname == SO_RCVTIMEO ? sock->recvTimeoutMs : sock->sendTimeoutMs;
        return PutInt(optval, optlen, static_cast<int>(v));
    }
    if (level == SOL_SOCKET && (optname == SO_LINGER || optname == SO_DONTLINGER)) {
        lx::linger ll{};
        socklen_t len = sizeof ll;
        if (::getsockopt(sock->Fd(), lx::kSolSocket, lx::kSoLinger, &ll, &len) != 0)
            return host::net::FailErrno();
        // Both options come from one kernel value, but this one is returned as an int, so it
        // leaves before the check against linger's size.
        if (optname == SO_DONTLINGER) return PutInt(optval, optlen, ll.l_onoff == 0);
        if (*optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
        // The casts are needed because brace initialisation refuses to narrow int to u_short.
        linger l{static_cast<u_short>(ll.l_onoff), static_cast<u_short>(ll.l_linger)};
        std::memcpy(optval, &l, sizeof l);
        *optlen = sizeof l;
        return 0;
    }
    // The same table and error choice as in setsockopt, except that the read-only options pass.
    const auto* o = host::net::FindIntOption(level, optname);
    if (o == nullptr)
        return Fail(level == SOL_SOCKET || level == IPPROTO_TCP ? WSAENOPROTOOPT : WSAEINVAL);
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(sock->Fd(), o->level, o->name, &value, &len) != 0)
        return host::net::FailErrno();
    // The socket types have the same numbers on both systems; switches read as 0 or 1.
    return PutInt(optval, optlen, value);
}

}  // namespace ws
