// Stands in for the ICMP helper library (icmp.dll, iphlpapi): IcmpSendEcho and its friends.
//
// ICMP echo over an ICMP datagram socket, or a raw ICMP socket where that is all we may open.
// errqueue.h uses timespec without declaring it.
#include <time.h>

#include <errno.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "host/base.h"
#include "host/icmp.h"
#include "kernel/object.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The object behind an ICMP handle. It owns the socket, which closes when the last shared_ptr
// goes, so an echo still under way keeps it open after its handle is removed.
class IcmpPort : public KernelObject {
public:
    IcmpPort(int fd, bool raw, uint16_t id) : fd(fd), raw(raw), id(id) {}
    ~IcmpPort() override { ::close(fd); }
    const int fd;
    const bool raw;     // raw sockets see IP headers and every ICMP message of the host
    const uint16_t id;  // ours on a raw socket; the kernel sets it on a datagram socket
    std::mutex lock;    // one echo at a time per handle
    uint16_t sequence = 0;
    std::vector<char> data;  // echoed data that did not fit in the caller's buffer
};

// The Internet checksum: adds the bytes as big-endian 16-bit words, folds the carries back in and
// returns the complement in network order. An odd last byte counts as the high half of a word. For
// 08 00 00 00 00 01 00 01 the sum is 0x0802, so the bytes F7 FD are stored.
uint16_t Checksum(const unsigned char* p, size_t n) {
    uint32_t sum = 0;
    for (; n > 1; p += 2, n -= 2) sum += static_cast<uint32_t>(p[0] << 8 | p[1]);
    if (n) sum += static_cast<uint32_t>(p[0] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return htons(static_cast<uint16_t>(~sum));
}

// The status of an ICMP error message about our request.
ULONG StatusOf(int type, int code) {
    if (type == ICMP_TIME_EXCEEDED)
        return code == ICMP_EXC_FRAGTIME ? IP_TTL_EXPIRED_REASSEM : IP_TTL_EXPIRED_TRANSIT;
    if (type == ICMP_PARAMETERPROB) return IP_PARAM_PROBLEM;
    if (type == ICMP_SOURCE_QUENCH) return IP_SOURCE_QUENCH;
    if (type != ICMP_DEST_UNREACH) return IP_GENERAL_FAILURE;
    switch (code) {
        case ICMP_NET_UNREACH:
        case ICMP_NET_UNKNOWN:
        case ICMP_NET_ANO:
        case ICMP_NET_UNR_TOS:
            return IP_DEST_NET_UNREACHABLE;
        case ICMP_PROT_UNREACH:
            return IP_DEST_PROT_UNREACHABLE;
        case ICMP_PORT_UNREACH:
            return IP_DEST_PORT_UNREACHABLE;
        case ICMP_FRAG_NEEDED:
            return IP_PACKET_TOO_BIG;
        case ICMP_SR_FAILED:
            return IP_BAD_ROUTE;
        // Host unreachable itself lands here too, along with the codes not listed above.
        default:
            return IP_DEST_HOST_UNREACHABLE;
    }
}

// What the wait loop in IcmpSendEcho fills in. While found is false the loop goes on, so packets
// that are not ours must leave it untouched.
struct Answer {
    bool found = false;
    ULONG status = IP_SUCCESS;
    IPAddr from = 0;
    UCHAR ttl = 0;
    std::vector<char> data;
};

// An answer read from a raw socket: the IP header, then ICMP.
void ParseRaw(const unsigned char* p, size_t n, uint16_t id, uint16_t seq, Answer& a) {
    if (n < sizeof(iphdr)) return;
    const auto* ip = reinterpret_cast<const iphdr*>(p);
    // The header length is in 32-bit words: 5 means 20 bytes, and the ICMP header needs 8 more, so
    // such a packet must have at least 28.
    size_t ihl = ip->ihl * 4u;
    if (n < ihl + 8) return;
    const unsigned char* icmp = p + ihl;
    const auto* h = reinterpret_cast<const icmphdr*>(icmp);
    if (h->type == ICMP_ECHOREPLY) {
        // A raw socket also gets the replies to other programs' echoes, so both the id and the
        // sequence must match.
        if (h->un.echo.id != htons(id) || h->un.echo.sequence != htons(seq)) return;
        a.data.assign(icmp + 8, p + n);
        a.status = IP_SUCCESS;
    } else if (h->type == ICMP_TIME_EXCEEDED || h->type == ICMP_DEST_UNREACH ||
               h->type == ICMP_PARAMETERPROB || h->type == ICMP_SOURCE_QUENCH) {
        // The report quotes our request's IP header and the first 8 bytes of its ICMP.
        const unsigned char* inner = icmp + 8;
        // Checked in two steps, because the inner header's length can be read only once its fixed
        // part is known to be there. With two 20-byte IP headers, 48 bytes are needed here and 56
        // after the next check.
        if (n < ihl + 8 + sizeof(iphdr)) return;
        const auto* innerIp = reinterpret_cast<const iphdr*>(inner);
        size_t innerLen = innerIp->ihl * 4u;
        if (innerIp->protocol != IPPROTO_ICMP || n < ihl + 8 + innerLen + 8) return;
        const auto* innerIcmp = reinterpret_cast<const icmphdr*>(inner + innerLen);
        // The quoted message is the request we sent, hence ICMP_ECHO and not ICMP_ECHOREPLY.
        if (innerIcmp->type != ICMP_ECHO || innerIcmp->un.echo.id != htons(id) ||
            innerIcmp->un.echo.sequence != htons(seq))
            return;
        a.status = StatusOf(h->type, h->code);
        a.data.clear();
    } else {
        return;
    }
    a.found = true;
    // This is the outer header's source: for an error report, the router or host that sent it and
    // not the destination of the echo.
    std::memcpy(&a.from, &ip->saddr, 4);
    a.ttl = ip->ttl;
}

// Reads whatever waits on the socket and keeps it when it answers our request.
void Receive(IcmpPort& port, uint16_t seq, short revents, Answer& a) {
    // Large enough for the biggest IPv4 packet, 65535 bytes.
    unsigned char buffer[65536];
    char control[512];
    sockaddr_in from{};
    iovec io{buffer, sizeof buffer};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // poll reports POLLERR without being asked for it. This branch reads the error queue alone; a
    // normal reply waiting as well is picked up on the caller's next round.
    if (!port.raw && (revents & POLLERR)) {
        // Routers' reports about a datagram socket's request come through the error queue.
        ssize_t n = ::recvmsg(port.fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 8) return;
        const auto* h = reinterpret_cast<const icmphdr*>(buffer);
        // The error queue hands back the packet that caused the error, so the buffer holds our own
        // request; the report itself is in the control messages.
        if (h->type != ICMP_ECHO || h->un.echo.sequence != htons(seq)) return;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR) continue;
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            // Errors raised by the local stack did not come in an ICMP message, so they have no
            // type and code for StatusOf.
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP) continue;
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
            a.found = true;
            a.status = StatusOf(ee->ee_type, ee->ee_code);
            std::memcpy(&a.from, &offender->sin_addr, 4);
        }
        return;
    }
    ssize_t n = ::recvmsg(port.fd, &msg, MSG_DONTWAIT);
    if (n <= 0) return;
    if (port.raw) {
        ParseRaw(buffer, static_cast<size_t>(n), port.id, seq, a);
        return;
    }
    const auto* h = reinterpret_cast<const icmphdr*>(buffer);
    // A datagram socket delivers the message without its IP header, so ICMP starts at byte 0. The
    // id is not compared, since the kernel chose it and delivers by it; the sequence still weeds
    // out late replies to earlier echoes.
    if (n < 8 || h->type != ICMP_ECHOREPLY || h->un.echo.sequence != htons(seq)) return;
    a.found = true;
    a.status = IP_SUCCESS;
    a.data.assign(buffer + 8, buffer + n);
    std::memcpy(&a.from, &from.sin_addr, 4);
    // With no IP header to read, the TTL comes as a control message, which IcmpCreateFile asked
    // for with IP_RECVTTL.
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) {
            int ttl;
            std::memcpy(&ttl, CMSG_DATA(c), sizeof ttl);
            a.ttl = static_cast<UCHAR>(ttl);
        }
    }
}

