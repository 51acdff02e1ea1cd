// The TCP transport: the HVTransport interface as a thin layer over Winsock 1.1. A handle is
// the Winsock socket itself. The library keeps no state besides its attach counter, so every
// call is as thread-safe as Winsock.
#include <atomic>

#include "SelectSlices.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/modules.h"
#include "transport/HVTransport.h"
#include "transport/WinsockHelpers.h"

// Gives the definitions below their C linkage and visibility, so it must precede them. A
// definition with other parameter types would become a separate C++ overload and leave the export
// undefined.
HVTRANSPORT_FUNCTIONS(HVTRANSPORT_DECLARATION)
HVTRANSPORT_EXPORT BOOL DllMain(HINSTANCE self, DWORD reason, LPVOID reserved);

namespace {

std::atomic<int> g_attachCount{0};

// Only the value -1 is caught here; a stale handle is left for Winsock to refuse. A count of 0
// reads nothing and answers false.
bool AnyInvalid(const TransportHandle* handles, WORD count) {
    for (WORD i = 0; i < count; ++i)
        if (handles[i] == TRANSPORT_INVALID_HANDLE) return true;
    return false;
}

}  // namespace

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Only the first attach starts Winsock; later ones just raise the counter.
        if (g_attachCount.load() == 0) {
            ws::WSADATA data{};
            const int started = ws::WSAStartup(MAKEWORD(1, 1), &data);
            if (started != 0) return FALSE;
            if (data.wVersion != MAKEWORD(1, 1)) {
                // WSAStartup succeeded even though the version is not the one wanted, so it has to
                // be balanced before the load is refused.
                CleanupWinsock();
                return FALSE;
            }
        }
        g_attachCount.fetch_add(1);
    } else if (reason == DLL_PROCESS_DETACH) {
        // fetch_sub returns the count before the subtraction, so 1 marks the last detach.
        if (g_attachCount.fetch_sub(1) == 1) CleanupWinsock();
    }
    return TRUE;
}

// Either pointer may be null when the caller doesn't want that answer. The datagram size is 0, as
// TCP carries a stream of bytes.
TransportKind HVTransportType(int* family, int* largestDatagram) {
    if (family != nullptr) *family = AF_INET;
    if (largestDatagram != nullptr) *largestDatagram = 0;
    return TRANSPORT_KIND_TCP;
}

WORD HVTransportSvrPort(WORD port) {
    // Zero asks for the default: 0 gives 8010, 9000 stays 9000.
    return port != 0 ? port : TCP_TRANSPORT_SERVER_PORT;
}

int HVTransportSvrPorts(int count) {
    return count != 0 ? count : TCP_TRANSPORT_SERVER_PORTS;
}

// Winsock was started when the library was loaded.
int HVTransportInitialization(int) {
    return 1;
}

// Leaves Winsock running, so open sockets survive this call; the real clean-up happens in DllMain
// at the last detach.
int HVTransportCleanup(void) {
    return 1;
}

// Starts a connection without waiting for it. The address is taken in network byte order and
// stored as it is, while both ports are in host order and get converted.
TransportHandle HVTransportOpenConnection(DWORD networkAddress, WORD* port, int, WORD localPort,
                                          int bindLocal) {
    const ws::SOCKET s = ws::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return TRANSPORT_INVALID_HANDLE;
    // Keeps the error of the failing step across the close.
    auto closeFailed = [s] {
        // closesocket may change the last error, so the code is read before it and put back after.
        const int error = ws::WSAGetLastError();
        ws::closesocket(s);
        ws::WSASetLastError(error);
        return TRANSPORT_INVALID_HANDLE;
    };
    ws::u_long nonBlocking = 1;
    // Must come before connect, which would otherwise block the caller until the peer answers.
    if (ws::ioctlsocket(s, FIONBIO, &nonBlocking) == SOCKET_ERROR) return closeFailed();
    if (bindLocal != 0) {
        ws::sockaddr_in local = MakeInetAddress(INADDR_ANY, localPort);
        if (ws::bind(s, reinterpret_cast<ws::sockaddr*>(&local), sizeof local) == SOCKET_ERROR)
            return closeFailed();
    }
    ws::sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = ws::htons(port != nullptr ? *port : 0);
    peer.sin_addr.s_addr = networkAddress;
    // A connect that fails or is still in progress shows in the caller's next wait.
    if (ws::connect(s, reinterpret_cast<ws::sockaddr*>(&peer), sizeof peer) == 0)
        ws::WSASetLastError(WSAEWOULDBLOCK);
    // The last error is WSAEWOULDBLOCK both for a pending connect and for one that succeeded at
    // once, so the caller handles them alike. Even after a failed connect the handle is returned,
    // and the caller has to close it.
    return s;
}

