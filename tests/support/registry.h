// Registry values that tests set up before they run and read back after: wide paths, below
// HKEY_CURRENT_USER unless a root is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/win32.h"

namespace testing_support::registry {

// A value as it is stored: rc is the failure to open its key or read it (ERROR_SUCCESS when
// read), and then it has no type and no bytes.
struct Value {
    LONG rc = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> bytes;
};

// Creates the key and the keys above it where missing; a failure fails the test.
void CreateKey(const std::u16string& path, HKEY root = HKEY_CURRENT_USER);
// Stores a value, creating its key and the keys above it; a failure fails the test. A null
// `name` is the key's default value.
void Set(const std::u16string& path, const char16_t* name, DWORD type, const void* data, DWORD size,
         HKEY root = HKEY_CURRENT_USER);
void SetDword(const std::u16string& path, const char16_t* name, DWORD value,
              HKEY root = HKEY_CURRENT_USER);
// The text with its terminating zero, as REG_SZ.
void SetString(const std::u16string& path, const char16_t* name, std::u16string_view text,
               HKEY root = HKEY_CURRENT_USER);

Value Read(const std::u16string& path, const char16_t* name, HKEY root = HKEY_CURRENT_USER);
bool KeyExists(const std::u16string& path, HKEY root = HKEY_CURRENT_USER);

// These leave alone what is not there.
void DeleteValue(const std::u16string& path, const char16_t* name, HKEY root = HKEY_CURRENT_USER);
void DeleteKey(const std::u16string& path, HKEY root = HKEY_CURRENT_USER);

}  // namespace testing_support::registry
