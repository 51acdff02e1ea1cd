// Stands in for Winsock (ws2_32, winsock on Windows CE), in namespace ws.
//
// Winsock's socket calls over non-blocking Linux descriptors.
#include "ws/socket.h"

#include <cstring>

#include "host/base.h"
#include "kernel/clock.h"

namespace host::net {
namespace {

// Number of successful WSAStartup calls not yet matched by WSACleanup. FindSocket and socket()
// refuse to work while it is 0.
std::atomic<int> startCount{0};

using Clock = std::chrono::steady_clock;

// Winsock's sockaddr_in has the layout of Linux's; only the family is checked and copied.
int ToLinux(const ws::sockaddr* name, int namelen, lx::sockaddr_in& out) {
    // The result is a WSA code, or 0, and the last error stays untouched, so callers pass a
    // non-zero result on to Fail. A namelen larger than sockaddr_in is accepted and the excess
    // ignored.
    if (name == nullptr || namelen < static_cast<int>(sizeof(ws::sockaddr_in))) return WSAEFAULT;
    ws::sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) return WSAEAFNOSUPPORT;
    out = {};
    out.sin_family = lx::kAfInet;
    // Port and address are in network byte order on both sides, so they are copied without
    // swapping.
    out.sin_port = in.sin_port;
    std::memcpy(&out.sin_addr, &in.sin_addr, 4);
    return 0;
}

void FromLinux(const lx::sockaddr_in& in, ws::sockaddr* name, int* namelen) {
    // A caller that wants no address passes null and nothing is written. The size of the buffer is
    // not checked here: AddressRoomOk must have passed first.
    if (name == nullptr || namelen == nullptr) return;
    ws::sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    std::memcpy(&out.sin_addr, &in.sin_addr, 4);
    std::memcpy(name, &out, sizeof out);
    *namelen = sizeof out;
}

// An address out-parameter must be absent or hold a whole sockaddr_in.
bool AddressRoomOk(const ws::sockaddr* name, const int* namelen) {
    // Without a name the length is not looked at, so a null name with a stray namelen is accepted.
    if (name == nullptr) return true;
    return namelen != nullptr && *namelen >= static_cast<int>(sizeof(ws::sockaddr_in));
}

// Translates bit by bit; flags other than these three are dropped without an error.
int FlagsToLinux(int flags) {
    int out = 0;
    if (flags & MSG_OOB) out |= lx::kMsgOob;
    if (flags & MSG_PEEK) out |= lx::kMsgPeek;
    if (flags & MSG_DONTROUTE) out |= lx::kMsgDontRoute;
    return out;
}

// Linux reports EPIPE both for a connection that never was and for one the peer reset.
int SendPipeError(Socket& s) {
    std::lock_guard<std::mutex> guard(s.lock);
    // Tested before the connection state: another thread may have called shutdown after SendCommon
    // made its own check, and that must read as WSAESHUTDOWN, not as a reset.
    if (s.sendShut) return WSAESHUTDOWN;
    return s.connectState == Socket::ConnectState::Connected ? WSAECONNRESET : WSAENOTCONN;
}

// Blocking is imitated here: each Linux call returns at once, and WaitReady does the waiting
// between attempts. A null `to` sends to the connected peer.
int SendCommon(Socket& s, const char* buf, int len, int flags, const lx::sockaddr_in* to) {
    if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
    bool nonBlocking;
    DWORD timeout;
    {
        // The settings are copied once and the lock released, so other threads can use the socket
        // during a long wait. A mode or time-out changed meanwhile counts from the next call.
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.sendShut) return Fail(WSAESHUTDOWN);
        nonBlocking = s.nonBlocking;
        timeout = s.sendTimeoutMs;
    }
    // Without MSG_NOSIGNAL a send on a broken stream would raise SIGPIPE, which by default ends
    // the process; with it the send fails with EPIPE, handled below.
    int lflags = FlagsToLinux(flags) | MSG_NOSIGNAL | MSG_DONTWAIT;
    size_t done = 0;
    const size_t total = static_cast<size_t>(len);
    for (;;) {
        if (s.Closed()) return Fail(WSAEINTR);
        ssize_t n = to ? ::sendto(s.Fd(), buf + done, total - done, lflags,
                                  reinterpret_cast<const lx::sockaddr*>(to), sizeof *to)
                       : ::send(s.Fd(), buf + done, total - done, lflags);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            // A blocking stream send goes on until all is taken: of 10000 bytes Linux may accept
            // 6000, and the next round offers 4000 from buf + 6000. A non-blocking send returns
            // 6000 at once. A datagram goes out whole in a single call.
            if (done == total || nonBlocking || s.Type() != lx::kSockStream)
                return static_cast<int>(done);
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (nonBlocking) return done > 0 ? static_cast<int>(done) : Fail(WSAEWOULDBLOCK);
            // Each wait gets the full time-out again, so it limits one stall without progress, not
            // the whole send.
            if (int err = WaitReady(s, POLLOUT, timeout)) return Fail(err);
            continue;
        }
        if (errno == EPIPE) return Fail(SendPipeError(s));
        return FailErrno();
    }
}

