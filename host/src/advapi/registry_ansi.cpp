// The A forms of the registry calls: 8-bit text in code page 1252, converted to and from the
// UTF-16 that the registry keeps. Each byte is one UTF-16 unit and back, so sizes convert
// exactly: n bytes of A text are 2n bytes of W text.
#include <cstring>

#include "advapi/registry_core.h"
#include "host/registry.h"
#include "util/codepage.h"

namespace {

namespace reg = host::registry;

// Text data as stored (UTF-16 bytes, little-endian) to 8-bit: one byte per unit, so that the
// data is as long as the size the A form reports; an odd last byte counts as a unit of its own,
// and each unit of a surrogate pair becomes a '?' of its own.
std::vector<BYTE> NarrowData(const std::vector<BYTE>& wide) {
    std::vector<BYTE> narrow((wide.size() + 1) / 2);
    for (size_t i = 0; i < narrow.size(); ++i) {
        char16_t unit = wide[2 * i];
        if (2 * i + 1 < wide.size()) unit |= static_cast<char16_t>(wide[2 * i + 1] << 8);
        narrow[i] = static_cast<BYTE>(host::WideToAnsi(std::u16string_view(&unit, 1))[0]);
    }
    return narrow;
}

std::vector<BYTE> WideData(const BYTE* narrow, DWORD size) {
    std::vector<BYTE> out(size_t{size} * 2);
    for (DWORD i = 0; i < size; ++i) {
        char16_t unit = host::AnsiChar(narrow[i]);
        out[2 * i] = static_cast<BYTE>(unit & 0xFF);
        out[2 * i + 1] = static_cast<BYTE>(unit >> 8);
    }
    return out;
}

// The value's data as the A form sees it.
void NarrowRow(reg::ValueRow& row, bool withData) {
    if (!reg::IsText(row.type)) return;
    row.size = (row.size + 1) / 2;
    if (withData) row.data = NarrowData(row.data);
}

}  // namespace

HOSTAPI LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                             LPDWORD lpdwDisposition) {
    return RegCreateKeyExW(hKey, host::WideArg(lpSubKey), 0, nullptr, 0, samDesired,
                           lpSecurityAttributes, phkResult, lpdwDisposition);
}

HOSTAPI LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return RegOpenKeyExW(hKey, host::WideArg(lpSubKey), 0, samDesired, phkResult);
}

HOSTAPI LONG RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegCreateKeyW(hKey, host::WideArg(lpSubKey), phkResult);
}

HOSTAPI LONG RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return RegOpenKeyW(hKey, host::WideArg(lpSubKey), phkResult);
}

HOSTAPI LONG RegConnectRegistryA(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult) {
    return RegConnectRegistryW(host::WideArg(lpMachineName), hKey, phkResult);
}

HOSTAPI LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                              LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    reg::ValueRow row;
    bool withData = lpData != nullptr;
    LONG rc = reg::QueryValue(hKey, host::WideArg(lpValueName).Text(), withData, row);
    if (rc == ERROR_FILE_NOT_FOUND && !withData) return ERROR_INVALID_PARAMETER;
    if (rc != ERROR_SUCCESS) return rc;
    NarrowRow(row, withData);
    return reg::Deliver(row.type, row.data.data(), row.size, lpType, lpData, lpcbData);
}

HOSTAPI LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                            DWORD cbData) {
    host::WideArg name(lpValueName);
    if (!reg::IsText(dwType) || lpData == nullptr)
        return RegSetValueExW(hKey, name, 0, dwType, lpData, cbData);
    std::vector<BYTE> wide = WideData(lpData, cbData);
    return RegSetValueExW(hKey, name, 0, dwType, wide.data(), static_cast<DWORD>(wide.size()));
}

HOSTAPI LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    return RegDeleteValueW(hKey, host::WideArg(lpValueName));
}

HOSTAPI LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return RegDeleteKeyW(hKey, host::WideArg(lpSubKey));
}

HOSTAPI LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD,
                           LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    std::u16string name;
    uint64_t written = 0;
    if (LONG rc = reg::EnumKey(hKey, dwIndex, name, written)) return rc;
    if (LONG rc = reg::PutName(std::string_view(host::WideToAnsi(name)), lpName, lpcchName))
        return rc;
    reg::PutNoClass(lpClass, lpcchClass);
    reg::PutFileTime(written, lpftLastWriteTime);
    return ERROR_SUCCESS;
}

HOSTAPI LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

HOSTAPI LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                           LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
    reg::ValueRow row;
    bool withData = lpData != nullptr;
    if (LONG rc = reg::EnumValue(hKey, dwIndex, withData, row)) return rc;
    if (LONG rc =
            reg::PutName(std::string_view(host::WideToAnsi(row.name)), lpValueName, lpcchValueName))
        return rc;
    NarrowRow(row, withData);
    return reg::Deliver(row.type, row.data.data(), row.size, lpType, lpData, lpcbData);
}

HOSTAPI LONG RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                              LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                              LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen,
                              LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                              LPFILETIME lpftLastWriteTime) {
    // Names are as long in 1252 as in UTF-16, and data sizes are those of the W form, which
    // are never smaller: so the W answer serves.
    LONG rc = RegQueryInfoKeyW(hKey, nullptr, nullptr, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                               lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                               lpcbSecurityDescriptor, lpftLastWriteTime);
    if (rc == ERROR_SUCCESS) reg::PutNoClass(lpClass, lpcchClass);
    return rc;
}
