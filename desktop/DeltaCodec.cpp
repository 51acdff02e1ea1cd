// The delta codec: a bounded diagonal search for the next match (no index of old), and a decoder
// that checks every count it reads against what is left of old and of the delta.
#include "DeltaCodec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Every result is built in one of these: when an append needs more room than there is, the
// room becomes length + needed + 8192; it is never given back.
struct GrowBuffer {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;

    ~GrowBuffer() { std::free(data); }

    bool Reserve(size_t needed) {
        if (length + needed <= capacity) return true;
        size_t room = length + needed + 8192;
        char* grown = static_cast<char*>(std::realloc(data, room));
        if (grown == nullptr) return false;
        data = grown;
        capacity = room;
        return true;
    }
    bool Append(const void* bytes, size_t count) {
        if (!Reserve(count)) return false;
        if (count != 0) std::memcpy(data + length, bytes, count);
        length += count;
        return true;
    }
    bool AppendNumber(uint32_t value) {
        unsigned char digits[5];
        return Append(digits, DeltaPutNumber(value, digits));
    }
    // Appends the NUL that follows every result and hands the data over.
    char* Finish(uint32_t* outLength) {
        if (!Reserve(1)) return nullptr;
        data[length] = '\0';
        *outLength = static_cast<uint32_t>(length);
        char* result = data;
        data = nullptr;
        return result;
    }
};

struct Match {
    bool found = false;
    size_t length = 0;  // bytes of whole equal words
    size_t skip = 0;    // distance of the match from the position in old
    size_t insert = 0;  // distance of the match from the position in new
};

// Bytes covered by equal 4-byte words from a and b, counting only words that lie wholly inside
// both inputs.
size_t EqualWordBytes(const unsigned char* a, size_t aLeft, const unsigned char* b, size_t bLeft) {
    size_t words = std::min(aLeft, bLeft) / 4;
    size_t equal = 0;
    while (equal < words && std::memcmp(a + equal * 4, b + equal * 4, 4) == 0) ++equal;
    return equal * 4;
}

// The best match from old[o] and new[n]. Blocks of step x step bytes are scanned in diagonal
// bands (old offset a + new offset b = d, larger a first); the first band that holds any match
// ends the search, and within it the highest score wins, the first found on a tie. The score
// prefers long matches and charges an inserted byte twice what a skipped one costs.
Match FindMatch(const unsigned char* oldBytes, size_t oldLength, size_t o,
                const unsigned char* newBytes, size_t newLength, size_t n, size_t minMatch,
                size_t step) {
    const size_t oldRest = oldLength - o, newRest = newLength - n;
    const size_t span = std::max(oldRest, newRest);
    const unsigned char* oldAt = oldBytes + o;
    const unsigned char* newAt = newBytes + n;
    Match best;
    long long bestScore = 0;
    for (size_t d = 0; d <= span; d += step) {
        for (size_t a = d;; a -= step) {
            size_t b = d - a;
            if (a < oldRest && b < newRest) {
                size_t aEnd = std::min(a + step, oldRest), bEnd = std::min(b + step, newRest);
                for (size_t x = a; x < aEnd; ++x) {
                    // The first old byte of a block is not tried against the first new byte.
                    size_t y = x == a ? b + 1 : b;
                    while (y < bEnd) {
                        const void* hit = std::memchr(newAt + y, oldAt[x], bEnd - y);
                        if (hit == nullptr) break;
                        y = static_cast<size_t>(static_cast<const unsigned char*>(hit) - newAt);
                        size_t length =
                            EqualWordBytes(oldAt + x, oldRest - x, newAt + y, newRest - y);
                        if (length >= minMatch) {
                            long long score = static_cast<long long>(length / 4) -
                                              2 * static_cast<long long>(y) -
                                              static_cast<long long>(x);
                            if (!best.found || score > bestScore) {
                                best = {true, length, x, y};
                                bestScore = score;
                            }
                        }
                        ++y;
                    }
                }
            }
            if (a < step) break;
        }
        if (best.found) break;
    }
    return best;
}

size_t CommonRun(const unsigned char* a, size_t aLeft, const unsigned char* b, size_t bLeft) {
    size_t most = std::min(aLeft, bLeft), run = 0;
    while (run < most && a[run] == b[run]) ++run;
    return run;
}

enum class NumberRead { Ok, Short, Bad };

