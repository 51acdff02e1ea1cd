// The delta decoder over any old text and delta: it never reads or writes outside either, a
// result is never longer than old and the delta together, and whatever it rebuilds encodes back
// into a delta that rebuilds the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "DeltaCodec.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte says how much of the rest is old text.
    size_t oldLength = (size - 1) * data[0] / 255;
    const char* oldText = reinterpret_cast<const char*>(data + 1);
    const char* delta = oldText + oldLength;
    uint32_t deltaLength = static_cast<uint32_t>(size - 1 - oldLength);
    uint32_t length = 0;
    char* text =
        DeltaDecode(oldText, static_cast<uint32_t>(oldLength), delta, deltaLength, &length);
    if (text == nullptr) return 0;
    Check(length <= oldLength + deltaLength);
    Check(text[length] == '\0');

    uint32_t encodedLength = 0;
    char* encoded =
        DeltaEncode(8, 50, oldText, static_cast<uint32_t>(oldLength), text, length, &encodedLength);
    Check(encoded != nullptr);
    uint32_t againLength = 0;
    char* again = DeltaDecode(oldText, static_cast<uint32_t>(oldLength), encoded, encodedLength,
                              &againLength);
    Check(again != nullptr && againLength == length && std::memcmp(again, text, length) == 0);
    std::free(again);
    std::free(encoded);
    std::free(text);
    return 0;
}
