// 8-bit string functions that accept null pointers: null sorts before every string, and two
// nulls are equal.
#pragma once

#include <cstddef>

// Null for null, else a _strdup copy that the caller frees with free().
char* SafeStrDup(const char* text);
int SafeStrCmp(const char* a, const char* b);
int SafeStrICmp(const char* a, const char* b);
int SafeStrNICmp(const char* a, const char* b, size_t count);