// One base-128 number from p; Short when the delta ends inside it, Bad when it runs past five
// bytes or 32 bits.
NumberRead ReadNumber(const unsigned char*& p, const unsigned char* end, uint32_t& value) {
    uint64_t accumulated = 0;
    for (int count = 1; count <= 5; ++count) {
        if (p == end) return NumberRead::Short;
        unsigned char byte = *p++;
        accumulated = accumulated * 128 + (byte & 0x7F);
        if (byte & 0x80) {
            if (accumulated > 0xFFFFFFFFu) return NumberRead::Bad;
            value = static_cast<uint32_t>(accumulated);
            return NumberRead::Ok;
        }
    }
    return NumberRead::Bad;
}

}  // namespace

uint32_t DeltaPutNumber(uint32_t value, unsigned char* out) {
    unsigned char groups[5];
    uint32_t count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    for (uint32_t i = 0; i < count; ++i) out[i] = groups[count - 1 - i];
    out[count - 1] |= 0x80;
    return count;
}

char* DeltaEncode(uint32_t minMatch, uint32_t step, const char* oldText, uint32_t oldLength,
                  const char* newText, uint32_t newLength, uint32_t* outLength,
                  DeltaIdentical identical) {
    *outLength = 0;
    const auto* oldBytes = reinterpret_cast<const unsigned char*>(oldText);
    const auto* newBytes = reinterpret_cast<const unsigned char*>(newText);
    if (step == 0) step = 1;
    GrowBuffer out;
    if (!out.Reserve(newLength)) return nullptr;

    size_t copy = CommonRun(oldBytes, oldLength, newBytes, newLength);
    size_t o = copy, n = copy;
    if (identical == DeltaIdentical::NoBuffer && o == oldLength && n == newLength) return nullptr;
    while (o < oldLength && n < newLength) {
        Match match = FindMatch(oldBytes, oldLength, o, newBytes, newLength, n, minMatch, step);
        if (!match.found) match = {false, 0, oldLength - o, newLength - n};
        if (!out.AppendNumber(static_cast<uint32_t>(copy)) ||
            !out.AppendNumber(static_cast<uint32_t>(match.skip)) ||
            !out.AppendNumber(static_cast<uint32_t>(match.insert)) ||
            !out.Append(newBytes + n, match.insert)) {
            return nullptr;
        }
        copy = match.length;
        o += match.skip + match.length;
        n += match.insert + match.length;
        size_t run = CommonRun(oldBytes + o, oldLength - o, newBytes + n, newLength - n);
        copy += run;
        o += run;
        n += run;
    }
    // The last copy up to the end of old is implied; when new ended first, the rest of old is
    // skipped so that nothing of it is appended.
    if (o != oldLength || n != newLength) {
        if (!out.AppendNumber(static_cast<uint32_t>(copy)) ||
            !out.AppendNumber(static_cast<uint32_t>(oldLength - o)) ||
            !out.AppendNumber(static_cast<uint32_t>(newLength - n)) ||
            !out.Append(newBytes + n, newLength - n)) {
            return nullptr;
        }
    }
    return out.Finish(outLength);
}

char* DeltaDecode(const char* oldText, uint32_t oldLength, const char* delta, uint32_t deltaLength,
                  uint32_t* outLength) {
    *outLength = 0;
    const auto* oldBytes = reinterpret_cast<const unsigned char*>(oldText);
    const auto* p = reinterpret_cast<const unsigned char*>(delta);
    const unsigned char* end = p + deltaLength;
    GrowBuffer out;
    if (!out.Reserve(oldLength)) return nullptr;
    size_t at = 0;  // read position in old
    while (end - p >= 3) {
        uint32_t copy = 0, skip = 0, insert = 0;
        NumberRead read = ReadNumber(p, end, copy);
        if (read == NumberRead::Ok) read = ReadNumber(p, end, skip);
        if (read == NumberRead::Ok) read = ReadNumber(p, end, insert);
        if (read == NumberRead::Bad) return nullptr;
        // A triple cut short by the end of the delta ends it; the rest of old follows.
        if (read == NumberRead::Short || insert > static_cast<size_t>(end - p)) break;
        if (static_cast<uint64_t>(copy) + skip > oldLength - at) return nullptr;
        if (!out.Reserve(static_cast<size_t>(copy) + insert)) return nullptr;
        out.Append(oldBytes + at, copy);
        at += static_cast<size_t>(copy) + skip;
        out.Append(p, insert);
        p += insert;
    }
    if (!out.Append(oldBytes + at, oldLength - at)) return nullptr;
    return out.Finish(outLength);
}
