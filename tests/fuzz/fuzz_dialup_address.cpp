// The dial-up entries' name-server address reader over any text: it never reads past the NUL,
// leaves the address alone when it refuses, and accepts exactly four dot-separated parts of one
// to three decimal digits, each at most 255, giving those numbers in order.
//
// Input: the text (cut at its first NUL).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DialupEntries.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// The rule, written another way: split at every dot, then judge the parts.
bool Expected(const std::string& text, BYTE out[4]) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == '.') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    if (parts.size() != 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part.size() > 3) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        out[i] = static_cast<BYTE>(value);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A heap copy of exactly the text and its NUL, so that a read past it is caught.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');

    RASIPADDR address{0xA5, 0xA5, 0xA5, 0xA5};
    const bool parsed = ParseNameServerAddress(copy.data(), address);
    BYTE want[4] = {};
    const bool expected = Expected(text, want);
    Check(parsed == expected);
    if (parsed) {
        Check(address.a == want[0] && address.b == want[1] && address.c == want[2] &&
              address.d == want[3]);
    } else {
        Check(address.a == 0xA5 && address.b == 0xA5 && address.c == 0xA5 && address.d == 0xA5);
    }
    return 0;
}
