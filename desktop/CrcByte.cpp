// The one-byte check of pages and requests, over the shared CRC-32.
#include "CrcByte.h"

#include <cstring>

#include "Crc32.h"

uint32_t HttpBodyOffset(const char* text, uint32_t length) {
    // Each position is tested for LF LF before CR LF CR LF; a blank line at the very end does
    // not count, since no body follows it.
    for (uint32_t at = 0; at < length; ++at) {
        if (length - at > 2 && text[at] == '\n' && text[at + 1] == '\n') return at + 2;
        if (length - at > 4 && std::memcmp(text + at, "\r\n\r\n", 4) == 0) return at + 4;
    }
    return 0;
}

uint8_t CrcByte(const char* text, uint32_t length, CrcSpan span) {
    uint32_t from = span == CrcSpan::HttpBody ? HttpBodyOffset(text, length) : 0;
    return static_cast<uint8_t>(Crc32(text + from, static_cast<int>(length - from)) & 0xFF);
}
