// ICMP echo (ping) with the time-to-live and the reply statuses, over an ICMP socket.
//
// IcmpCreateFile opens an unprivileged ICMP datagram socket, which Linux allows when the
// caller's group is inside net.ipv4.ping_group_range, else a raw ICMP socket, which needs root
// or CAP_NET_RAW. When neither opens it returns INVALID_HANDLE_VALUE with ERROR_ACCESS_DENIED
// (5) in the last error.
#pragma once

#include "wintypes.h"

typedef ULONG IPAddr;  // an IPv4 address in network order

// The records hold pointers and so grow on a 64-bit build: ICMP_ECHO_REPLY is 36 bytes here
// (packed to 4) instead of 28. IcmpSendEcho needs a reply buffer of at least that size, which
// a buffer of payload + 28 bytes is for any payload of 8 bytes or more. The echoed data
// follows the record when it fits in the buffer; otherwise Data points to storage of the ICMP
// handle, valid until its next echo or its close. Nothing reads these records as raw bytes of
// the 32-bit size.
#pragma pack(push, 4)
typedef struct ip_option_information {
    UCHAR Ttl;
    UCHAR Tos;
    UCHAR Flags;
    UCHAR OptionsSize;
    UCHAR* OptionsData;
} IP_OPTION_INFORMATION, *PIP_OPTION_INFORMATION;

typedef struct icmp_echo_reply {
    IPAddr Address;       // who answered: the target, or the router that reported
    ULONG Status;         // IP_SUCCESS or one of the IP_ statuses below
    ULONG RoundTripTime;  // milliseconds
    USHORT DataSize;
    USHORT Reserved;
    void* Data;
    IP_OPTION_INFORMATION Options;
} ICMP_ECHO_REPLY, *PICMP_ECHO_REPLY;
#pragma pack(pop)

#define IP_STATUS_BASE 11000
#define IP_SUCCESS 0
#define IP_BUF_TOO_SMALL 11001
#define IP_DEST_NET_UNREACHABLE 11002
#define IP_DEST_HOST_UNREACHABLE 11003
#define IP_DEST_PROT_UNREACHABLE 11004
#define IP_DEST_PORT_UNREACHABLE 11005
#define IP_NO_RESOURCES 11006
#define IP_BAD_OPTION 11007
#define IP_HW_ERROR 11008
#define IP_PACKET_TOO_BIG 11009
#define IP_REQ_TIMED_OUT 11010
#define IP_BAD_REQ 11011
#define IP_BAD_ROUTE 11012
#define IP_TTL_EXPIRED_TRANSIT 11013
#define IP_TTL_EXPIRED_REASSEM 11014
#define IP_PARAM_PROBLEM 11015
#define IP_SOURCE_QUENCH 11016
#define IP_OPTION_TOO_BIG 11017
#define IP_BAD_DESTINATION 11018
#define IP_GENERAL_FAILURE 11050

HOSTAPI HANDLE IcmpCreateFile(void);
HOSTAPI BOOL IcmpCloseHandle(HANDLE IcmpHandle);
// Sends one echo request and waits up to Timeout ms (real time) for its answer. Returns the
// number of reply records written (1), or 0 with the last error: IP_REQ_TIMED_OUT when nothing
// answered, IP_DEST_NET_UNREACHABLE / IP_DEST_HOST_UNREACHABLE when the request could not be
// sent, IP_BUF_TOO_SMALL for a reply buffer smaller than ICMP_ECHO_REPLY. An answer from a
// router (time-to-live expired, unreachable) is a reply record with that status.
// Without options the time-to-live is 128.
HOSTAPI DWORD IcmpSendEcho(HANDLE IcmpHandle, IPAddr DestinationAddress, LPVOID RequestData,
                           WORD RequestSize, PIP_OPTION_INFORMATION RequestOptions,
                           LPVOID ReplyBuffer, DWORD ReplySize, DWORD Timeout);
