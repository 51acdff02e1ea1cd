/*
 * Scans a byte range for two line feeds with nothing but carriage returns between them. The byte
 * form of FindHttpHeaderEnd does the scan; the other functions only forward to it, choosing which
 * position to return and casting the pointers.
 */
#include "HttpHeader.h"

const BYTE* FindHttpHeaderEnd(const BYTE* start, DWORD length, const BYTE** blankLine) {
    if (blankLine != nullptr) *blankLine = nullptr;
    if (start == nullptr) return nullptr;

    int lineFeeds = 0;
    const BYTE* lineStart = nullptr;
    for (const BYTE* p = start; p < start + length; ++p) {
        if (*p == '\r') continue;
        if (*p != '\n') {
            lineFeeds = 0;
            continue;
        }
        // For "A:1", CR LF CR LF (7 bytes) the line feed at offset 4 sets lineStart to 5, and the
        // one at offset 6 returns start + 7.
        if (++lineFeeds == 1) {
            lineStart = p + 1;
        } else {
            if (blankLine != nullptr) *blankLine = lineStart;
            return p + 1;
        }
    }
    return nullptr;
}

const char* FindHttpHeaderEnd(const char* start, DWORD length, const char** blankLine) {
    const BYTE* line = nullptr;
    const BYTE* end = FindHttpHeaderEnd(reinterpret_cast<const BYTE*>(start), length, &line);
    if (blankLine != nullptr) *blankLine = reinterpret_cast<const char*>(line);
    return reinterpret_cast<const char*>(end);
}

const BYTE* GetHttpHeaderEnd(const BYTE* start, DWORD length) {
    const BYTE* line = nullptr;
    return FindHttpHeaderEnd(start, length, &line) == nullptr ? nullptr : line;
}

const char* GetHttpHeaderEnd(const char* start, DWORD length) {
    return reinterpret_cast<const char*>(
        GetHttpHeaderEnd(reinterpret_cast<const BYTE*>(start), length));
}
