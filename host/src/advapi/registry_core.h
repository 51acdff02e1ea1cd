// What the A and W registry calls share: names arrive here as UTF-16 and data as the bytes to
// store, and each call answers a Windows error number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "advapi/registry_store.h"
#include "host/registry.h"

namespace host::registry {

// Opens (or, with create, creates) hKey's sub-key and gives a new handle to it.
LONG OpenKey(HKEY hKey, std::u16string_view subKey, bool create, REGSAM sam, PHKEY result,
             LPDWORD disposition);
LONG CloseKey(HKEY hKey);
LONG Connect(std::u16string_view machine, HKEY hKey, PHKEY result);
// ERROR_FILE_NOT_FOUND for a missing value; the callers turn that into 87 where the
// size-only form asks for it.
LONG QueryValue(HKEY hKey, std::u16string_view name, bool withData, ValueRow& row);
LONG SetValue(HKEY hKey, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
LONG DeleteValue(HKEY hKey, std::u16string_view name);
LONG DeleteKey(HKEY hKey, std::u16string_view subKey);
LONG EnumKey(HKEY hKey, DWORD index, std::u16string& name, uint64_t& written);
LONG EnumValue(HKEY hKey, DWORD index, bool withData, ValueRow& row);
LONG QueryInfo(HKEY hKey, KeyInfo& info);
// The descriptor kept with a key, self-relative; empty when it has none.
LONG SetKeySecurity(HKEY hKey, const std::vector<BYTE>& descriptor);
LONG GetKeySecurity(HKEY hKey, std::vector<BYTE>& descriptor);
// The self-relative bytes of a descriptor in either form (security.cpp).
std::vector<BYTE> SelfRelative(const void* descriptor);

// Values that are computed (HKEY_DYN_DATA, HKEY_PERFORMANCE_DATA, the performance counters'
// names): the provider answers a value of one of its keys, named by their paths below the root
// (an empty path is the root itself). The keys themselves are ordinary keys of the database,
// so they open, enumerate and close as any other; only their values come from the provider
// (true with the row filled, false for a missing value). With valueNames, only those values are
// the provider's, and the keys' other values are stored ones. Registered at load, before any
// thread reads the registry.
using ComputedValue = bool (*)(std::u16string_view keyPath, std::u16string_view value,
                               ValueRow& row);
void SetComputedValues(HKEY root, std::vector<std::u16string> keyPaths, ComputedValue provider,
                       std::vector<std::u16string> valueNames = {});

// The data-buffer rule of RegQueryValueEx and RegEnumValue: without a buffer only the size;
// with one that is too small, 234 and the size needed.
LONG Deliver(DWORD type, const BYTE* data, DWORD size, LPDWORD lpType, LPBYTE lpData,
             LPDWORD lpcbData);
void PutFileTime(uint64_t time, LPFILETIME out);

// Copies a name with its terminator into a buffer of *count characters; 234 when it does not
// fit. On success *count is the name's length.
template <class Char>
LONG PutName(std::basic_string_view<Char> name, Char* buffer, LPDWORD count) {
    if (buffer == nullptr || count == nullptr) return ERROR_INVALID_PARAMETER;
    if (name.size() + 1 > *count) return ERROR_MORE_DATA;
    name.copy(buffer, name.size());
    buffer[name.size()] = 0;
    *count = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Keys have no class here: an empty one.
template <class Char>
void PutNoClass(Char* lpClass, LPDWORD lpcchClass) {
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) lpClass[0] = 0;
    if (lpcchClass != nullptr) *lpcchClass = 0;
}

// Types whose data is text, converted between the A and W forms.
inline bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace host::registry
