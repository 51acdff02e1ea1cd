// The proxy relay's request reader over any bytes from a browser, cut into reads of any size:
// no crash, nothing taken after the end, every host connection with a host and a port, every
// rewritten request with the device line after its request line, and no byte more going to the
// host than the browser sent plus what the rewriting adds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RequestReader.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte chooses an optimised relay or not, the second the size of the reads.
    const bool optimised = data[0] & 1;
    const size_t step = 1 + data[1] % 64;
    data += 2;
    size -= 2;
    const std::string deviceLine = DeviceLine(5, 2, 7);
    CRequestReader reader(optimised ? "server.example" : nullptr, 8401, deviceLine);

    std::vector<RelayAction> actions;
    size_t hostBytes = 0;
    size_t connects = 0;
    for (size_t at = 0; at < size; at += step) {
        const size_t length = size - at < step ? size - at : step;
        const bool endedBefore = reader.Ended();
        actions.clear();
        reader.Feed(reinterpret_cast<const char*>(data) + at, length, actions);
        if (endedBefore) Check(actions.empty());
        for (size_t i = 0; i < actions.size(); ++i) {
            const RelayAction& a = actions[i];
            switch (a.kind) {
                case RelayAction::Connect:
                    ++connects;
                    Check(!a.target.host.empty());
                    Check(a.target.port >= 1 && a.target.port <= 65535);
                    break;
                case RelayAction::ToHost:
                    Check(!a.bytes.empty());
                    hostBytes += a.bytes.size();
                    // A request right after its connection has the device line right after its
                    // request line.
                    if (i > 0 && actions[i - 1].kind == RelayAction::Connect) {
                        const size_t line = a.bytes.find(deviceLine);
                        Check(line != std::string::npos && a.bytes.find('\n') == line + 1);
                    }
                    break;
                case RelayAction::ToBrowser:
                    Check(a.bytes == PROXY_CONNECT_ANSWER);
                    break;
                case RelayAction::End:
                    Check(i + 1 == actions.size());
                    Check(reader.Ended());
                    break;
            }
        }
    }
    // Each request adds at most its device line and the spaces between its three words.
    Check(hostBytes <= size + connects * deviceLine.size());
    return 0;
}
