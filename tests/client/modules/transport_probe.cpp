// A transport library that answers the client's binding with what its state says and records
// how it was called. Built a second time without HVTransportSelect.
#include "transport_probe.h"
#include "host/base.h"
#include "transport/HVTransport.h"

namespace {

// One record serves the whole library: a test fetches its address through TransportProbeGetState,
// sets what the type and initialization calls answer, and afterwards reads the arguments and
// cleanup count from the same object. Nothing here resets it, so recorded values last from one
// call to the next. Calls that move data, wait or set up connections touch no state and simply
// fail.
TransportProbeState g_state;

// Sets the error before returning, so a caller that asks WSAGetLastError after the SOCKET_ERROR
// finds WSAEOPNOTSUPP and not a leftover code.
int Unsupported() {
    ws::WSASetLastError(WSAEOPNOTSUPP);
    return SOCKET_ERROR;
}

}  // namespace

HVTRANSPORT_EXPORT TransportProbeState* TransportProbeGetState() {
    return &g_state;
}

// Writes through both pointers unconditionally, so the caller must pass two valid addresses.
HVTRANSPORT_EXPORT TransportKind HVTransportType(int* family, int* largestDatagram) {
    *family = AF_INET;
    *largestDatagram = 1472;
    return g_state.kind;
}

HVTRANSPORT_EXPORT int HVTransportInitialization(int connections) {
    g_state.initializationArgument = connections;
    return g_state.initializationResult;
}

HVTRANSPORT_EXPORT int HVTransportCleanup(void) {
    // Counts instead of setting a flag, so a second cleanup shows as 2.
    ++g_state.cleanups;
    return 1;
}

HVTRANSPORT_EXPORT TransportHandle HVTransportSocket(int family, int type, int protocol) {
    g_state.socketFamily = family;
    g_state.socketType = type;
    g_state.socketProtocol = protocol;
    // The same handle, 77, comes back whatever the arguments, and no real socket is opened.
    return kProbeSocket;
}

HVTRANSPORT_EXPORT TransportHandle HVTransportAccept(TransportHandle, ws::sockaddr*, int*) {
    return static_cast<TransportHandle>(Unsupported());
}
// Succeeds, unlike its neighbours, so giving back the made-up handle is no error.
HVTRANSPORT_EXPORT int HVTransportCloseConnection(TransportHandle, int, DWORD) {
    return 0;
}
HVTRANSPORT_EXPORT int HVTransportShutdown(TransportHandle, int) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportSendData(TransportHandle, const char*, int, DWORD, int) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportRecvData(TransportHandle, char*, int, DWORD, int) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportWriteable(TransportHandle, DWORD) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportReadable(TransportHandle, DWORD) {
    return Unsupported();
}
#ifndef PROBE_WITHOUT_SELECT
HVTRANSPORT_EXPORT int HVTransportSelect(TransportHandle*, BYTE*, WORD, ws::timeval*, int*) {
    return Unsupported();
}
#endif
HVTRANSPORT_EXPORT int HVTransportBind(TransportHandle, DWORD, WORD) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportConnect(TransportHandle, DWORD, WORD) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportListen(TransportHandle, int) {
    return Unsupported();
}
HVTRANSPORT_EXPORT int HVTransportIoctl(TransportHandle, LONG, DWORD*) {
    return Unsupported();
}
