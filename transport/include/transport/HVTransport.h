// The socket-like interface that every transport library exports: the HVTransport family of 24
// functions with C linkage, the same names in every build. A caller binds them by name and
// calls them through the pointer types below.
//
// Handles are 32-bit values; -1 means none or failure. Addresses and ports are in host byte
// order unless a function says otherwise. A failing call returns -1 (or 0 where stated) and
// leaves a Winsock error code in the calling thread's last-error slot.
#pragma once

#include "host/winsock.h"
#include "host/wintypes.h"

typedef uint32_t TransportHandle;
inline constexpr TransportHandle TRANSPORT_INVALID_HANDLE = 0xFFFFFFFFu;

// What HVTransportType answers.
typedef int TransportKind;
inline constexpr TransportKind TRANSPORT_KIND_TCP = 1;
inline constexpr TransportKind TRANSPORT_KIND_ATP = 2;

// Time-outs in milliseconds; where a function accepts it, this one means no limit.
inline constexpr DWORD TRANSPORT_INFINITE = 0xFFFFFFFFu;

// Flags of HVTransportSelect, asked for and answered per handle.
inline constexpr BYTE TRANSPORT_SELECT_READ = 1;
inline constexpr BYTE TRANSPORT_SELECT_WRITE = 2;
inline constexpr BYTE TRANSPORT_SELECT_EXCEPT = 4;

// Sets handled by one wait of ReadableMultiple and Select.
inline constexpr int TRANSPORT_MAX_WAIT_HANDLES = 64;

// Codes the transports set themselves, besides those that come from Winsock.
inline constexpr DWORD TRANSPORT_ERROR_BAD_ARGUMENTS = 160;  // ATP: more than 64 handles
inline constexpr DWORD TRANSPORT_ERROR_NOT_OPEN = 1201;      // ATP Select: connection not open

// Default server port and number of server ports.
inline constexpr WORD TCP_TRANSPORT_SERVER_PORT = 8010;
inline constexpr int TCP_TRANSPORT_SERVER_PORTS = 100;
inline constexpr WORD ATP_TRANSPORT_SERVER_PORT = 9010;
inline constexpr int ATP_TRANSPORT_SERVER_PORTS = 1;
// The largest datagram that ATP sends.
inline constexpr int ATP_TRANSPORT_LARGEST_DATAGRAM = 1472;

#define HVTRANSPORT_EXPORT extern "C" __attribute__((visibility("default")))

// The exports, as declared by the libraries that define them. A caller that loads a library by
// name uses the pointer types further down instead.
#define HVTRANSPORT_FUNCTIONS(X)                                                                \
    X(TransportKind, HVTransportType, (int* family, int* largestDatagram))                      \
    X(WORD, HVTransportSvrPort, (WORD port))                                                    \
    X(int, HVTransportSvrPorts, (int count))                                                    \
    X(int, HVTransportInitialization, (int connections))                                        \
    X(int, HVTransportCleanup, (void))                                                          \
    X(TransportHandle, HVTransportOpenConnection,                                               \
      (DWORD networkAddress, WORD * port, int largestDatagram, WORD localPort, int bindLocal))  \
    X(TransportHandle, HVTransportSocket, (int family, int type, int protocol))                 \
    X(TransportHandle, HVTransportAccept,                                                       \
      (TransportHandle handle, ws::sockaddr * address, int* length))                            \
    X(int, HVTransportCloseConnection, (TransportHandle handle, int how, DWORD lingerMs))       \
    X(void, HVTransportShutdownConnection, (TransportHandle handle, DWORD ms))                  \
    X(int, HVTransportClose, (TransportHandle handle))                                          \
    X(int, HVTransportShutdown, (TransportHandle handle, int how))                              \
    X(int, HVTransportSendData,                                                                 \
      (TransportHandle handle, const char* data, int length, DWORD ms, int flags))              \
    X(int, HVTransportRecvData,                                                                 \
      (TransportHandle handle, char* data, int length, DWORD ms, int flags))                    \
    X(int, HVTransportWriteable, (TransportHandle handle, DWORD ms))                            \
    X(int, HVTransportReadable, (TransportHandle handle, DWORD ms))                             \
    X(int, HVTransportReadableMultiple, (TransportHandle * handles, WORD count, DWORD ms))      \
    X(int, HVTransportSelect,                                                                   \
      (TransportHandle * handles, BYTE * flags, WORD count, ws::timeval * timeout, int* abort)) \
    X(int, HVTransportBind, (TransportHandle handle, DWORD address, WORD port))                 \
    X(int, HVTransportConnect, (TransportHandle handle, DWORD address, WORD port))              \
    X(int, HVTransportConnectName, (TransportHandle handle, const ws::sockaddr_in* address))    \
    X(int, HVTransportListen, (TransportHandle handle, int backlog))                            \
    X(int, HVTransportIoctl, (TransportHandle handle, LONG command, DWORD * argument))          \
    X(int, HVTransportSetOpt,                                                                   \
      (TransportHandle handle, int level, int option, const char* value, int length))

#define HVTRANSPORT_POINTER_TYPE(ret, name, args) typedef ret(*PFN_##name) args;
HVTRANSPORT_FUNCTIONS(HVTRANSPORT_POINTER_TYPE)
#undef HVTRANSPORT_POINTER_TYPE

// Used by a library to declare the exports it defines.
#define HVTRANSPORT_DECLARATION(ret, name, args) HVTRANSPORT_EXPORT ret name args;
