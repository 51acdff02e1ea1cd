// Stands in for the performance-data helper (pdh) as far as dial-up ports go: the counters
// "\RAS Port(COMn)\Bytes Received", "...\Bytes Transmitted", "...\Bytes Received/Sec" and
// "...\Bytes Transmitted/Sec", sampled from the daemon's counts of the connection on the port.
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "host/clock.h"
#include "host/ras.h"
#include "host/text.h"
#include "ras/client.h"
#include "util/codepage.h"
#include "util/utf.h"

namespace host::pdh {
namespace {

// Keeps queries and their counters in one process-wide table and fills the counters with byte
// counts fetched from the daemon. A query is opened first, counters are added to it by path, each
// collection stores a new sample in them, and formatting reads only stored samples. Plain counts
// need one collection, rates need two.
constexpr PDH_STATUS PDH_CSTATUS_INVALID_DATA = static_cast<PDH_STATUS>(0xC0000BBAL);

struct Sample {
    bool present = false;  // the port had a connection
    uint64_t received = 0, sent = 0;
    DWORD tick = 0;
};

enum class Kind { Received, Sent, ReceivedRate, SentRate };

struct Counter {
    PDH_HQUERY query;
    std::string port;
    Kind kind;
    // Both are empty until the first collection; each later one moves last into previous.
    std::optional<Sample> last, previous;
};

// The lock guards all the other fields. Queries and counters draw handles from the same sequence.
struct State {
    std::mutex lock;
    // Only the presence of a key matters; the value is always true.
    std::map<PDH_HQUERY, bool> queries;
    std::map<PDH_HCOUNTER, Counter> counters;
    HANDLE next = 0x100;
};

State& Pdh() {
    static State state;
    return state;
}

// "\RAS Port(COMn)\<counter>": the port and the counter; false for any other path.
bool ParsePath(const std::u16string& path, std::string& port, Kind& kind) {
    static constexpr std::u16string_view kObject = u"\\RAS Port(";
    if (path.size() <= kObject.size() ||
        !EqualNoCase(std::u16string_view(path).substr(0, kObject.size()), kObject))
        return false;
    // For "\RAS Port(COM3)\Bytes Received" the prefix is 10 long and close is 14, so the port is
    // the 4 characters from 10 and the name starts at 16. An empty port is refused.
    size_t close = path.find(u")\\", kObject.size());
    if (close == std::u16string::npos || close == kObject.size()) return false;
    port = WideToUtf8(path.substr(kObject.size(), close - kObject.size()));
    std::u16string_view name = std::u16string_view(path).substr(close + 2);
    static constexpr struct {
        std::u16string_view name;
        Kind kind;
    } kNames[] = {{u"Bytes Received", Kind::Received},
                  {u"Bytes Transmitted", Kind::Sent},
                  {u"Bytes Received/Sec", Kind::ReceivedRate},
                  {u"Bytes Transmitted/Sec", Kind::SentRate}};
    // The whole name has to match, so "Bytes Received/Sec" is not taken for "Bytes Received".
    for (const auto& n : kNames) {
        if (EqualNoCase(name, n.name)) {
            kind = n.kind;
            return true;
        }
    }
    return false;
}

}  // namespace

PDH_STATUS PdhOpenQuery(LPCSTR, DWORD_PTR, PDH_HQUERY* phQuery) {
    if (phQuery == nullptr) return PDH_INVALID_ARGUMENT;
    State& s = Pdh();
    std::lock_guard guard(s.lock);
    *phQuery = s.next++;
    s.queries[*phQuery] = true;
    return 0;
}

// The port is not looked up here; one without a connection shows only when the value is read.
PDH_STATUS PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR,
                          PDH_HCOUNTER* phCounter) {
    if (szFullCounterPath == nullptr || phCounter == nullptr) return PDH_INVALID_ARGUMENT;
    std::string port;
    Kind kind;
    if (!ParsePath(WideArg(szFullCounterPath).Text(), port, kind))
        return PDH_CSTATUS_BAD_COUNTERNAME;
    State& s = Pdh();
    std::lock_guard guard(s.lock);
    if (s.queries.count(hQuery) == 0) return PDH_INVALID_HANDLE;
    *phCounter = s.next++;
    s.counters[*phCounter] = Counter{hQuery, port, kind, {}, {}};
    return 0;
}

