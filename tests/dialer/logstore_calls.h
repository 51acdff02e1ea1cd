// The calls that logstore_child writes and the kill test checks: every field of call n is
// derived from n, so a record that mixes two calls, or half of a write, shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "dialer/core/LogWriters.h"

inline constexpr int32_t kKillLogCapacity = 5;

struct KillCall {
    uint32_t sequence = 0;
    std::string name;
    std::string number;
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t received = 0;
    uint32_t transmitted = 0;

    static KillCall Started(uint32_t n) {
        KillCall call;
        char text[64];
        call.sequence = n;
        std::snprintf(text, sizeof text, "Call %u", n);
        call.name = text;
        std::snprintf(text, sizeof text, "555%07u", n);
        call.number = text;
        call.start = call.end = 1000000000u + n * 10;
        return call;
    }
    static KillCall Ended(uint32_t n) {
        KillCall call = Started(n);
        call.end = call.start + 5;
        call.received = n * 7 + 1;
        call.transmitted = n * 13 + 2;
        return call;
    }
    bool Is(const CallRecord& r) const {
        auto text = [](const char* field, size_t size) {
            return std::string(field, strnlen(field, size));
        };
        return r.sequence == sequence && name == text(r.connectionName, sizeof r.connectionName) &&
               number == text(r.numberDialed, sizeof r.numberDialed) && r.startTime == start &&
               r.endTime == end && r.bytesReceived == received && r.bytesTransmitted == transmitted;
    }
};
