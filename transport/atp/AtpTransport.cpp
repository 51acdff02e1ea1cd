// The ATP transport: the HVTransport interface over the library's ATP engine. One source for
// both builds; ATP_WINDOWS_CE selects the Windows CE build (QuarATP), else the Windows build
// (HVTransportATP). They differ in the set-up attempts and time-outs, in how the engine's
// threads are started, and in the error a failed set-up leaves (10049 on Windows CE).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpHandles.h"
#include "AtpLifecycle.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/modules.h"
#include "host/sync.h"
#include "transport/HVTransport.h"
#include "transport/WinsockHelpers.h"

// Turns C-style calls on handles into calls on shared connection objects of one engine.
// HVTransportInitialization starts Winsock and the engine; a handle then comes from
// HVTransportOpenConnection, already connected, or from HVTransportSocket, to be connected by a
// later call. Data calls look the handle up, hold the connection for the length of the call and
// hand the work to it. The two waiting calls sleep on the connections' semaphores in short slices
// and give back what they took, so they report readiness without using it up. Failures go out as
// return values plus a last error.
HVTRANSPORT_FUNCTIONS(HVTRANSPORT_DECLARATION)
HVTRANSPORT_EXPORT BOOL DllMain(HINSTANCE self, DWORD reason, LPVOID reserved);

namespace {

#if ATP_WINDOWS_CE
constexpr const AtpBuildRules& kRules = ATP_RULES_WINDOWS_CE;
#else
constexpr const AtpBuildRules& kRules = ATP_RULES_WINDOWS;
#endif

std::atomic<int> g_attachCount{0};
std::mutex g_startLock;
// Read and written under g_startLock only, so a start and a clean-up cannot overlap.
bool g_initialised = false;

// The engine and the handles live as long as the library. Members go in reverse order: the
// handles, and with them the connections, before the engine whose pools their buffers return
// to. A library unloaded without a clean-up stops its engine first, while the handles that
// its destruction of connections updates still stand.
struct Library {
    AtpEngine engine;
    AtpHandleTable handles;
    ~Library() {
        engine.Stop();
        // The callback reaches into the handle table, which is the first member to be destroyed
        // after this body. Cleared here, it cannot be called for connections that go down together
        // with the table.
        engine.onDestroyed = nullptr;
    }
};

Library& TheLibrary() {
    // Built on first use, and by one thread even when several arrive together. The object
    // therefore exists before HVTransportInitialization has run; only the engine's start waits for
    // that call.
    static Library library;
    return library;
}

AtpEngine& Engine() {
    return TheLibrary().engine;
}

AtpHandleTable& Handles() {
    return TheLibrary().handles;
}

// The connection of a handle; a handle that names none (never made, or destroyed) sets 10038.
std::shared_ptr<AtpConnection> Lookup(TransportHandle handle) {
    // The returned shared pointer keeps the connection object alive for the whole of the caller's
    // call, even if another thread has its handle removed meanwhile.
    auto c = handle == TRANSPORT_INVALID_HANDLE ? nullptr : Handles().Find(handle);
    if (!c) ws::WSASetLastError(WSAENOTSOCK);
    return c;
}

// Select's test for a connection that can no longer be waited on. It differs from Over in one
// flag: ATP_FINISHED counts here, ATP_PEER_FIN_READ counts there.
bool Finished(const AtpConnection& c) {
    return !c.Has(ATP_OPEN) || c.Has(ATP_DEAD | ATP_DESTROYING | ATP_FINISHED);
}

// Ready at once for ReadableMultiple: nothing more will come, the caller finds out why.
bool Over(const AtpConnection& c) {
    return !c.Has(ATP_OPEN) || c.Has(ATP_DEAD | ATP_DESTROYING | ATP_PEER_FIN_READ);
}

// Whether the socket shows an exception now: 1 yes, 0 no, -1 failure.
int SocketException(ws::SOCKET s) {
    for (;;) {
        // The set is rebuilt on every try because select overwrites it. The zero time-out makes
        // this a poll; an interrupted call, or one refused because another Winsock call is in
        // progress, is simply repeated.
        ws::fd_set except;
        FD_ZERO(&except);
        FD_SET(s, &except);
        ws::timeval zero{0, 0};
        const int r = ws::select(0, nullptr, nullptr, &except, &zero);
        if (r == SOCKET_ERROR) {
            const int error = ws::WSAGetLastError();
            if (error == WSAEINTR || error == WSAEINPROGRESS) continue;
            return -1;
        }
        return r > 0 ? 1 : 0;
    }
}

// Returns SOCKET_ERROR so that a connect call can pass it straight on; HVTransportOpenConnection
// calls it for the error alone. Under rules that do not report set-up failures, the last error
// stays as the failing step left it.
int SetupFailed() {
    if (kRules.reportsSetupFailure) ws::WSASetLastError(WSAEADDRNOTAVAIL);
    return SOCKET_ERROR;
}

}  // namespace

