// The dial-up daemon's request reader over any line: it never fails on one, and a line it
// accepts says again exactly what it read once its words are written back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ras.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string line(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    if (!host::ras::ReadRequest(line, words)) return 0;
    Check(!words.empty());
    std::string again;
    for (const std::string& word : words) {
        std::string escaped = host::ras::EscapeWord(word);
        Check(escaped.find(' ') == std::string::npos && escaped.find('\n') == std::string::npos);
        again += (again.empty() ? "" : " ") + escaped;
    }
    std::vector<std::string> back;
    Check(host::ras::ReadRequest(again, back));
    Check(back == words);
    return 0;
}
