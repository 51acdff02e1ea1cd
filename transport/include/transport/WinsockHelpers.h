// Small pieces shared by the code that implements the transport interface directly on Winsock.
#pragma once

#include "host/clock.h"
#include "host/winsock.h"
#include "transport/HVTransport.h"

// An IPv4 address and port, both in host byte order, as Winsock takes them.
inline ws::sockaddr_in MakeInetAddress(DWORD address, WORD port) {
    ws::sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = ws::htons(port);
    name.sin_addr.s_addr = ws::htonl(address);
    return name;
}

// A time-out in milliseconds as select takes it. 0xFFFFFFFF stays a finite time (about 49.7
// days); callers that mean "no limit" pass no time-out at all.
inline ws::timeval MillisecondsToTimeval(DWORD ms) {
    return ws::timeval{static_cast<LONG>(ms / 1000), static_cast<LONG>((ms % 1000) * 1000)};
}

// Waits until the socket is readable (or writable, with `forWrite`) or shows an exception;
// `timeout` null waits without limit. An exception makes the answer -1 whatever else is ready;
// otherwise select's answer: 1 ready, 0 time-out, -1 failure.
inline int WaitOneSocket(ws::SOCKET s, bool forWrite, const ws::timeval* timeout) {
    ws::fd_set wanted, except;
    FD_ZERO(&wanted);
    FD_ZERO(&except);
    FD_SET(s, &wanted);
    FD_SET(s, &except);
    const int result =
        ws::select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &except, timeout);
    if (result > 0 && FD_ISSET(s, &except)) return -1;
    return result;
}

// Ends Winsock, trying again while it reports anything but that it is down or not started.
inline void CleanupWinsock() {
    // Winsock only fails here with those two; the bound keeps a misbehaving stack from
    // holding the unload for ever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (ws::WSACleanup() != SOCKET_ERROR) return;
        const int error = ws::WSAGetLastError();
        if (error == WSAENETDOWN || error == WSANOTINITIALISED) return;
        Sleep(100);
    }
}

// A failing export's result with its Winsock error set.
inline int TransportFail(int error) {
    ws::WSASetLastError(error);
    return SOCKET_ERROR;
}

inline TransportHandle TransportFailHandle(int error) {
    ws::WSASetLastError(error);
    return TRANSPORT_INVALID_HANDLE;
}
