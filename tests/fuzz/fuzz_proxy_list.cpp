// Internet Explorer's proxy list read and rewritten, and the process name pattern, over any
// text: results within their limits, an HTTP entry where one was merged, and never a crash or
// a hang (the pattern test steps back only to its last '*').
#include <cstddef>
#include <cstdint>
#include <string>

#include "ProxyList.h"
#include "TaskList.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    // Up to the first NUL: the list (and the name); after it: the pattern.
    size_t nul = input.find('\0');
    std::string list = input.substr(0, nul);
    std::string pattern = nul == std::string::npos ? std::string("*") : input.substr(nul + 1);
    pattern = pattern.substr(0, pattern.find('\0'));

    std::string normal = list;
    bool single = proxylist::Normalise(normal);
    Check(!single || normal.find("http=") != std::string::npos);
    std::string host, port;
    int rc = proxylist::HttpProxy(normal, host, port);
    Check(rc == 0 || rc == 1 || rc == -4);
    if (rc == 0) Check(host.size() <= 128 && port.size() <= 32);
    std::string rest = proxylist::WithoutHttp(list);
    if (!rest.empty()) {
        const std::string entry = "http=127.0.0.1:8000";
        std::string merged = proxylist::MergeHttp(rest, entry, data[0] & 1);
        // Merged whole, or (one proxy for ftp, gopher and http) that one proxy alone.
        Check((merged.find(entry) != std::string::npos && merged.size() > rest.size()) ||
              merged == "127.0.0.1:8000");
    }
    MatchPattern(list.c_str(), pattern.c_str());
    return 0;
}