// The process id cut to 16 bits is the first id; each new port takes the next one, and 65535 is
// followed by 0.
std::atomic<uint16_t> nextId{static_cast<uint16_t>(::getpid())};

}  // namespace
}  // namespace host

HOSTAPI HANDLE IcmpCreateFile(void) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    bool raw = false;
    if (fd < 0) {
        fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        // errno is that of the raw attempt, the last one made.
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED
                                                       : ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    int on = 1;
    // A raw socket needs neither option: ParseRaw finds the error reports and the TTL in the
    // packets themselves.
    if (!raw) {
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &on, sizeof on);
        ::setsockopt(fd, SOL_IP, IP_RECVTTL, &on, sizeof on);
    }
    return host::AddHandle(std::make_shared<host::IcmpPort>(fd, raw, host::nextId.fetch_add(1)));
}

HOSTAPI BOOL IcmpCloseHandle(HANDLE IcmpHandle) {
    // The typed look-up comes first so that a handle to another kind of object is refused and not
    // closed.
    if (!host::LookupHandleAs<host::IcmpPort>(IcmpHandle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return host::RemoveHandle(IcmpHandle) ? TRUE : FALSE;
}

HOSTAPI DWORD IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData,
                           WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                           LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout) {
    auto port = host::LookupHandleAs<host::IcmpPort>(IcmpHandle);
    if (!port) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (ReplyBuffer == nullptr || ReplySize < sizeof(ICMP_ECHO_REPLY)) {
        SetLastError(IP_BUF_TOO_SMALL);
        return 0;
    }
    if (RequestData == nullptr && RequestSize > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Held until the return, as the sequence, the socket options and the saved data belong to one
    // echo at a time. A second caller on the same handle may wait out the first one's whole
    // timeout before it sends.
    std::lock_guard<std::mutex> guard(port->lock);
    // The first echo carries 1, and 65535 is followed by 0. A reply that comes after its echo
    // timed out has an older number and is ignored.
    const uint16_t seq = ++port->sequence;
    int ttl = RequestOptions ? RequestOptions->Ttl : 128;
    int tos = RequestOptions ? RequestOptions->Tos : 0;
    ::setsockopt(port->fd, SOL_IP, IP_TTL, &ttl, sizeof ttl);
    ::setsockopt(port->fd, SOL_IP, IP_TOS, &tos, sizeof tos);

    // The vector starts zeroed, which sets the code to 0 and leaves the checksum field 0, as it
    // must be while the sum is taken.
    std::vector<unsigned char> packet(8 + RequestSize);
    auto* h = reinterpret_cast<icmphdr*>(packet.data());
    h->type = ICMP_ECHO;
    h->un.echo.id = htons(port->id);
    h->un.echo.sequence = htons(seq);
    if (RequestSize) std::memcpy(packet.data() + 8, RequestData, RequestSize);
    h->checksum = host::Checksum(packet.data(), packet.size());

    sockaddr_in to{};
    to.sin_family = AF_INET;
    std::memcpy(&to.sin_addr, &DestinationAddress, 4);
    // Taken before sending, so the timeout and the round trip both include the send.
    const auto start = host::Clock::now();
    if (::sendto(port->fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to) < 0) {
        SetLastError(errno == ENETUNREACH    ? IP_DEST_NET_UNREACHABLE
                     : errno == EHOSTUNREACH ? IP_DEST_HOST_UNREACHABLE
                     : errno == EMSGSIZE     ? IP_PACKET_TOO_BIG
                                             : IP_GENERAL_FAILURE);
        return 0;
    }

    const auto deadline = start + std::chrono::milliseconds(Timeout);
    host::Answer answer;
    while (!answer.found) {
        // Cut to whole milliseconds: with less than one left this is 0 and the wait ends. A
        // Timeout of 0 therefore never polls.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - host::Clock::now())
                .count();
        if (left <= 0) break;
        pollfd p{port->fd, POLLIN, 0};
        // Capped at an hour because poll takes an int while Timeout may be any DWORD; a two-hour
        // wait simply polls again. An interrupted poll also goes round, with the time left worked
        // out anew.
        int r = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 3600 * 1000)));
        if (r < 0 && errno != EINTR) break;
        if (r > 0) host::Receive(*port, seq, p.revents, answer);
    }
    if (!answer.found) {
        SetLastError(IP_REQ_TIMED_OUT);
        return 0;
    }

    // An ICMP error about the request is an answer too: the call returns 1 and Status tells it
    // from an echo reply.
    auto* reply = static_cast<ICMP_ECHO_REPLY*>(ReplyBuffer);
    std::memset(reply, 0, sizeof *reply);
    reply->Address = answer.from;
    reply->Status = answer.status;
    reply->RoundTripTime = static_cast<ULONG>(
        std::chrono::duration_cast<std::chrono::milliseconds>(host::Clock::now() - start).count());
    reply->DataSize = static_cast<USHORT>(answer.data.size());
    char* after = static_cast<char*>(ReplyBuffer) + sizeof *reply;
    // ReplySize was checked to hold the structure, so the subtraction cannot wrap.
    if (answer.data.size() <= ReplySize - sizeof *reply) {
        if (!answer.data.empty()) std::memcpy(after, answer.data.data(), answer.data.size());
        reply->Data = after;
    } else {
        // The pointer handed out leads into the port, so it holds only until another oversized
        // reply replaces the data or the port is destroyed.
        port->data = std::move(answer.data);
        reply->Data = port->data.data();
    }
    reply->Options.Ttl = answer.ttl;
    reply->Options.Tos = static_cast<UCHAR>(tos);
    return 1;
}
