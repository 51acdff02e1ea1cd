// ATP's wire decoder over any bytes: a header or set-up packet that decodes encodes back to the
// same meaning, and a connection fed any sequence of datagrams from its peer keeps its rings
// within bounds and hands its reader only what it holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "AtpConnection.h"
#include "AtpEngine.h"
#include "AtpWire.h"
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

AtpEngine& Engine() {
    static AtpEngine* engine = [] {
        auto* e = new AtpEngine;
        e->Start(1, ATP_RULES_WINDOWS_CE, false);
        return e;
    }();
    return *engine;
}

}  // namespace

// The input is a run of datagrams, each led by its length byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckHeader(data, size);
    CheckSetup(data, size);
    AtpEngine& engine = Engine();
    auto c = std::make_shared<AtpConnection>(&engine);
    c->largestDatagram = 1472;
    if (!c->InitialiseState(32, 32, 32)) return 0;
    uint32_t tick = 1000;
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        AtpBuffer* buffer = engine.receivePool->Take();
        if (buffer == nullptr) break;
        std::memcpy(buffer->data, data + at + 1, length);
        buffer->offset = 0;
        buffer->length = static_cast<uint16_t>(length);
        c->Arrival(buffer, tick += 16);
        at += 1 + length;
        Check(c->heldCount <= 32 && c->sendCount <= 32);
        uint8_t out[4096];
        const int n = c->TakeData(out, sizeof out, 0, 0);
        Check(n <= static_cast<int>(sizeof out));
    }
    c->ReleaseRings();
    Check(engine.receivePool->FreeCount() == engine.receivePool->Capacity());
    return 0;
}
