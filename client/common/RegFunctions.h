// Thin wrappers over the registry. Each returns the system's error code (0 = success).
#pragma once

#include "host/registry.h"
#include "host/wintypes.h"

// With `create` the key is created when missing (RegCreateKeyExW), else only opened.
LONG OpenRegKey(HKEY root, LPCWSTR path, HKEY* key, BOOL create);
LONG SetRegDword(HKEY key, LPCWSTR name, DWORD value);
// REG_SZ with the terminator stored.
LONG SetRegString(HKEY key, LPCWSTR name, LPCWSTR text);
// Reads at most 4 bytes whatever the value's type.
LONG QueryRegDword(HKEY key, LPCWSTR name, DWORD* value);
LONG QueryRegValue(HKEY key, LPCWSTR name, void* buffer, DWORD* size);
// A size-only query: error 87 means the value is absent (*exists 0, returns 0); any other
// outcome sets *exists to 1 and returns the query's own result.
LONG RegValueExists(HKEY key, LPCWSTR name, BOOL* exists);