PDH_STATUS PdhCollectQueryData(PDH_HQUERY hQuery) {
    State& s = Pdh();
    std::map<std::string, Sample> ports;
    {
        std::lock_guard guard(s.lock);
        if (s.queries.count(hQuery) == 0) return PDH_INVALID_HANDLE;
        // Keyed by port, so two counters on COM3 cost one request.
        for (const auto& [handle, c] : s.counters)
            if (c.query == hQuery) ports[c.port] = Sample{};
    }
    if (ports.empty()) return PDH_NO_DATA;
    // The daemon is asked outside the lock; one sample per port serves all its counters.
    for (auto& [port, sample] : ports) {
        std::vector<std::string> a;
        sample.tick = GetTickCount();
        // An error or an answer of another shape leaves the sample marked as not present.
        if (ras::Ask({"PORTSTATS", port}, a) == 0 && a.size() == 2) {
            sample.present = true;
            sample.received = ras::ToNumber(a[0]);
            sample.sent = ras::ToNumber(a[1]);
        }
    }
    std::lock_guard guard(s.lock);
    // The table is walked again because it may have changed while the lock was free; no reference
    // into it is kept across the requests.
    for (auto& [handle, c] : s.counters) {
        if (c.query != hQuery) continue;
        // This must come before last is overwritten, or both samples would be the same and no rate
        // could be formed.
        c.previous = c.last;
        c.last = ports[c.port];
    }
    return 0;
}

PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat, LPDWORD lpdwType,
                                       PPDH_FMT_COUNTERVALUE pValue) {
    if (pValue == nullptr) return PDH_INVALID_ARGUMENT;
    State& s = Pdh();
    std::lock_guard guard(s.lock);
    auto it = s.counters.find(hCounter);
    if (it == s.counters.end()) return PDH_INVALID_HANDLE;
    const Counter& c = it->second;
    if (lpdwType) *lpdwType = 0;
    // Clears the value first, so that the failure returns below leave zero in it.
    pValue->largeValue = 0;
    if (!c.last) {
        pValue->CStatus = static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA);
        return PDH_INVALID_DATA;
    }
    if (!c.last->present) {
        pValue->CStatus = static_cast<DWORD>(PDH_CSTATUS_NO_INSTANCE);
        return PDH_INVALID_DATA;
    }
    double value = 0;
    bool rate = c.kind == Kind::ReceivedRate || c.kind == Kind::SentRate;
    bool received = c.kind == Kind::Received || c.kind == Kind::ReceivedRate;
    uint64_t now = received ? c.last->received : c.last->sent;
    if (!rate) {
        value = static_cast<double>(now);
    } else {
        // A rate needs two samples of the same connection, some time apart.
        DWORD elapsed = c.previous ? c.last->tick - c.previous->tick : 0;
        uint64_t before = c.previous ? (received ? c.previous->received : c.previous->sent) : 0;
        // A count lower than before means another connection has taken the port, and the unsigned
        // difference would wrap. The tick difference is unsigned too, so it stays right when the
        // tick count wraps once.
        if (!c.previous || !c.previous->present || elapsed == 0 || before > now) {
            pValue->CStatus = static_cast<DWORD>(PDH_CSTATUS_INVALID_DATA);
            return PDH_INVALID_DATA;
        }
        // Ticks are milliseconds: 1000 bytes growing to 4000 over 1500 ms gives 2000 per second.
        value = static_cast<double>(now - before) * 1000.0 / elapsed;
    }
    pValue->CStatus = PDH_CSTATUS_VALID_DATA;
    // Double wins over large when both flags are set, and long is the fallback. Fractions are cut
    // off in the integer forms.
    if (dwFormat & PDH_FMT_DOUBLE)
        pValue->doubleValue = value;
    else if (dwFormat & PDH_FMT_LARGE)
        pValue->largeValue = static_cast<LONGLONG>(value);
    else
        pValue->longValue = static_cast<LONG>(static_cast<LONGLONG>(value));
    return 0;
}

PDH_STATUS PdhCloseQuery(PDH_HQUERY hQuery) {
    State& s = Pdh();
    std::lock_guard guard(s.lock);
    if (s.queries.erase(hQuery) == 0) return PDH_INVALID_HANDLE;
    // The counters go with their query, so their handles are invalid from here on.
    std::erase_if(s.counters, [&](const auto& item) { return item.second.query == hQuery; });
    return 0;
}

}  // namespace host::pdh