int RecvCommon(Socket& s, char* buf, int len, int flags, ws::sockaddr* from, int* fromlen) {
    if (len < 0 || (buf == nullptr && len > 0)) return Fail(WSAEFAULT);
    if (!AddressRoomOk(from, fromlen)) return Fail(WSAEFAULT);
    bool nonBlocking;
    DWORD timeout;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        nonBlocking = s.nonBlocking;
        timeout = s.recvTimeoutMs;
    }
    const bool datagram = s.Type() != lx::kSockStream;
    // For datagrams MSG_TRUNC makes recvfrom return the real length even when the buffer is
    // shorter. Streams must not get it: on TCP, Linux would discard the data instead of copying
    // it.
    int lflags = FlagsToLinux(flags) | MSG_DONTWAIT | (datagram ? MSG_TRUNC : 0);
    for (;;) {
        if (s.Closed()) return Fail(WSAEINTR);
        lx::sockaddr_in peer{};
        // Set anew in each round, because recvfrom overwrites it with the length of the address it
        // stored.
        socklen_t peerLen = sizeof peer;
        ssize_t n = ::recvfrom(s.Fd(), buf, static_cast<size_t>(len), lflags,
                               reinterpret_cast<lx::sockaddr*>(&peer), &peerLen);
        if (n >= 0) {
            // The close of this socket by another thread shuts it down, which reads as an
            // orderly end here.
            if (n == 0 && len > 0 && s.Closed()) return Fail(WSAEINTR);
            // Copied before the length test, so the sender is known even for a datagram that did
            // not fit. Linux gives no address for a connected stream; peerLen then shows that
            // there is nothing to copy.
            if (from != nullptr && peerLen >= sizeof peer) FromLinux(peer, from, fromlen);
            // With len 100 and a datagram of 150 bytes, n is 150: the buffer holds the first 100
            // and the call fails with WSAEMSGSIZE.
            if (datagram && n > len) return Fail(WSAEMSGSIZE);
            return static_cast<int>(n);
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (nonBlocking) return Fail(WSAEWOULDBLOCK);
            if (int err = WaitReady(s, POLLIN | POLLPRI, timeout)) return Fail(err);
            continue;
        }
        return FailErrno();
    }
}

// On the virtual clock a time-out is virtual time, as in the host's other waits: the
// descriptors are looked at in short real slices until the clock, moved by the test, reaches
// the deadline. Where sleeps move the clock, a wait that finds nothing ready is a sleep: it
// moves the clock to its deadline and looks once more.
int PollForVirtual(pollfd* fds, size_t count, int64_t timeoutMs) {
    // A real poll does not notice the virtual clock moving, so this bounds how late a reached
    // deadline is seen.
    constexpr int kRealSliceMs = 2;
    const uint64_t deadline = ClockNowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        // A wait without limit has no deadline to jump to, so it keeps polling in real slices.
        const bool jump = timeoutMs >= 0 && ClockAutoAdvances();
        const int r = ::poll(fds, count, jump ? 0 : kRealSliceMs);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return r;
        if (timeoutMs < 0) continue;
        const uint64_t now = ClockNowMs();
        // Tested after the poll, so even a time-out of 0 looks at the descriptors once. With the
        // clock at 1000 and a time-out of 500, a jump adds 500, and the next round polls at 1500
        // before giving up.
        if (now >= deadline || !ClockIsVirtual()) return 0;
        if (jump) AdvanceClock(deadline - now);
    }
}

}  // namespace

// Runs when the last shared_ptr goes. A thread still inside a call holds one from FindSocket, so
// the descriptor number cannot be reused under it.
Socket::~Socket() {
    ::close(fd_);
}