// Starts nothing: the system calls this under its loader lock, where starting threads and waiting
// for them can deadlock. That work belongs to HVTransportInitialization and HVTransportCleanup.
BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) g_attachCount.fetch_add(1);
    if (reason == DLL_PROCESS_DETACH) g_attachCount.fetch_sub(1);
    return TRUE;
}

TransportKind HVTransportType(int* family, int* largestDatagram) {
    if (family != nullptr) *family = AF_INET;
    if (largestDatagram != nullptr) *largestDatagram = ATP_TRANSPORT_LARGEST_DATAGRAM;
    return TRANSPORT_KIND_ATP;
}

// Port 0 asks for the default; any other value comes back unchanged.
WORD HVTransportSvrPort(WORD port) {
    return port != 0 ? port : ATP_TRANSPORT_SERVER_PORT;
}

int HVTransportSvrPorts(int count) {
    return count != 0 ? count : ATP_TRANSPORT_SERVER_PORTS;
}

// Returns 1 only when this call did the starting. A repeated call returns 0 and is not counted, so
// a single HVTransportCleanup ends the transport however often this was called.
int HVTransportInitialization(int connections) {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_initialised) return 0;
    ws::WSADATA data{};
    if (ws::WSAStartup(MAKEWORD(1, 1), &data) != 0) return 0;
    AtpEngine& engine = Engine();
    // Set before the engine starts, so that its threads cannot destroy a connection without the
    // handle table hearing of it.
    engine.onDestroyed = [](AtpConnection& c) { Handles().Remove(c.handle); };
    if (!engine.Start(connections, kRules)) {
        // A successful WSAStartup has to be balanced even though the engine did not start.
        CleanupWinsock();
        return 0;
    }
    g_initialised = true;
    return 1;
}

int HVTransportCleanup(void) {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (!g_initialised) return 0;
    // The engine stops before Winsock is cleaned up, since it works on sockets until then.
    Engine().Stop();
    CleanupWinsock();
    g_initialised = false;
    return 1;
}

