/*
 * Wraps single registry calls, passing their error codes straight back and keeping no state. Null
 * pointers that the code itself would read or write through are refused with
 * ERROR_INVALID_PARAMETER before the registry is touched.
 */
#include "RegFunctions.h"

#include "host/text.h"

LONG OpenRegKey(HKEY root, LPCWSTR path, HKEY* key, BOOL create) {
    if (key == nullptr) return ERROR_INVALID_PARAMETER;
    if (create) {
        DWORD disposition = 0;
        return RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, key, &disposition);
    }
    return RegOpenKeyExW(root, path, 0, 0, key);
}

LONG SetRegDword(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof(value));
}

LONG SetRegString(HKEY key, LPCWSTR name, LPCWSTR text) {
    if (text == nullptr) return ERROR_INVALID_PARAMETER;
    // The size is in bytes and counts the terminator: "ab" is stored as (2 + 1) * 2 = 6 bytes.
    const DWORD bytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes);
}

LONG QueryRegDword(HKEY key, LPCWSTR name, DWORD* value) {
    if (value == nullptr) return ERROR_INVALID_PARAMETER;
    // A value shorter than 4 bytes reads as its bytes with zeros above them; a failed read
    // leaves the caller's word as it was.
    DWORD read = 0;
    // Offering four bytes makes a longer value fail instead of overrunning the local word.
    DWORD size = sizeof(read);
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size);
    if (rc == ERROR_SUCCESS) *value = read;
    return rc;
}

LONG QueryRegValue(HKEY key, LPCWSTR name, void* buffer, DWORD* size) {
    return RegQueryValueExW(key, name, nullptr, nullptr, static_cast<BYTE*>(buffer), size);
}

LONG RegValueExists(HKEY key, LPCWSTR name, BOOL* exists) {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
    // Present does not mean readable: on ERROR_ACCESS_DENIED *exists is TRUE and that error is
    // returned, so callers must check both.
    const BOOL present = rc != ERROR_INVALID_PARAMETER;
    if (exists != nullptr) *exists = present;
    return present ? rc : ERROR_SUCCESS;
}
