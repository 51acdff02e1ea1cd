// One direction of the emulated link: what happens to each packet offered to it (duplication,
// the drop-tail queue, serialisation at the link rate, loss, one-way delay, reordering), decided
// from a seeded generator of our own so that the same offers give the same fates on every run.
// Time is in nanoseconds on any clock the caller likes; the model never reads a clock itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace linkemu {

struct LinkConfig {
    double rateBitsPerSecond = 0;  // 0: no serialisation
    int64_t delayNs = 0;           // one way, added after serialisation
    double loss = 0;               // independent loss of each packet
    // Gilbert-Elliott loss, used when geGoodToBad > 0: each step the state moves from good to
    // bad with geGoodToBad and back with geBadToGood; a packet is lost with geLossGood in the good
    // state and geLossBad in the bad one. Applied on top of the independent loss. A step is one
    // packet when geStepNs is 0; otherwise it is geStepNs of time, so that the state goes on
    // changing while the link is idle, as a radio channel's does (set it to the time a
    // full-size packet takes on the link, and a busy link sees one step per packet).
    double geGoodToBad = 0;
    double geBadToGood = 1;
    double geLossGood = 0;
    double geLossBad = 1;
    int64_t geStepNs = 0;
    double reorder = 0;  // a packet is held reorderDelayNs longer, so later ones pass it
    int64_t reorderDelayNs = 0;
    double duplicate = 0;     // a packet is sent twice, the copy right behind it
    int limitPackets = 1000;  // packets queued or being serialised; more are dropped
    uint64_t seed = 1;
};

// Parses "key=value,key=value" into config, starting from what config holds. Keys: rate (bit/s),
// delay (ms), loss, ge_p, ge_r, ge_k, ge_h, ge_step (ms), reorder, reorder_delay (ms), dup,
// limit, seed.
// Returns an empty string, or what was wrong.
std::string ParseLinkConfig(const std::string& text, LinkConfig& config);

// What happened to the packets offered so far. The layout is the counters file's (8 bytes each,
// in this order), which the benchmark reads while the emulator runs.
struct LinkCounters {
    uint64_t offeredPackets = 0;
    uint64_t offeredBytes = 0;  // IP bytes the sender put on the link, lost ones included
    uint64_t queueDrops = 0;
    uint64_t lost = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t deliveredPackets = 0;  // scheduled for delivery
    uint64_t deliveredBytes = 0;
};
inline constexpr size_t kCounterFields = sizeof(LinkCounters) / sizeof(uint64_t);

// Draws in [0, 1), splitmix64: the same sequence on every machine and library.
class LinkRandom {
public:
    explicit LinkRandom(uint64_t seed) : state_(seed) {}
    double Next();

private:
    uint64_t state_;
};

class LinkDirection {
public:
    explicit LinkDirection(const LinkConfig& config);

    // A packet of `bytes` arrives at `now`. Appends to `deliveries` the times at which its
    // copies leave the far end (none when it is dropped or lost, two when it is duplicated).
    void Offer(int64_t now, size_t bytes, std::vector<int64_t>& deliveries);

    const LinkCounters& Counters() const { return counters_; }
    const LinkConfig& Config() const { return config_; }

private:
    // One copy through the queue and the link; false when it is dropped or lost.
    bool Transmit(int64_t now, size_t bytes, int64_t& delivery);
    bool Lost(int64_t when);
    void StepChannel(int64_t when);

    LinkConfig config_;
    LinkRandom random_;
    LinkCounters counters_;
    std::deque<int64_t> queueEnds_;  // when each queued packet has been serialised
    int64_t lastEnd_ = INT64_MIN;
    bool bad_ = false;
    int64_t channelTime_ = INT64_MIN;  // when the channel state was last stepped to
};

}  // namespace linkemu