// Takes exactly one combination; a protocol of 0, which Winsock itself reads as the default, is
// refused. The socket is left in blocking mode, unlike one from HVTransportOpenConnection.
TransportHandle HVTransportSocket(int family, int type, int protocol) {
    if (family != AF_INET) return TransportFailHandle(WSAEAFNOSUPPORT);
    if (type != SOCK_STREAM) return TransportFailHandle(WSAESOCKTNOSUPPORT);
    if (protocol != IPPROTO_TCP) return TransportFailHandle(WSAEPROTONOSUPPORT);
    return ws::socket(family, type, protocol);
}

TransportHandle HVTransportAccept(TransportHandle handle, ws::sockaddr* address, int* length) {
    return ws::accept(handle, address, length);
}

// The mode and linger time are not used; any lingering follows the socket's own options.
int HVTransportCloseConnection(TransportHandle handle, int, DWORD) {
    return ws::closesocket(handle);
}

void HVTransportShutdownConnection(TransportHandle handle, DWORD) {
    if (handle == TRANSPORT_INVALID_HANDLE) return;
    // Ends both directions but does not free the socket; the handle must still be closed.
    ws::shutdown(handle, SD_BOTH);
}

int HVTransportClose(TransportHandle handle) {
    return ws::closesocket(handle);
}

int HVTransportShutdown(TransportHandle handle, int how) {
    return ws::shutdown(handle, how);
}

// The time-out is ignored: whether this waits depends on the socket's blocking mode. The result
// can be less than `length`, and the caller then sends the rest.
int HVTransportSendData(TransportHandle handle, const char* data, int length, DWORD, int flags) {
    if (handle == TRANSPORT_INVALID_HANDLE) return TransportFail(WSAENOTSOCK);
    return ws::send(handle, data, length, flags);
}

int HVTransportRecvData(TransportHandle handle, char* data, int length, DWORD, int flags) {
    if (handle == TRANSPORT_INVALID_HANDLE) return TransportFail(WSAENOTSOCK);
    // 0 means that the peer has ended its side, not that a time-out ran out; the time-out is
    // ignored here too.
    return ws::recv(handle, data, length, flags);
}

// 0xFFFFFFFF is a time-out like any other here (about 49.7 days), not "no limit".
int HVTransportWriteable(TransportHandle handle, DWORD ms) {
    if (handle == TRANSPORT_INVALID_HANDLE) return -1;
    const ws::timeval timeout = MillisecondsToTimeval(ms);
    // For a connection being opened, 1 means it is established; a failed connect shows as an
    // exception and so comes back as -1.
    return WaitOneSocket(handle, true, &timeout);
}

int HVTransportReadable(TransportHandle handle, DWORD ms) {
    if (handle == TRANSPORT_INVALID_HANDLE) return TransportFail(WSAENOTSOCK);
    const ws::timeval timeout = MillisecondsToTimeval(ms);
    return WaitOneSocket(handle, false, ms == TRANSPORT_INFINITE ? nullptr : &timeout);
}

int HVTransportReadableMultiple(TransportHandle* handles, WORD count, DWORD ms) {
    if (AnyInvalid(handles, count)) return TransportFail(WSAENOTSOCK);
    ws::fd_set read;
    FD_ZERO(&read);
    // Handles beyond the 64th are not waited for, and no error tells the caller so.
    for (WORD i = 0; i < count && i < TRANSPORT_MAX_WAIT_HANDLES; ++i) FD_SET(handles[i], &read);
    // The same sockets are watched for exceptions, in a set of their own so that the answers
    // of the two do not overwrite each other.
    ws::fd_set except = read;
    const ws::timeval timeout = MillisecondsToTimeval(ms);
    const int result =
        ws::select(0, &read, nullptr, &except, ms == TRANSPORT_INFINITE ? nullptr : &timeout);
    if (except.fd_count != 0) return -1;
    // The answer replaces the first array entry, and the last ready handle wins: with 10, 20 and
    // 30 of which 20 and 30 are ready, handles[0] becomes 30 and the result is 2. The caller must
    // refill the array before the next wait.
    for (WORD i = 0; i < count; ++i)
        if (FD_ISSET(handles[i], &read)) handles[0] = handles[i];
    return result;
}

