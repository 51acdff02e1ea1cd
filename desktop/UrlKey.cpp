// The URL key of a request text.
#include "UrlKey.h"

#include <cstring>

std::string_view McUrlKey(const char* text, size_t length) {
    const char* slash = static_cast<const char*>(std::memchr(text, '/', length));
    if (slash == nullptr) return {};
    size_t start = static_cast<size_t>(slash - text) + 2;  // past the "//" of an absolute URL
    if (start >= length) return {};
    size_t end = start;
    while (end < length && text[end] != ' ' && text[end] != '?') ++end;
    auto startsObj = [&](size_t at) {
        return length - at >= 4 && std::memcmp(text + at, "obj=", 4) == 0;
    };
    // A query is part of the key unless it starts with "obj=": pages that differ only in their
    // object number share one entry.
    size_t query = 0;
    if (end < length && text[end] == '?' && !startsObj(end + 1)) {
        query = end + 1;
    } else if (end + 1 < length && text[end] == ' ' && text[end + 1] == '?' &&
               !startsObj(end + 2)) {
        query = end + 2;
    }
    if (query != 0) {
        end = query;
        while (end < length && text[end] != ' ' && text[end] != '\r' && text[end] != '\n') ++end;
    }
    return std::string_view(text + start, end - start);
}
