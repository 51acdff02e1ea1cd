// ATP's time: the host's millisecond tick with the top bit cleared, and differences taken on
// those 31 bits, so that every rule keeps working when the tick wraps.
#pragma once

#include <cstdint>

#include "host/clock.h"

inline constexpr uint32_t ATP_TICK_MASK = 0x7FFFFFFFu;
// No time set (due, armed and acknowledgement deadline, last send).
inline constexpr uint32_t ATP_NO_TIME = 0xFFFFFFFFu;

inline uint32_t AtpNow() {
    return GetTickCount() & ATP_TICK_MASK;
}

// later - earlier on 31 bits. A wrapped difference stays within the 31 bits.
inline uint32_t AtpElapsed(uint32_t later, uint32_t earlier) {
    return (later - earlier) & ATP_TICK_MASK;
}

// A span measured forward, such as a round trip or the server's interval: a later time that
// lies behind the earlier one (a difference of half the tick range or more) spans nothing.
inline uint32_t AtpSpan(uint32_t later, uint32_t earlier) {
    const uint32_t d = AtpElapsed(later, earlier);
    return d < 0x40000000u ? d : 0;
}

// Whether `time` has come by `now`: it lies at most half the tick range behind now.
inline bool AtpReached(uint32_t now, uint32_t time) {
    return AtpElapsed(now, time) < 0x40000000u;
}

// a - b as a signed number of milliseconds, for times less than half the range apart.
inline int32_t AtpSigned(uint32_t a, uint32_t b) {
    const uint32_t d = AtpElapsed(a, b);
    return d < 0x40000000u ? static_cast<int32_t>(d) : static_cast<int32_t>(d) - 0x80000000;
}
