// Set-up, ending the sending direction and the two ways of closing a connection.
#include "AtpLifecycle.h"

#include <algorithm>
#include <mutex>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "host/clock.h"
#include "transport/WinsockHelpers.h"

namespace {

// A reply may shrink the datagram size, never grow it nor make it too small to carry a header
// and some payload.
constexpr uint16_t kSmallestDatagram = 64;

bool SendSetup(ws::SOCKET s, const ws::sockaddr_in& to, const AtpSetupPacket& packet,
               uint32_t timeout) {
    const ws::timeval wait = MillisecondsToTimeval(timeout);
    const int ready = WaitOneSocket(s, true, &wait);
    if (ready == 0) ws::WSASetLastError(WSAETIMEDOUT);
    if (ready != 1) return false;
    uint8_t bytes[ATP_SETUP_SIZE];
    AtpEncodeSetup(packet, bytes);
    return ws::sendto(s, reinterpret_cast<const char*>(bytes), ATP_SETUP_SIZE, 0,
                      reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) == ATP_SETUP_SIZE;
}

// One datagram of 20 bytes within the time-out. False on time-out, failure or another size.
bool ReceiveSetup(ws::SOCKET s, uint32_t timeout, AtpSetupPacket& packet, bool& valid,
                  ws::sockaddr_in& from) {
    const ws::timeval wait = MillisecondsToTimeval(timeout);
    const int ready = WaitOneSocket(s, false, &wait);
    if (ready == 0) ws::WSASetLastError(WSAETIMEDOUT);
    if (ready != 1) return false;
    uint8_t bytes[ATP_SETUP_SIZE];
    int length = sizeof from;
    const int n = ws::recvfrom(s, reinterpret_cast<char*>(bytes), ATP_SETUP_SIZE, 0,
                               reinterpret_cast<ws::sockaddr*>(&from), &length);
    if (n != static_cast<int>(ATP_SETUP_SIZE)) return false;
    valid = AtpDecodeSetup(bytes, ATP_SETUP_SIZE, packet) && AtpClientAccepts(packet);
    return true;
}

// The client's side of the exchange. Leaves the handshake round trip and the server interval.
bool SetUp(AtpEngine& engine, AtpConnection& c, uint32_t& e, uint32_t& f) {
    const AtpBuildRules& rules = engine.Rules();
    const ws::SOCKET s = c.socket.load();
    for (int k = 1; k <= rules.setupAttempts && !engine.Stopping(); ++k) {
        const uint32_t timeout = rules.SetupTimeout(k);
        ws::sockaddr_in destination{};
        destination.sin_family = AF_INET;
        destination.sin_port = ws::htons(c.peerPort);
        destination.sin_addr.s_addr = c.peerAddress;

        AtpSetupPacket request;
        request.type = ATP_SETUP_REQUEST;
        request.attempt = static_cast<uint8_t>(k);
        request.largestDatagram = static_cast<uint16_t>(c.largestDatagram);
        request.senderTick = AtpNow();
        request.optionWord = 1;
        const uint32_t t0 = request.senderTick;
        if (!SendSetup(s, destination, request, timeout)) continue;

        // Packets of another kind or attempt are passed over while the time-out lasts.
        AtpSetupPacket reply;
        ws::sockaddr_in from{};
        bool got = false;
        const uint32_t waitStart = AtpNow();
        for (;;) {
            const uint32_t spent = AtpElapsed(AtpNow(), waitStart);
            bool valid = false;
            if (!ReceiveSetup(s, spent >= timeout ? 0 : timeout - spent, reply, valid, from)) break;
            if (valid && reply.type == ATP_SETUP_REPLY && reply.attempt == k &&
                reply.largestDatagram >= kSmallestDatagram &&
                reply.largestDatagram <= c.largestDatagram) {
                got = true;
                break;
            }
        }
        if (!got) continue;
        c.largestDatagram = reply.largestDatagram;
        const uint32_t t2 = AtpNow();
        e = AtpSpan(t2, t0);
        destination = from;

        AtpSetupPacket confirm = reply;
        confirm.type = ATP_SETUP_CONFIRM;
        confirm.senderTick = t2;
        if (!SendSetup(s, destination, confirm, timeout)) continue;
        AtpSetupPacket accept;
        bool valid = false;
        if (!ReceiveSetup(s, timeout, accept, valid, from)) continue;
        if (!valid || accept.type != ATP_SETUP_ACCEPT || accept.attempt != k ||
            accept.dataPort == 0)
            continue;
        c.peerPort = accept.dataPort;
        f = AtpSpan(accept.serverTick, reply.serverTick);
        return true;
    }
    return false;
}

}  // namespace

std::shared_ptr<AtpConnection> AtpMakeConnection(AtpEngine& engine) {
    const ws::SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return nullptr;
    ws::u_long on = 1;
    if (ws::ioctlsocket(s, FIONBIO, &on) != 0) {
        const int error = ws::WSAGetLastError();
        ws::closesocket(s);
        ws::WSASetLastError(error);
        return nullptr;
    }
    auto c = std::make_shared<AtpConnection>(&engine);
    c->socket = s;
    return c;
}

