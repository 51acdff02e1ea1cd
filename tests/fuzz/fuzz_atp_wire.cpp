// ATP's wire decoder over any bytes: a header or set-up packet that decodes encodes back to the
// same meaning, and a connection fed any sequence of datagrams from its peer, between passes
// that send its own segments, keeps its rings and lists within bounds, hands its reader only
// what it holds and gives every buffer back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpWire.h"
#include "host/clock.h"
#include "host/winsock.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

void CheckHeader(const uint8_t* data, size_t size) {
    AtpHeader h;
    const size_t n = AtpDecodeHeader(data, size, h);
    if (n == 0) return;
    Check(n <= size && n <= ATP_HEADER_MAX + (h.hasSeq ? 0 : 0));
    Check(h.hasSeq || h.hasAck);
    Check(h.seq < 64 && h.ack < 64);
    if (h.hasAck && !h.hasSeq) Check(n == size);
    uint8_t again[ATP_HEADER_MAX];
    const size_t m = AtpEncodeHeader(h, again);
    AtpHeader back;
    Check(AtpDecodeHeader(again, m, back) == m);
    Check(back.hasSeq == h.hasSeq && back.seq == h.seq && back.hasAck == h.hasAck &&
          back.ack == h.ack && back.bitmap == h.bitmap && back.delay == h.delay);
    if (h.hasSeq && (h.hasAck || h.option != 0)) Check(back.option == h.option);
}

void CheckSetup(const uint8_t* data, size_t size) {
    AtpSetupPacket p;
    if (!AtpDecodeSetup(data, size, p)) return;
    Check(size == ATP_SETUP_SIZE && p.attempt != 0 && p.type >= 1 && p.type <= 4);
    uint8_t again[ATP_SETUP_SIZE];
    AtpEncodeSetup(p, again);
    Check(std::memcmp(again, data, ATP_SETUP_SIZE) == 0);
}

// The engine, driven by hand on a virtual clock, and a UDP socket that the connection sends
// from to a sink of our own, both kept for the whole run.
struct Rig {
    AtpEngine engine;
    ws::SOCKET socket = INVALID_SOCKET;
    ws::SOCKET sink = INVALID_SOCKET;
    uint16_t sinkPort = 0;
};

ws::SOCKET LoopbackSocket(uint16_t& port) {
    const ws::SOCKET s = ws::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ws::sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = ws::htonl(INADDR_LOOPBACK);
    ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a);
    ws::u_long on = 1;
    ws::ioctlsocket(s, FIONBIO, &on);
    int length = sizeof a;
    ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length);
    port = ws::ntohs(a.sin_port);
    return s;
}

Rig& TheRig() {
    static Rig* rig = [] {
        host::UseVirtualClock(1u << 20, 0, /*autoAdvanceSleep=*/true);
        ws::WSADATA data{};
        ws::WSAStartup(MAKEWORD(1, 1), &data);
        auto* r = new Rig;
        r->engine.Start(1, ATP_RULES_WINDOWS_CE, false);
        uint16_t ignored = 0;
        r->socket = LoopbackSocket(ignored);
        r->sink = LoopbackSocket(r->sinkPort);
        return r;
    }();
    return *rig;
}

// What the connection sent goes nowhere.
void Drain(ws::SOCKET s) {
    char bytes[2048];
    while (ws::recv(s, bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace

// The input is a run of records, each led by a byte: 0xFF makes the connection queue a few
// bytes and run a transmit pass (a new segment, or one sent again), so that acknowledgements
// find segments in flight; any other value is the length of a datagram from the peer that
// follows. Time moves on by 16 ms for each record.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckHeader(data, size);
    CheckSetup(data, size);
    Rig& rig = TheRig();
    AtpEngine& engine = rig.engine;
    auto c = std::make_shared<AtpConnection>(&engine);
    c->largestDatagram = 1472;
    c->peerAddress = ws::htonl(INADDR_LOOPBACK);
    c->peerPort = rig.sinkPort;
    if (!c->InitialiseState(32, 32, 32)) return 0;
    c->socket = rig.socket;
    size_t at = 0;
    while (at < size) {
        host::AdvanceClock(16);
        if (data[at] == 0xFF) {
            ++at;
            const uint8_t bytes[3] = {'a', 't', 'p'};
            c->QueueData(bytes, sizeof bytes, 0);
            engine.AdvanceWheel();
            engine.wheel.ScheduleNow(*c);
            engine.RunTransmitPass();
            Drain(rig.sink);
            Check(c->sendCount <= 32 && c->inFlight.count + c->toSend.count <= c->sendCount);
            continue;
        }
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        AtpBuffer* buffer = engine.receivePool->Take();
        if (buffer == nullptr) break;
        std::memcpy(buffer->data, data + at + 1, length);
        buffer->offset = 0;
        buffer->length = static_cast<uint16_t>(length);
        c->Arrival(buffer, AtpNow());
        at += 1 + length;
        Check(c->heldCount <= 32 && c->sendCount <= 32);
        Check(c->inFlight.count + c->toSend.count <= c->sendCount);
        uint8_t out[4096];
        const int n = c->TakeData(out, sizeof out, 0, 0);
        Check(n <= static_cast<int>(sizeof out));
    }
    // The socket is the rig's: the connection must not close it.
    c->socket = INVALID_SOCKET;
    c->ReleaseRings();
    Check(engine.receivePool->FreeCount() == engine.receivePool->Capacity());
    Check(engine.sendPool->FreeCount() == engine.sendPool->Capacity());
    return 0;
}