// On input *port is the server port wanted, on success it is overwritten with the connection's
// peerPort; a null pointer selects the default port. The handle is made last, so a set-up that
// fails never puts one in the table.
TransportHandle HVTransportOpenConnection(DWORD networkAddress, WORD* port, int largestDatagram,
                                          WORD localPort, int bindLocal) {
    AtpEngine& engine = Engine();
    auto c = AtpMakeConnection(engine);
    if (!c) return TRANSPORT_INVALID_HANDLE;
    // Binding has to precede the set-up, whose first datagram would otherwise bind the socket to a
    // port chosen by the system.
    if (bindLocal != 0) {
        const ws::sockaddr_in local = MakeInetAddress(INADDR_ANY, localPort);
        if (ws::bind(c->socket.load(), reinterpret_cast<const ws::sockaddr*>(&local),
                     sizeof local) != 0) {
            engine.Destroy(c);
            return TRANSPORT_INVALID_HANDLE;
        }
    }
    const WORD wanted = port != nullptr ? *port : ATP_TRANSPORT_SERVER_PORT;
    if (!AtpConnect(engine, c, networkAddress, wanted, static_cast<uint32_t>(largestDatagram))) {
        // Saved and put back around Destroy, which may make calls that change the last error.
        // SetupFailed comes after that so that its own error, where the build reports one, is the
        // one that stays.
        const int error = ws::WSAGetLastError();
        c->Set(ATP_DEAD);
        engine.Destroy(c);
        ws::WSASetLastError(error);
        SetupFailed();
        return TRANSPORT_INVALID_HANDLE;
    }
    if (port != nullptr) *port = c->peerPort;
    const TransportHandle handle = Handles().Add(c);
    // Set on success as well: a valid handle comes back with WSAEWOULDBLOCK as the last error, so
    // callers must judge by the handle.
    ws::WSASetLastError(WSAEWOULDBLOCK);
    return handle;
}

// The first argument that does not fit decides the error, in the order family, type, protocol.
// Protocol 0 is refused too; the connection made here has a socket but is not set up with a
// server.
TransportHandle HVTransportSocket(int family, int type, int protocol) {
    if (family != AF_INET) return TransportFailHandle(WSAEAFNOSUPPORT);
    if (type != SOCK_DGRAM) return TransportFailHandle(WSAESOCKTNOSUPPORT);
    if (protocol != IPPROTO_UDP) return TransportFailHandle(WSAEPROTONOSUPPORT);
    auto c = AtpMakeConnection(Engine());
    if (!c) return TRANSPORT_INVALID_HANDLE;
    return Handles().Add(c);
}

// Connections are only made from the client's side, so accepting is refused for whatever handle is
// given; only the invalid handle gets a different error.
TransportHandle HVTransportAccept(TransportHandle handle, ws::sockaddr*, int*) {
    return TransportFailHandle(handle == TRANSPORT_INVALID_HANDLE ? WSAENOTSOCK : WSAEOPNOTSUPP);
}

// Uses Find instead of Lookup: a handle that is already gone counts as closed and returns 0
// without WSAENOTSOCK being set.
int HVTransportCloseConnection(TransportHandle handle, int how, DWORD lingerMs) {
    if (handle == TRANSPORT_INVALID_HANDLE) return 0;
    auto c = Handles().Find(handle);
    if (c) AtpCloseConnection(Engine(), c, how, lingerMs);
    return 0;
}

void HVTransportShutdownConnection(TransportHandle handle, DWORD ms) {
    if (handle == TRANSPORT_INVALID_HANDLE) return;
    if (auto c = Handles().Find(handle)) AtpEndSending(*c, ms);
}

// Closes the UDP socket alone, with no end of stream and no lingering; the connection object and
// its handle are not removed here. Of two callers at once, the exchange gives the socket to one
// and WSAENOTSOCK to the other.
int HVTransportClose(TransportHandle handle) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // The socket is forgotten as it is closed, so that nothing closes it a second time.
    const ws::SOCKET s = c->socket.exchange(INVALID_SOCKET);
    if (s == INVALID_SOCKET) return TransportFail(WSAENOTSOCK);
    // Taken out before closing, because Winsock may give the same socket number to a new socket,
    // which the engine's set would then wrongly name.
    Engine().RemoveFromMasterSet(s);
    return ws::closesocket(s);
}

int HVTransportShutdown(TransportHandle handle, int how) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // Shutting the sending side ends ATP's stream; the UDP socket stays open until the
    // connection closes, so that the end of stream and queued data still go out.
    if (how == SD_SEND || how == SD_BOTH) AtpEndSending(*c, 0);
    return 0;
}