bool AtpConnect(AtpEngine& engine, const std::shared_ptr<AtpConnection>& c, uint32_t address,
                uint16_t port, uint32_t largestDatagram) {
    if (!engine.Running()) {
        ws::WSASetLastError(WSANOTINITIALISED);
        return false;
    }
    if (!engine.CanRegister()) {
        ws::WSASetLastError(WSAENOBUFS);
        return false;
    }
    c->peerAddress = address;
    c->peerPort = port;
    // A receive buffer holds 1472 bytes: a caller may propose less, never more.
    c->largestDatagram = std::min<uint32_t>(largestDatagram, AtpEngine::kReceiveSize);
    uint32_t e = 0, f = 0;
    if (!SetUp(engine, *c, e, f)) return false;
    if (!c->InitialiseState(e, f, engine.AverageStep())) return false;
    if (!engine.Register(c)) {
        c->Set(ATP_DEAD);
        ws::WSASetLastError(WSAENOBUFS);
        return false;
    }
    return true;
}

void AtpEndSending(AtpConnection& c, uint32_t ms) {
    if (c.Has(ATP_FIN_REQUESTED | ATP_FIN_QUEUED | ATP_FIN_SENT) || !c.Has(ATP_OPEN)) return;
    c.Set(ATP_FIN_REQUESTED);
    if (c.QueueEndOfStream(ms) == SOCKET_ERROR && ws::WSAGetLastError() != WSAEWOULDBLOCK) c.Fail();
}

void AtpCloseConnection(AtpEngine& engine, const std::shared_ptr<AtpConnection>& connection,
                        int how, uint32_t linger) {
    if (!connection || connection->Has(ATP_CLOSING)) return;
    AtpConnection& c = *connection;
    if (!c.Has(ATP_OPEN)) {
        c.Set(ATP_CLOSING);
        engine.Destroy(connection);
        return;
    }
    c.Set(ATP_CLOSING);
    if (!c.Has(ATP_DEAD)) {
        AtpEndSending(c, linger);
        if (how == 0) {
            linger = std::max(linger, c.rtoBase);
            // Nobody reads after a close: the peer's end of stream, once it has arrived, ends
            // the exchange whether or not the reader came to it. The test and the linger flag
            // go under the connection lock, as the acknowledgement that finishes a lingering
            // close looks at both there.
            bool exchanged;
            {
                std::lock_guard<AtpLock> timer(engine.wheel.lock);
                std::lock_guard<AtpLock> guard(c.lock);
                exchanged = c.Has(ATP_FIN_ACKED) && c.Has(ATP_PEER_FIN_READ | ATP_PEER_FIN);
                if (!exchanged) {
                    c.closeDeadline = (AtpNow() + linger) & ATP_TICK_MASK;
                    c.Set(ATP_LINGER);
                }
            }
            if (exchanged) {
                // The peer's end of stream may still wait for our acknowledgement.
                c.FlushAcknowledgement();
                c.Set(ATP_FINISHED | ATP_TIMER_STOPPED);
                engine.EndOfConnection(c, false, c.pacing);
                return;
            }
            if (!c.Has(ATP_SCHEDULED)) engine.wheel.ScheduleNow(c);
            // The connection may have died meanwhile, before it could linger.
            if (!c.Has(ATP_DEAD)) return;
        } else {
            uint32_t start = AtpNow();
            auto sending = [&c] {
                std::lock_guard<AtpLock> guard(c.lock);
                return !c.Has(ATP_FIN_ACKED) || c.sendCount > 0;
            };
            auto receiving = [&c] {
                std::lock_guard<AtpLock> guard(c.lock);
                return !c.Has(ATP_PEER_FIN_READ) || c.heldCount > 0;
            };
            bool dead = false;
            while (sending()) {
                Sleep(std::max<DWORD>(c.pacing, 1));
                if ((dead = c.Has(ATP_DEAD))) break;
                if (AtpElapsed(AtpNow(), start) >= linger) break;
            }
            start = AtpNow();
            while (!dead && receiving()) {
                Sleep(std::max<DWORD>(c.pacing, 1));
                if ((dead = c.Has(ATP_DEAD))) break;
                if (AtpElapsed(AtpNow(), start) >= linger) break;
            }
        }
    }
    c.FlushAcknowledgement();
    c.Set(ATP_DESTROYING | ATP_TIMER_STOPPED);
    engine.WaitUnscheduled(c);
    c.Set(ATP_FINISHED);
    if (how != 0) {
        engine.RemoveFromMasterSet(c.socket.load());
        engine.QueueForDestruction(c, std::max<uint32_t>(linger, 1200));
    } else {
        // A background close of a dead connection: nothing else would ever reclaim it.
        engine.EndOfConnection(c, true, c.pacing);
    }
}
