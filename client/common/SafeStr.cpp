/*
 * The three comparisons settle any pair with a null side in one shared helper, so only two real
 * strings reach the runtime's compare functions.
 */
#include "SafeStr.h"

#include <cstring>

#include "host/text.h"

namespace {

// The order of a pair in which at least one side is null.
int CompareNulls(const char* a, const char* b) {
    if (a == nullptr && b == nullptr) return 0;
    return a == nullptr ? -1 : 1;
}

}  // namespace

char* SafeStrDup(const char* text) {
    return _strdup(text);
}

int SafeStrCmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return CompareNulls(a, b);
    return strcmp(a, b);
}

int SafeStrICmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return CompareNulls(a, b);
    return _stricmp(a, b);
}

int SafeStrNICmp(const char* a, const char* b, size_t count) {
    // Nulls are decided before count matters: null against a string gives -1 even when count is 0.
    if (a == nullptr || b == nullptr) return CompareNulls(a, b);
    return _strnicmp(a, b, count);
}
