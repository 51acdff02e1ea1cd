// HKEY_DYN_DATA "PerfStats": the dial-up adapters' byte counters. "Dial-Up Adapter" is the first
// live connection of the device, "Dial-Up Adapter #2" the second; their values
// "<adapter>\TotalBytesRecvd" and "<adapter>\TotalBytesXmit" are the connection's counts (0
// without one). Reading them from StartStat starts a counter and from StopStat stops it; the
// daemon counts always, so all three keys answer the same running totals.
#include <cstring>

#include "advapi/registry_core.h"
#include "host/text.h"
#include "ras/client.h"
#include "util/utf.h"

namespace host::ras {
namespace {

// The connection's counts: received, sent. False when the slot has no connection.
bool SlotCounts(size_t slot, uint64_t& received, uint64_t& sent) {
    std::vector<std::string> connections, stats;
    if (Ask({"CONNS"}, connections) != 0 || connections.size() < slot * 4) return false;
    if (Ask({"STATS", connections[(slot - 1) * 4]}, stats) != 0 || stats.size() != 6) return false;
    sent = ToNumber(stats[0]);
    received = ToNumber(stats[1]);
    return true;
}

bool AdapterValue(std::u16string_view, std::u16string_view value, registry::ValueRow& row) {
    static constexpr std::u16string_view kSecond = u"Dial-Up Adapter #2\\";
    static constexpr std::u16string_view kFirst = u"Dial-Up Adapter\\";
    size_t slot = 0;
    std::u16string_view counter;
    if (value.size() > kSecond.size() && EqualNoCase(value.substr(0, kSecond.size()), kSecond)) {
        slot = 2;
        counter = value.substr(kSecond.size());
    } else if (value.size() > kFirst.size() &&
               EqualNoCase(value.substr(0, kFirst.size()), kFirst)) {
        slot = 1;
        counter = value.substr(kFirst.size());
    } else {
        return false;
    }
    bool receivedAsked = EqualNoCase(counter, u"TotalBytesRecvd");
    if (!receivedAsked && !EqualNoCase(counter, u"TotalBytesXmit")) return false;
    uint64_t received = 0, sent = 0;
    SlotCounts(slot, received, sent);
    // A DWORD, wrapping as the system's counters do.
    DWORD counted = static_cast<DWORD>(receivedAsked ? received : sent);
    row.name = std::u16string(value);
    row.type = REG_DWORD;
    row.size = sizeof counted;
    row.data.resize(sizeof counted);
    std::memcpy(row.data.data(), &counted, sizeof counted);
    return true;
}

const bool kRegistered = [] {
    registry::SetComputedValues(
        HKEY_DYN_DATA, {u"PerfStats\\StatData", u"PerfStats\\StartStat", u"PerfStats\\StopStat"},
        AdapterValue);
    return true;
}();

}  // namespace
}  // namespace host::ras
