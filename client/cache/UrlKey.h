// The URL key of a request text, the part of its URL that names a page: from two bytes after
// the first '/' (past the "//" of an absolute URL) to the first space or '?', with the query
// when it does not start with "obj=".
#pragma once

#include <cstddef>

// The key's first byte in text and its length in *keyLength; an empty key (no '/', or a text
// that ends before the key would start) gives *keyLength 0.
const char* UrlKey(const char* text, size_t length, size_t* keyLength);