int HVTransportSendData(TransportHandle handle, const char* data, int length, DWORD ms, int) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // A null pointer is accepted with length 0, and that empty send is still passed to QueueData.
    if (length < 0 || (data == nullptr && length > 0)) return TransportFail(WSAEFAULT);
    return c->QueueData(reinterpret_cast<const uint8_t*>(data), length, ms);
}

int HVTransportRecvData(TransportHandle handle, char* data, int length, DWORD ms, int flags) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    if (data == nullptr && length > 0) return TransportFail(WSAEFAULT);
    return c->TakeData(reinterpret_cast<uint8_t*>(data), length, ms, flags);
}

int HVTransportWriteable(TransportHandle handle, DWORD ms) {
    auto c = Lookup(handle);
    if (!c) return -1;
    return c->WriteableWait(ms);
}

int HVTransportReadable(TransportHandle handle, DWORD ms) {
    auto c = Lookup(handle);
    if (!c) return -1;
    return c->ReadableWait(ms);
}

// Returns 1 with the handle found in handles[0], overwriting the caller's array, 0 on time-out and
// -1 on failure.
int HVTransportReadableMultiple(TransportHandle* handles, WORD count, DWORD ms) {
    if (count > TRANSPORT_MAX_WAIT_HANDLES) {
        SetLastError(TRANSPORT_ERROR_BAD_ARGUMENTS);
        return -1;
    }
    if (handles == nullptr || count == 0) return TransportFail(WSAEINVAL);
    std::vector<std::shared_ptr<AtpConnection>> connections;
    std::vector<HANDLE> semaphores;
    for (WORD i = 0; i < count; ++i) {
        auto c = Lookup(handles[i]);
        if (!c) return -1;
        if (Over(*c) || c->inOrder == 0) {
            handles[0] = handles[i];
            return 1;
        }
        // Holding the connections keeps their semaphores in being while the thread waits on them.
        connections.push_back(c);
        semaphores.push_back(c->inOrder);
    }
    const uint32_t start = AtpNow();
    for (;;) {
        // Waiting at most a second at a time lets the loop notice a connection that is over
        // without its semaphore being signalled. With ms 2500 the slices are about 1000, 1000 and
        // 500; with ms 0 there is one poll, then 0 is returned.
        DWORD slice = 1000;
        if (ms != TRANSPORT_INFINITE) {
            const uint32_t spent = AtpElapsed(AtpNow(), start);
            slice = std::min<DWORD>(slice, spent >= ms ? 0 : ms - spent);
        }
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(semaphores.size()),
                                               semaphores.data(), FALSE, slice);
        if (r < WAIT_OBJECT_0 + semaphores.size()) {
            const size_t i = r - WAIT_OBJECT_0;
            // The wait took one count from the semaphore. Giving it back leaves it for the read
            // that follows, which would otherwise miss data that has arrived.
            ReleaseSemaphore(semaphores[i], 1, nullptr);
            handles[0] = connections[i]->handle;
            return 1;
        }
        if (r != WAIT_TIMEOUT) return -1;
        for (const auto& c : connections) {
            if (Over(*c)) {
                handles[0] = c->handle;
                return 1;
            }
        }
        if (ms != TRANSPORT_INFINITE && AtpElapsed(AtpNow(), start) >= ms) return 0;
    }
}

