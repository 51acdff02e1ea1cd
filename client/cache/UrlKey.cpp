// The URL key of a request text.
#include "UrlKey.h"

#include <cstring>

// A query, from its '?', runs up to the first space, CR or LF.
static size_t QueryEnd(const char* text, size_t length, size_t at) {
    while (at < length && text[at] != ' ' && text[at] != '\r' && text[at] != '\n') ++at;
    return at;
}

// The caller must keep at no greater than length, since the unsigned subtraction would otherwise
// wrap and let memcmp read past the text.
static bool StartsObject(const char* text, size_t length, size_t at) {
    return length - at >= 4 && std::memcmp(text + at, "obj=", 4) == 0;
}

const char* UrlKey(const char* text, size_t length, size_t* keyLength) {
    *keyLength = 0;
    const void* slash = std::memchr(text, '/', length);
    if (slash == nullptr) return text;
    size_t start = static_cast<const char*>(slash) - text + 2;
    if (start >= length) return text;
    size_t end = start;
    while (end < length && text[end] != ' ' && text[end] != '?') ++end;
    if (end < length && text[end] == '?' && !StartsObject(text, length, end + 1)) {
        end = QueryEnd(text, length, end + 1);
    } else if (end + 1 < length && text[end] == ' ' && text[end + 1] == '?' &&
               !StartsObject(text, length, end + 2)) {
        // A query set off by one space also counts: "a/b ?x=1" stays whole, space included, while
        // "a/b ?obj=1" gives "a/b".
        end = QueryEnd(text, length, end + 2);
    }
    *keyLength = end - start;
    return text + start;
}
