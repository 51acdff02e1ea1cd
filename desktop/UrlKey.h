// The URL key of a request text, the part of it that names a page: from two bytes after the
// first '/' (past the "//" of an absolute URL) to the first space or '?', with the query unless
// it starts with "obj=". Both page caches, the desktop one and the handheld one, name pages by
// it; the source needs nothing but the standard library, so the handheld client compiles it in.
#pragma once

#include <cstddef>
#include <string_view>

// The key as a view into text; empty for a text without '/' or one that ends before the key
// would start.
std::string_view McUrlKey(const char* text, size_t length);