// Each entry of flags holds the directions asked for on input and, for the entries counted by the
// result, the directions found on output.
int HVTransportSelect(TransportHandle* handles, BYTE* flags, WORD count, ws::timeval* timeout,
                      int* abort) {
    if (handles == nullptr || flags == nullptr) return TransportFail(WSAEINVAL);
    std::vector<std::shared_ptr<AtpConnection>> connections;
    // Copies of the requests are needed because the first pass writes results over the front of
    // the caller's arrays. If only the second of three is ready, its handle and flags move to
    // entry 0 and the result is 1.
    std::vector<BYTE> asked;
    for (WORD i = 0; i < count; ++i) {
        auto c = Lookup(handles[i]);
        if (!c) return -1;
        connections.push_back(c);
        asked.push_back(flags[i]);
    }
    // First pass: what is ready now goes to the front of both lists.
    int ready = 0;
    struct Waited {
        size_t index;
        BYTE direction;
    };
    std::vector<HANDLE> semaphores;
    std::vector<Waited> waited;
    std::vector<size_t> exceptions;
    for (size_t i = 0; i < connections.size(); ++i) {
        AtpConnection& c = *connections[i];
        BYTE got = 0;
        // One finished connection fails the whole call unless its exceptions were asked for; then
        // it is reported as an exception without its socket being looked at.
        if (Finished(c)) {
            if (!(asked[i] & TRANSPORT_SELECT_EXCEPT)) {
                SetLastError(TRANSPORT_ERROR_NOT_OPEN);
                return -1;
            }
            got = TRANSPORT_SELECT_EXCEPT;
        } else {
            if ((asked[i] & TRANSPORT_SELECT_READ) && c.ReadableWait(0) == 1)
                got |= TRANSPORT_SELECT_READ;
            if ((asked[i] & TRANSPORT_SELECT_WRITE) && c.WriteableWait(0) == 1)
                got |= TRANSPORT_SELECT_WRITE;
            if (asked[i] & TRANSPORT_SELECT_EXCEPT) {
                const int e = SocketException(c.socket.load());
                if (e < 0) return -1;
                if (e > 0) got |= TRANSPORT_SELECT_EXCEPT;
            }
        }
        if (got != 0) {
            handles[ready] = c.handle;
            flags[ready] = got;
            ++ready;
            continue;
        }
        // With something ready the call will not wait, so the lists for waiting need no more
        // entries.
        if (ready > 0) continue;
        if ((asked[i] & TRANSPORT_SELECT_READ) && semaphores.size() < TRANSPORT_MAX_WAIT_HANDLES) {
            semaphores.push_back(c.inOrder);
            // Entry k of waited describes semaphore k, so the two lists must grow together. A
            // connection asked for both reading and writing takes two places.
            waited.push_back({i, TRANSPORT_SELECT_READ});
        }
        if ((asked[i] & TRANSPORT_SELECT_WRITE) && semaphores.size() < TRANSPORT_MAX_WAIT_HANDLES) {
            semaphores.push_back(c.freeSlots);
            waited.push_back({i, TRANSPORT_SELECT_WRITE});
        }
        if (asked[i] & TRANSPORT_SELECT_EXCEPT) exceptions.push_back(i);
    }
    if (ready > 0) return ready;

    const bool limited = timeout != nullptr;
    // Microseconds are cut down to whole milliseconds: 2 s and 500900 us give 2500 ms, and
    // anything under 1000 us becomes a poll. A null time-out sets no limit.
    const uint32_t total = limited ? static_cast<uint32_t>(timeout->tv_sec) * 1000u +
                                         static_cast<uint32_t>(timeout->tv_usec) / 1000u
                                   : 0;
    const uint32_t start = AtpNow();
    auto left = [&]() -> uint32_t {
        const uint32_t spent = AtpElapsed(AtpNow(), start);
        return spent >= total ? 0 : total - spent;
    };
    auto exceptionResults = [&](int found) {
        for (size_t i : exceptions) {
            if (SocketException(connections[i]->socket.load()) > 0) {
                handles[found] = connections[i]->handle;
                flags[found] = TRANSPORT_SELECT_EXCEPT;
                ++found;
            }
        }
        return found;
    };
    // WaitForMultipleObjects cannot wait on an empty list, hence this separate loop.
    if (semaphores.empty()) {
        // Only exceptions asked for: wait on the sockets themselves.
        for (;;) {
            const int found = exceptionResults(0);
            if (found > 0) return found;
            if ((limited && left() == 0) || (abort != nullptr && *abort)) return 0;
            // Naps of at most 100 ms bound how late an exception or the abort flag is noticed.
            // With 250 ms left the naps are about 100, 100 and 50.
            Sleep(std::min<uint32_t>(limited ? left() : 1000, 100));
        }
    }
    for (;;) {
        const DWORD slice = limited ? std::min<uint32_t>(left(), 1500) : 1500;
        const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(semaphores.size()),
                                               semaphores.data(), FALSE, slice);
        if (r < WAIT_OBJECT_0 + semaphores.size()) {
            const Waited& w = waited[r - WAIT_OBJECT_0];
            ReleaseSemaphore(semaphores[r - WAIT_OBJECT_0], 1, nullptr);
            AtpConnection& c = *connections[w.index];
            // Checked again after waking, since the connection may have ended during the wait.
            if (Finished(c)) {
                SetLastError(TRANSPORT_ERROR_NOT_OPEN);
                return -1;
            }
            handles[0] = c.handle;
            flags[0] = w.direction;
            return exceptionResults(1);
        }
        if (r != WAIT_TIMEOUT) {
            SetLastError(TRANSPORT_ERROR_NOT_OPEN);
            return -1;
        }
        // An ended connection need not signal its semaphore, so each slice that runs out looks at
        // the state of all those waited on.
        for (const Waited& w : waited) {
            if (Finished(*connections[w.index])) {
                SetLastError(TRANSPORT_ERROR_NOT_OPEN);
                return -1;
            }
        }
        const int found = exceptionResults(0);
        if (found > 0) return found;
        if (abort != nullptr) return 0;
        if (limited && left() == 0) return 0;
    }
}