void Socket::OnLastClose() {
    // Must come before the shutdown: a thread woken by it tests Closed() to tell this close from
    // an orderly end by the peer.
    closed_.store(true);
    // Wakes accept, recv, connect and poll in other threads; unconnected sockets report
    // ENOTCONN but are woken all the same.
    ::shutdown(fd_, SHUT_RDWR);
}

bool Started() {
    return startCount.load() > 0;
}

// On null the last error is already set, so callers just return their failure value. The
// shared_ptr keeps the socket alive through a blocking call even if another thread closes the
// handle.
std::shared_ptr<Socket> FindSocket(ws::SOCKET s) {
    if (!Started()) {
        Fail(WSANOTINITIALISED);
        return nullptr;
    }
    auto socket = LookupHandleAs<Socket>(s);
    if (!socket) Fail(WSAENOTSOCK);
    return socket;
}

// Returns as poll does: the number of ready descriptors, 0 on time-out, negative with errno set. A
// negative timeoutMs waits without limit.
int PollFor(pollfd* fds, size_t count, int64_t timeoutMs) {
    if (ClockIsVirtual()) return PollForVirtual(fds, count, timeoutMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    // poll() takes an int; a longer wait is made of slices.
    constexpr int64_t kSlice = 3600 * 1000;
    for (;;) {
        int64_t left = -1;
        if (timeoutMs >= 0) {
            // Computed from the fixed deadline each round, so signals do not lengthen the wait.
            // The cast drops fractions: with 0.4 ms left the slice is 0, and the loop polls until
            // the deadline has really passed.
            left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                       .count();
            if (left < 0) left = 0;
        }
        // Two hours, 7200000 ms, become two slices of 3600000. A wait without limit has left at -1
        // and repeats full slices.
        int slice = static_cast<int>(left < 0 || left > kSlice ? kSlice : left);
        int r = ::poll(fds, count, slice);
        if (r < 0 && errno == EINTR) continue;
        if (r != 0) return r;
        if (timeoutMs >= 0 && Clock::now() >= deadline) return 0;
    }
}

// Returns 0 or a WSA code without setting the last error. A timeoutMs of 0 means no limit. Poll
// also returns on errors and hang-ups, so 0 only means that the caller should try its operation
// again.
int WaitReady(Socket& socket, short events, DWORD timeoutMs) {
    if (socket.Closed()) return WSAEINTR;
    pollfd p{socket.Fd(), events, 0};
    int r = PollFor(&p, 1, timeoutMs == 0 ? -1 : static_cast<int64_t>(timeoutMs));
    // Tested before r, since the shutdown in OnLastClose makes the descriptor ready and would look
    // like success.
    if (socket.Closed()) return WSAEINTR;
    if (r == 0) return WSAETIMEDOUT;
    if (r < 0) return WsaErrorFromErrno(errno);
    return 0;
}

}  // namespace host::net

using host::net::Fail;
using host::net::FailErrno;
using host::net::FindSocket;
using host::net::Socket;

namespace ws {

int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    // Errors are returned directly rather than through Fail, as Winsock defines for this function.
    if (lpWSAData == nullptr) return WSAEFAULT;
    const WORD granted = MAKEWORD(1, 1);
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    lpWSAData->wVersion = granted;
    lpWSAData->wHighVersion = granted;
    std::strcpy(lpWSAData->szDescription, "Host Winsock 1.1");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    lpWSAData->iMaxSockets = 32767;
    lpWSAData->iMaxUdpDg = 65467;
    // The major version is in the low byte: 0x0202 asks for 2.2 and is granted 1.1, while 0x0001
    // asks for 1.0 and is refused. The data is filled in before that, so a refused caller can
    // still read which version is offered.
    const int major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    host::net::startCount.fetch_add(1);
    return 0;
}

int WSACleanup(void) {
    int count = host::net::startCount.load();
    // A plain decrement could take the count below 0 when two threads race for the last start. A
    // failed exchange reloads count, and the loop tests it again.
    while (count > 0 && !host::net::startCount.compare_exchange_weak(count, count - 1)) {
    }
    if (count <= 0) return Fail(WSANOTINITIALISED);
    return 0;
}

int WSAGetLastError(void) {
    // Socket errors share the thread's ordinary last error, so another call that sets it replaces
    // them.
    return static_cast<int>(GetLastError());
}
void WSASetLastError(int iError) {
    SetLastError(static_cast<DWORD>(iError));
}

