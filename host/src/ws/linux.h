// The C library's socket API for the host's own network code, readable beside host/winsock.h.
//
// Both define SOL_SOCKET, SO_ERROR, AF_INET, INADDR_ANY ... with different values. This header
// reads the C library's headers, keeps the values it needs under lx::, and removes its macros,
// so that host/winsock.h can be included after it. Code that talks to Linux uses lx:: names.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lx {
constexpr int kSolSocket = SOL_SOCKET;
constexpr int kSoDebug = SO_DEBUG;
constexpr int kSoAcceptConn = SO_ACCEPTCONN;
constexpr int kSoReuseAddr = SO_REUSEADDR;
constexpr int kSoKeepAlive = SO_KEEPALIVE;
constexpr int kSoDontRoute = SO_DONTROUTE;
constexpr int kSoBroadcast = SO_BROADCAST;
constexpr int kSoLinger = SO_LINGER;
constexpr int kSoOobInline = SO_OOBINLINE;
constexpr int kSoSndBuf = SO_SNDBUF;
constexpr int kSoRcvBuf = SO_RCVBUF;
constexpr int kSoError = SO_ERROR;
constexpr int kSoType = SO_TYPE;
constexpr int kTcpNoDelay = TCP_NODELAY;
constexpr int kAfInet = AF_INET;
constexpr int kSockStream = SOCK_STREAM;
constexpr int kSockDgram = SOCK_DGRAM;
constexpr int kSockRaw = SOCK_RAW;
constexpr int kIpProtoIp = IPPROTO_IP;
constexpr int kIpProtoIcmp = IPPROTO_ICMP;
constexpr int kIpProtoTcp = IPPROTO_TCP;
constexpr int kIpProtoUdp = IPPROTO_UDP;
constexpr int kMsgOob = MSG_OOB;
constexpr int kMsgPeek = MSG_PEEK;
constexpr int kMsgDontRoute = MSG_DONTROUTE;
constexpr unsigned long kFionRead = FIONREAD;
using sockaddr = ::sockaddr;
using sockaddr_in = ::sockaddr_in;
using in_addr = ::in_addr;
using hostent = ::hostent;
using linger = ::linger;
}  // namespace lx

#undef SOL_SOCKET
#undef SO_DEBUG
#undef SO_ACCEPTCONN
#undef SO_REUSEADDR
#undef SO_KEEPALIVE
#undef SO_DONTROUTE
#undef SO_BROADCAST
#undef SO_LINGER
#undef SO_OOBINLINE
#undef SO_SNDBUF
#undef SO_RCVBUF
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef SO_ERROR
#undef SO_TYPE
#undef TCP_NODELAY
#undef AF_UNSPEC
#undef AF_INET
#undef PF_INET
#undef SOCK_STREAM
#undef SOCK_DGRAM
#undef SOCK_RAW
#undef IPPROTO_IP
#undef IPPROTO_ICMP
#undef IPPROTO_TCP
#undef IPPROTO_UDP
#undef INADDR_ANY
#undef INADDR_LOOPBACK
#undef INADDR_BROADCAST
#undef INADDR_NONE
#undef MSG_OOB
#undef MSG_PEEK
#undef MSG_DONTROUTE
#undef FIONREAD
#undef FIONBIO
#undef SOMAXCONN
#undef htons
#undef ntohs
#undef htonl
#undef ntohl