// Has to come before connecting: once a UDP socket has sent, it is bound, and bind fails with
// WSAEINVAL.
int HVTransportBind(TransportHandle handle, DWORD address, WORD port) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    const ws::sockaddr_in name = MakeInetAddress(address, port);
    return ws::bind(c->socket.load(), reinterpret_cast<const ws::sockaddr*>(&name), sizeof name);
}

int HVTransportConnect(TransportHandle handle, DWORD address, WORD port) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // The address arrives in host order here and is turned to network order for AtpConnect: on a
    // little-endian host 0x01020304 becomes 0x04030201. HVTransportOpenConnection takes it in
    // network order already.
    if (!AtpConnect(Engine(), c, ws::htonl(address), port, ATP_TRANSPORT_LARGEST_DATAGRAM))
        return SetupFailed();
    ws::WSASetLastError(WSAEWOULDBLOCK);
    return 0;
}

int HVTransportConnectName(TransportHandle handle, const ws::sockaddr_in* address) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    if (address == nullptr) return TransportFail(WSAEFAULT);
    // Both fields of a sockaddr_in are in network order; AtpConnect wants the address that way but
    // the port in host order, so only the port is converted.
    if (!AtpConnect(Engine(), c, address->sin_addr.s_addr, ws::ntohs(address->sin_port),
                    ATP_TRANSPORT_LARGEST_DATAGRAM))
        return SOCKET_ERROR;
    ws::WSASetLastError(WSAEWOULDBLOCK);
    return 0;
}

int HVTransportListen(TransportHandle handle, int) {
    return TransportFail(handle == TRANSPORT_INVALID_HANDLE ? WSAENOTSOCK : WSAEOPNOTSUPP);
}

int HVTransportIoctl(TransportHandle handle, LONG command, DWORD* argument) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // Acts on the UDP socket beneath the connection: FIONREAD, for instance, tells of waiting
    // datagrams, not of stream data ready for HVTransportRecvData.
    return ws::ioctlsocket(c->socket.load(), command, reinterpret_cast<ws::u_long*>(argument));
}

int HVTransportSetOpt(TransportHandle handle, int level, int option, const char* value,
                      int length) {
    auto c = Lookup(handle);
    if (!c) return SOCKET_ERROR;
    // Options also go to the UDP socket, so after HVTransportClose, which leaves INVALID_SOCKET in
    // its place, this fails with WSAENOTSOCK.
    return ws::setsockopt(c->socket.load(), level, option, value, length);
}
