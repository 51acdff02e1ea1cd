// HVCache's helpers over HTTP request texts: binary POST bodies, the Accept-Encoding line and
// taking a header line out.
#include <cstring>

#include "HVCache.h"
#include "host/text.h"

HVCACHE_API int fnIsBinaryPOST(const char* text, int length) {
    if (text == nullptr || length < 5 || std::memcmp(text, "POST ", 5) != 0) return 0;
    for (int at = length - 1; at >= 0; --at) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c >= 0x7F) return 1;
    }
    return 0;
}

HVCACHE_API const char* fnGetAcceptEncoding(const char* text, int length) {
    if (text == nullptr) return nullptr;
    static const char kName[] = "Accept-Encoding";
    const size_t nameLength = sizeof kName - 1;
    int at = 0;
    while (at < length && text[at] != '\0') {
        int end = at;
        while (end < length && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') ++end;
        if (end == at) return nullptr;  // the blank line that ends the header
        // A line is looked at through its first 255 characters.
        size_t seen = static_cast<size_t>(end - at) < 255 ? static_cast<size_t>(end - at) : 255;
        if (seen >= nameLength && _strnicmp(text + at, kName, nameLength) == 0) return text + at;
        if (end < length && text[end] == '\r') {
            at = end + 2;
        } else if (end < length && text[end] == '\n') {
            at = end + 1;
        } else {
            return nullptr;  // the NUL or the end of the text
        }
    }
    return nullptr;
}

HVCACHE_API int fndeleteHTTPline(char* text, int length, char* line) {
    if (text == nullptr || line == nullptr || line < text || line >= text + length) return 0;
    char* end = text + length;
    for (char* at = line; at + 1 < end; ++at) {
        if (at[0] == '\r' && at[1] == '\n') {
            char* rest = at + 2;
            std::memmove(line, rest, static_cast<size_t>(end - rest));
            return length - static_cast<int>(rest - line);
        }
    }
    return 0;
}
