// One direction of the emulated link.
#include "LinkModel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace linkemu {

namespace {

// Takes only text that strtod reads to its end as a finite number of zero or more, so "5ms", "-1"
// and "inf" all fail. errno is cleared first because strtod sets it on a range error but does not
// reset it on success.
bool ParseNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value) && value >= 0;
}

bool IsProbability(double value) {
    return value >= 0 && value <= 1;
}

// One millisecond is 1e6 ns; the rounding keeps fractions of a millisecond, so 0.25 becomes
// 250000.
int64_t MillisecondsToNs(double ms) {
    return static_cast<int64_t>(std::llround(ms * 1e6));
}

}  // namespace

// Values go into config as they are parsed: after an error the items before the bad one stay
// applied, and a key given twice keeps its last value. Empty items are skipped, so an empty text
// or a trailing comma is accepted.
std::string ParseLinkConfig(const std::string& text, LinkConfig& config) {
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string item = text.substr(start, comma - start);
        start = comma + 1;
        if (item.empty()) continue;
        const size_t equals = item.find('=');
        if (equals == std::string::npos) return "no value in '" + item + "'";
        const std::string key = item.substr(0, equals);
        double value = 0;
        if (!ParseNumber(item.substr(equals + 1), value)) return "bad number in '" + item + "'";
        // The range check for every probability key is made here, before the assignments below; a
        // new probability key has to be added to this list too.
        const bool probability = key == "loss" || key == "ge_p" || key == "ge_r" || key == "ge_k" ||
                                 key == "ge_h" || key == "reorder" || key == "dup";
        if (probability && !IsProbability(value)) return "not a probability: '" + item + "'";
        if (key == "rate") {
            config.rateBitsPerSecond = value;
        } else if (key == "delay") {
            config.delayNs = MillisecondsToNs(value);
        } else if (key == "loss") {
            config.loss = value;
        } else if (key == "ge_p") {
            config.geGoodToBad = value;
        } else if (key == "ge_r") {
            config.geBadToGood = value;
        } else if (key == "ge_k") {
            config.geLossGood = value;
        } else if (key == "ge_h") {
            config.geLossBad = value;
        } else if (key == "ge_step") {
            config.geStepNs = MillisecondsToNs(value);
        } else if (key == "reorder") {
            config.reorder = value;
        } else if (key == "reorder_delay") {
            config.reorderDelayNs = MillisecondsToNs(value);
        } else if (key == "dup") {
            config.duplicate = value;
        } else if (key == "limit") {
            if (value < 1 || value != std::floor(value)) return "limit must be a count >= 1";
            config.limitPackets = static_cast<int>(value);
        } else if (key == "seed") {
            config.seed = static_cast<uint64_t>(value);
        } else {
            return "unknown key '" + key + "'";
        }
    }
    return "";
}

// The top 53 bits of the mixed word are scaled by 2^-53, which a double holds exactly, so the
// result stays below 1. Each call advances the state once, so adding or dropping a draw shifts the
// fate of all later packets.
double LinkRandom::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

LinkDirection::LinkDirection(const LinkConfig& config) : config_(config), random_(config.seed) {}

void LinkDirection::Offer(int64_t now, size_t bytes, std::vector<int64_t>& deliveries) {
    ++counters_.offeredPackets;
    counters_.offeredBytes += bytes;
    // The chance is tested before drawing, so a feature that is off takes nothing from the random
    // sequence.
    const bool twice = config_.duplicate > 0 && random_.Next() < config_.duplicate;
    if (twice) ++counters_.duplicated;
    // Each copy goes through Transmit by itself: it takes its own queue place and link time and
    // has its own loss draw, so one copy can arrive while the other is lost.
    for (int copy = 0; copy < (twice ? 2 : 1); ++copy) {
        int64_t delivery = 0;
        if (!Transmit(now, bytes, delivery)) continue;
        ++counters_.deliveredPackets;
        counters_.deliveredBytes += bytes;
        deliveries.push_back(delivery);
    }
}

bool LinkDirection::Transmit(int64_t now, size_t bytes, int64_t& delivery) {
    while (!queueEnds_.empty() && queueEnds_.front() <= now) queueEnds_.pop_front();
    // Ends are appended in rising order, so removing finished ones from the front is enough and
    // the size left is the packets still queued or being serialised.
    if (static_cast<int>(queueEnds_.size()) >= config_.limitPackets) {
        ++counters_.queueDrops;
        return false;
    }
    // An idle link starts on the packet now, a busy one when the previous packet ends. 1500 bytes
    // at 12,000,000 bit/s take 1500 x 8e9 / 12e6 = 1,000,000 ns.
    int64_t end = std::max(now, lastEnd_);
    if (config_.rateBitsPerSecond > 0)
        end += static_cast<int64_t>(
            std::llround(static_cast<double>(bytes) * 8e9 / config_.rateBitsPerSecond));
    lastEnd_ = end;
    queueEnds_.push_back(end);
    // A lost packet has used its time on the link, as on a radio link that garbles it.
    if (Lost(end)) {
        ++counters_.lost;
        return false;
    }
    delivery = end + config_.delayNs;
    // The extra delay is added to this delivery only and not to lastEnd_, so the packets behind
    // keep their times and can overtake it.
    if (config_.reorder > 0 && random_.Next() < config_.reorder) {
        ++counters_.reordered;
        delivery += config_.reorderDelayNs;
    }
    return true;
}

// Moves the two-state chain on by the whole steps since it was last moved, drawing once from
// the chance of being bad after n steps: stationary + (now - stationary) x (1 - p - r)^n.
void LinkDirection::StepChannel(int64_t when) {
    const double p = config_.geGoodToBad, r = config_.geBadToGood;
    if (config_.geStepNs <= 0) {
        const double change = random_.Next();
        bad_ = bad_ ? change >= r : change < p;
        return;
    }
    // The first packet only starts the channel's clock: no step is counted and the state stays
    // good.
    if (channelTime_ == INT64_MIN) channelTime_ = when;
    const int64_t steps = (when - channelTime_) / config_.geStepNs;
    if (steps <= 0) return;
    // Only whole steps are taken off, so the remainder counts towards the next packet: with steps
    // of 1000 ns, 2500 ns elapsed give 2 steps and leave 500.
    channelTime_ += steps * config_.geStepNs;
    // Lost calls this only with geGoodToBad above 0, so the sum is not zero.
    const double stationary = p / (p + r);
    const double badAfter = stationary + ((bad_ ? 1.0 : 0.0) - stationary) *
                                             std::pow(1.0 - p - r, static_cast<double>(steps));
    // With p = 0.1 and r = 0.3 the stationary chance is 0.25; from the good state, two steps give
    // 0.25 - 0.25 x 0.36 = 0.16.
    bad_ = random_.Next() < badAfter;
}

// The channel moves on even when the independent draw has already lost the packet, so its state
// does not depend on that draw. The time passed in is the end of serialisation, which does not go
// backwards from packet to packet.
bool LinkDirection::Lost(int64_t when) {
    bool lost = config_.loss > 0 && random_.Next() < config_.loss;
    if (config_.geGoodToBad > 0) {
        StepChannel(when);
        const double p = bad_ ? config_.geLossBad : config_.geLossGood;
        if (p > 0 && random_.Next() < p) lost = true;
    }
    return lost;
}

}  // namespace linkemu
