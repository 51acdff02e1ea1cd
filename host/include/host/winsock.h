// Winsock 1.1 over the C library's sockets, with Winsock's numbers and behaviour.
//
// Everything lives in namespace ws: a global `socket`, `connect`, `select` or `gethostbyname`
// exported by the host would replace the C library's for every library of the process. The
// constants are macros with Winsock's values (SOL_SOCKET is 0xFFFF, SO_ERROR 0x1007, ...), so a
// file cannot see both this header and <sys/socket.h>; the host's own socket code is the one
// place that does, through host/src/ws/linux.h.
//
// SOCKET values are 32-bit handles of the process's handle table. A socket set holds handles,
// not bit positions, so there is no limit on the numbers of the descriptors behind them.
// Error numbers go to the one last-error slot that GetLastError reads.
#pragma once

// The C library's select header defines FD_SET and friends; it is read first so that the
// definitions below, which work on ws::fd_set, are the ones that stay.
#include <sys/select.h>

#include "wintypes.h"

#if defined(SOL_SOCKET) || defined(SO_ERROR)
#error "host/winsock.h and the C library's socket headers cannot meet in one file"
#endif

namespace ws {

typedef unsigned char u_char;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef uint32_t u_long;  // 32 bits, as on Windows

typedef uint32_t SOCKET;
#define INVALID_SOCKET ((::ws::SOCKET)0xFFFFFFFFu)
#define SOCKET_ERROR (-1)

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        u_long S_addr;
    } S_un;
};
#define s_addr S_un.S_addr
#define s_net S_un.S_un_b.s_b1
#define s_impno S_un.S_un_b.s_b4

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};

// Pointers into storage of the calling thread, valid until its next look-up.
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#ifndef h_addr
#define h_addr h_addr_list[0]
#endif

struct timeval {
    LONG tv_sec;
    LONG tv_usec;
};

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

#undef FD_SETSIZE
#define FD_SETSIZE 64
struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

inline void FdClr(SOCKET s, fd_set* set) {
    for (u_int i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            set->fd_array[i] = set->fd_array[--set->fd_count];
            return;
        }
    }
}
inline int FdIsSet(SOCKET s, const fd_set* set) {
    for (u_int i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}
inline void FdSet(SOCKET s, fd_set* set) {
    if (!FdIsSet(s, set) && set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}

#undef FD_CLR
#undef FD_SET
#undef FD_ZERO
#undef FD_ISSET
#define FD_CLR(s, set) ::ws::FdClr((::ws::SOCKET)(s), (set))
#define FD_SET(s, set) ::ws::FdSet((::ws::SOCKET)(s), (set))
#define FD_ZERO(set) ((set)->fd_count = 0)
#define FD_ISSET(s, set) ::ws::FdIsSet((::ws::SOCKET)(s), (set))

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3
#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define INADDR_ANY ((::ws::u_long)0x00000000)
#define INADDR_LOOPBACK 0x7f000001
#define INADDR_BROADCAST ((::ws::u_long)0xffffffff)
#define INADDR_NONE 0xffffffff

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005  // DWORD milliseconds, 0 = no limit
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define FIONREAD ((LONG)0x4004667F)
#define FIONBIO ((LONG)0x8004667E)

#define SOMAXCONN 5

#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETOOMANYREFS 10059L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAELOOP 10062L
#define WSAENAMETOOLONG 10063L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSAENOTEMPTY 10066L
#define WSAEPROCLIM 10067L
#define WSAEUSERS 10068L
#define WSAEDQUOT 10069L
#define WSAESTALE 10070L
#define WSAEREMOTE 10071L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSAHOST_NOT_FOUND 11001L
#define WSATRY_AGAIN 11002L
#define WSANO_RECOVERY 11003L
#define WSANO_DATA 11004L

// Returns 0 or the error (not through the last-error slot). Grants version 1.1 to any request
// of 1.1 or later; calls are counted, and each WSACleanup undoes one.
HOSTCPP int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
// 10093 when not started.
HOSTCPP int WSACleanup(void);
HOSTCPP int WSAGetLastError(void);
HOSTCPP void WSASetLastError(int iError);

HOSTCPP SOCKET socket(int af, int type, int protocol);
// Closes the handle at once. A call blocked on the socket in another thread returns with
// WSAEINTR; the descriptor behind it is released when the last such call has returned.
HOSTCPP int closesocket(SOCKET s);
// Stream sockets get SO_REUSEADDR, so a listener can be bound again right after a restart
// while a live listener still makes the bind fail with WSAEADDRINUSE.
HOSTCPP int bind(SOCKET s, const struct sockaddr* name, int namelen);
HOSTCPP int listen(SOCKET s, int backlog);
HOSTCPP SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
// Non-blocking: WSAEWOULDBLOCK while in progress; the outcome shows in select's write set
// (connected) or exception set (failed, the error read with getsockopt SO_ERROR).
HOSTCPP int connect(SOCKET s, const struct sockaddr* name, int namelen);
HOSTCPP int send(SOCKET s, const char* buf, int len, int flags);
HOSTCPP int recv(SOCKET s, char* buf, int len, int flags);
HOSTCPP int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to,
                   int tolen);
// A datagram longer than the buffer fills it and fails with WSAEMSGSIZE.
HOSTCPP int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
// nfds is ignored; a NULL time-out waits without limit. Returns the number of sockets left in
// all three sets together.
HOSTCPP int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                   const struct timeval* timeout);
HOSTCPP int ioctlsocket(SOCKET s, LONG cmd, u_long* argp);
HOSTCPP int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
HOSTCPP int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
HOSTCPP int shutdown(SOCKET s, int how);
HOSTCPP int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
HOSTCPP int getpeername(SOCKET s, struct sockaddr* name, int* namelen);

// Name look-ups, in this order: a dotted address; "localhost" and the device's own name (the
// device's name and address from profile.ini [Network] HostName= and Address=); the device's
// hosts table (DeviceRoot()/hosts, lines "address name [alias...]", '#' comments); the system
// resolver, whose order of addresses is kept.
HOSTCPP struct hostent* gethostbyname(const char* name);
HOSTCPP struct hostent* gethostbyaddr(const char* addr, int len, int type);
HOSTCPP int gethostname(char* name, int namelen);

// Accepts the forms of a.b.c.d, a.b.c, a.b and a; INADDR_NONE for anything else.
HOSTCPP u_long inet_addr(const char* cp);
// Storage of the calling thread.
HOSTCPP char* inet_ntoa(struct in_addr in);

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "byte-order helpers assume a little-endian host");
constexpr u_short htons(u_short v) {
    return static_cast<u_short>((v << 8) | (v >> 8));
}
constexpr u_short ntohs(u_short v) {
    return htons(v);
}
constexpr u_long htonl(u_long v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}
constexpr u_long ntohl(u_long v) {
    return htonl(v);
}

}  // namespace ws
