// The one-byte check that travels with every page and request delta, so that both ends can tell
// that they start from the same text: the low 8 bits of the CRC-32.
#pragma once

#include <cstdint>

enum class CrcSpan {
    // An HTTP reply: its body, after the first blank line (LF LF or CR LF CR LF) that has at
    // least one byte after it; the whole text when there is none.
    HttpBody,
    // A request: the whole text as stored.
    WholeText,
};

uint8_t CrcByte(const char* text, uint32_t length, CrcSpan span);

// Where the body of an HTTP reply text starts, as CrcByte finds it (0 when it has none).
uint32_t HttpBodyOffset(const char* text, uint32_t length);
