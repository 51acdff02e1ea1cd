// The host's one hash of bytes: 64-bit FNV-1a, for names that must fit a fixed length and for
// the keys of the display's caches. Not for anything an attacker may choose to collide.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;

// A second, independent hash of the same bytes comes from another basis.
constexpr uint64_t Fnv1a(std::string_view bytes, uint64_t basis = kFnvOffsetBasis) {
    uint64_t h = basis;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

}  // namespace host