SOCKET socket(int af, int type, int protocol) {
    // The comma sets the error through Fail, drops its result and yields INVALID_SOCKET.
    if (!host::net::Started()) return Fail(WSANOTINITIALISED), INVALID_SOCKET;
    if (af != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
    int ltype;
    switch (type) {
        case SOCK_STREAM:
            ltype = lx::kSockStream;
            break;
        case SOCK_DGRAM:
            ltype = lx::kSockDgram;
            break;
        case SOCK_RAW:
            ltype = lx::kSockRaw;
            break;
        default:
            return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
    }
    // The protocol numbers are IANA's on both systems.
    int fd = ::socket(lx::kAfInet, ltype | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailErrno(), INVALID_SOCKET;
    return host::AddHandle(std::make_shared<Socket>(fd, ltype));
}

int closesocket(SOCKET s) {
    // Looked up first so that a handle of another kind is refused instead of being removed.
    if (!FindSocket(s)) return SOCKET_ERROR;
    // Fails when another thread removed the handle after the lookup.
    if (!host::RemoveHandle(s)) return Fail(WSAENOTSOCK);
    return 0;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    lx::sockaddr_in addr;
    if (int err = host::net::ToLinux(name, namelen, addr)) return Fail(err);
    // Without SO_REUSEADDR Linux refuses a stream port that still has old connections in
    // TIME_WAIT. Datagram sockets are left out, since there it would let two sockets share one
    // port.
    if (sock->Type() == lx::kSockStream) {
        int on = 1;
        ::setsockopt(sock->Fd(), lx::kSolSocket, lx::kSoReuseAddr, &on, sizeof on);
    }
    if (::bind(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&addr), sizeof addr) != 0)
        return FailErrno();
    return 0;
}

int listen(SOCKET s, int backlog) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    if (sock->Type() != lx::kSockStream) return Fail(WSAEOPNOTSUPP);
    // Winsock refuses to listen on an unbound socket, where Linux would pick a port.
    lx::sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&local), &len) != 0 ||
        local.sin_port == 0)
        return Fail(WSAEINVAL);
    if (::listen(sock->Fd(), backlog < 0 ? 0 : backlog) != 0) return FailErrno();
    return 0;
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
    auto sock = FindSocket(s);
    if (!sock) return INVALID_SOCKET;
    if (!host::net::AddressRoomOk(addr, addrlen)) return Fail(WSAEFAULT), INVALID_SOCKET;
    bool nonBlocking;
    {
        std::lock_guard<std::mutex> guard(sock->lock);
        nonBlocking = sock->nonBlocking;
    }
    for (;;) {
        if (sock->Closed()) return Fail(WSAEINTR), INVALID_SOCKET;
        lx::sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&peer), &len,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            auto accepted = std::make_shared<Socket>(fd, lx::kSockStream);
            // The new socket takes over the listener's mode as read at the start of the call.
            accepted->nonBlocking = nonBlocking;
            accepted->connectState = Socket::ConnectState::Connected;
            host::net::FromLinux(peer, addr, addrlen);
            return host::AddHandle(std::move(accepted));
        }
        // ECONNABORTED means a queued peer gave up before it was accepted; the next one is tried.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (nonBlocking) return Fail(WSAEWOULDBLOCK), INVALID_SOCKET;
            // Another thread may take the connection first; accept4 then reports EAGAIN and the
            // wait starts again.
            if (int err = host::net::WaitReady(*sock, POLLIN, 0)) return Fail(err), INVALID_SOCKET;
            continue;
        }
        // Accepting on a listener that was shut down fails with an error of its own; a close by
        // another thread must read as WSAEINTR.
        if (sock->Closed()) return Fail(WSAEINTR), INVALID_SOCKET;
        return FailErrno(), INVALID_SOCKET;
    }
}

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    lx::sockaddr_in addr;
    if (int err = host::net::ToLinux(name, namelen, addr)) return Fail(err);
    // Held across ::connect, which returns at once on a non-blocking descriptor, so the state
    // always matches the attempt that set it.
    std::unique_lock<std::mutex> guard(sock->lock);
    if (sock->connectState == Socket::ConnectState::Connecting) return Fail(WSAEALREADY);
    if (::connect(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&addr), sizeof addr) == 0) {
        sock->connectState = Socket::ConnectState::Connected;
        return 0;
    }
    if (errno == EISCONN) {
        sock->connectState = Socket::ConnectState::Connected;
        return Fail(WSAEISCONN);
    }
    if (errno != EINPROGRESS && errno != EAGAIN) {
        sock->connectState = Socket::ConnectState::Failed;
        return FailErrno();
    }
    sock->connectState = Socket::ConnectState::Connecting;
    sock->pendingError = 0;
    if (sock->nonBlocking) return Fail(WSAEWOULDBLOCK);
    // Released for the wait so that other threads can use the socket; the Connecting state turns
    // away a second connect meanwhile.
    guard.unlock();
    int err = host::net::WaitReady(*sock, POLLOUT, 0);
    if (err == 0) {
        // The descriptor becomes writable whether the attempt succeeded or failed; only SO_ERROR
        // tells which.
        int soError = 0;
        socklen_t len = sizeof soError;
        ::getsockopt(sock->Fd(), lx::kSolSocket, lx::kSoError, &soError, &len);
        if (soError != 0) err = host::WsaErrorFromErrno(soError);
    }
    guard.lock();
    sock->connectState = err ? Socket::ConnectState::Failed : Socket::ConnectState::Connected;
    return err ? Fail(err) : 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    return host::net::SendCommon(*sock, buf, len, flags, nullptr);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    // Winsock ignores the address on a stream socket, and on a datagram socket without one.
    if (sock->Type() == lx::kSockStream || to == nullptr)
        return host::net::SendCommon(*sock, buf, len, flags, nullptr);
    lx::sockaddr_in addr;
    if (int err = host::net::ToLinux(to, tolen, addr)) return Fail(err);
    return host::net::SendCommon(*sock, buf, len, flags, &addr);
}