int HVTransportSelect(TransportHandle* handles, BYTE* flags, WORD count, ws::timeval* timeout,
                      int* abort) {
    if (AnyInvalid(handles, count)) return TransportFail(WSAENOTSOCK);
    ws::fd_set asked[3];
    bool used[3] = {false, false, false};
    for (auto& set : asked) FD_ZERO(&set);
    static constexpr BYTE kBits[3] = {TRANSPORT_SELECT_READ, TRANSPORT_SELECT_WRITE,
                                      TRANSPORT_SELECT_EXCEPT};
    for (WORD i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            if ((flags[i] & kBits[k]) == 0) continue;
            // Sets that nobody asked for are passed as null. If no handle has a flag, all three
            // are null and Winsock fails the call.
            used[k] = true;
            FD_SET(handles[i], &asked[k]);  // a full set takes no more
        }
    }

    // With an abort flag, a time-out of 5 s becomes waits of 1 s and 4 s; without the flag it is
    // one wait. A null time-out gives 2 s and 4 s, then 0.
    CSelectSlices slices(timeout, abort != nullptr);
    ws::fd_set ready[3];
    int result = 0;
    for (;;) {
        // select overwrites its sets with the answer, so each slice starts from a fresh copy of
        // what was asked.
        for (int k = 0; k < 3; ++k) ready[k] = asked[k];
        ws::timeval slice = slices.Slice();
        result = ws::select(0, used[0] ? &ready[0] : nullptr, used[1] ? &ready[1] : nullptr,
                            used[2] ? &ready[2] : nullptr, &slice);
        if (result == SOCKET_ERROR) return SOCKET_ERROR;
        if (result > 0) break;
        // The abort flag is read only after an empty slice, so it cannot cut a running wait short.
        // An abort and a time-out both return 0.
        if (!slices.Next(abort != nullptr && *abort != 0)) return 0;
    }

    int last = -1;
    BYTE lastFlags = 0;
    for (WORD i = 0; i < count; ++i) {
        BYTE got = 0;
        for (int k = 0; k < 3; ++k)
            if (used[k] && FD_ISSET(handles[i], &ready[k])) got |= kBits[k];
        if (got != 0) {
            last = i;
            lastFlags = got;
        }
    }
    if (last >= 0) {
        // Only one handle is reported, the last ready one, in the first entry with the flags that
        // came true. The other entries keep their old values, so both arrays need refilling before
        // another call.
        handles[0] = handles[last];
        flags[0] = lastFlags;
    }
    return result;
}

int HVTransportBind(TransportHandle handle, DWORD address, WORD port) {
    ws::sockaddr_in name = MakeInetAddress(address, port);
    return ws::bind(handle, reinterpret_cast<ws::sockaddr*>(&name), sizeof name);
}

// On a non-blocking socket a connect under way returns -1 with WSAEWOULDBLOCK;
// HVTransportWriteable then tells how it ended.
int HVTransportConnect(TransportHandle handle, DWORD address, WORD port) {
    ws::sockaddr_in name = MakeInetAddress(address, port);
    return ws::connect(handle, reinterpret_cast<ws::sockaddr*>(&name), sizeof name);
}

int HVTransportConnectName(TransportHandle handle, const ws::sockaddr_in* address) {
    // Handed on unconverted, so address and port must already be in network byte order, unlike
    // those of HVTransportConnect.
    return ws::connect(handle, reinterpret_cast<const ws::sockaddr*>(address),
                       sizeof(ws::sockaddr_in));
}

int HVTransportListen(TransportHandle handle, int backlog) {
    return ws::listen(handle, backlog);
}

int HVTransportIoctl(TransportHandle handle, LONG command, DWORD* argument) {
    return ws::ioctlsocket(handle, command, argument);
}

int HVTransportSetOpt(TransportHandle handle, int level, int option, const char* value,
                      int length) {
    return ws::setsockopt(handle, level, option, value, length);
}