int recv(SOCKET s, char* buf, int len, int flags) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    return host::net::RecvCommon(*sock, buf, len, flags, nullptr, nullptr);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    return host::net::RecvCommon(*sock, buf, len, flags, from, fromlen);
}

int shutdown(SOCKET s, int how) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    int lhow;
    switch (how) {
        case SD_RECEIVE:
            lhow = SHUT_RD;
            break;
        case SD_SEND:
            lhow = SHUT_WR;
            break;
        case SD_BOTH:
            lhow = SHUT_RDWR;
            break;
        default:
            return Fail(WSAEINVAL);
    }
    // Linux refuses to shut down an unconnected datagram socket; Winsock does it.
    if (::shutdown(sock->Fd(), lhow) != 0 &&
        !(errno == ENOTCONN && sock->Type() != lx::kSockStream))
        return FailErrno();
    // Recorded only once the shutdown is accepted. From then on SendCommon refuses by this flag,
    // which also covers unconnected datagram sockets that Linux did not shut down.
    if (how != SD_RECEIVE) {
        std::lock_guard<std::mutex> guard(sock->lock);
        sock->sendShut = true;
    }
    return 0;
}

int ioctlsocket(SOCKET s, LONG cmd, u_long* argp) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    if (argp == nullptr) return Fail(WSAEFAULT);
    if (cmd == FIONBIO) {
        std::lock_guard<std::mutex> guard(sock->lock);
        // Only the flag changes, as the descriptor stays non-blocking for Linux. A call already
        // waiting keeps the mode it started with.
        sock->nonBlocking = *argp != 0;
        return 0;
    }
    if (cmd == FIONREAD) {
        int n = 0;
        if (::ioctl(sock->Fd(), lx::kFionRead, &n) != 0) return FailErrno();
        *argp = static_cast<u_long>(n);
        return 0;
    }
    return Fail(WSAEINVAL);
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    // AddressRoomOk accepts a null name, but here the address is the whole result, so null is
    // refused separately.
    if (name == nullptr || !host::net::AddressRoomOk(name, namelen)) return Fail(WSAEFAULT);
    lx::sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&local), &len) != 0)
        return FailErrno();
    // Winsock fails on a socket that was never bound.
    if (local.sin_port == 0 && sock->Type() != lx::kSockRaw) return Fail(WSAEINVAL);
    host::net::FromLinux(local, name, namelen);
    return 0;
}

int getpeername(SOCKET s, struct sockaddr* name, int* namelen) {
    auto sock = FindSocket(s);
    if (!sock) return SOCKET_ERROR;
    if (name == nullptr || !host::net::AddressRoomOk(name, namelen)) return Fail(WSAEFAULT);
    lx::sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (::getpeername(sock->Fd(), reinterpret_cast<lx::sockaddr*>(&peer), &len) != 0)
        return FailErrno();
    host::net::FromLinux(peer, name, namelen);
    return 0;
}

}  // namespace ws
