// GetPrivateProfileString and friends: our own reader of 8-bit INI files on the device.
//
// The files are read by the host's one INI reader (util/ini.h). A file name without a folder is
// looked for in the Windows folder, as on Windows.
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/base.h"
#include "host/device.h"
#include "host/files.h"
#include "kernel/files_internal.h"
#include "util/ini.h"

namespace host {
namespace {

// Reads the file; false (error set) when it cannot be opened.
bool Load(LPCSTR fileName, std::vector<IniSection>& sections) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::string name = fileName;
    if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\Windows\\" + name;
    std::filesystem::path hostPath;
    if (DWORD err = MapDevicePathA(name, hostPath)) {
        SetLastError(err);
        return false;
    }
    // A folder opens as a stream but cannot be read; Windows refuses to open it at all.
    std::error_code ec;
    if (std::filesystem::is_directory(hostPath, ec)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        SetLastError(ErrorFromErrno(ENOENT, hostPath));
        return false;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), {});
    } catch (const std::ios_base::failure&) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    sections = ParseIni(text);
    SetLastError(0);
    return true;
}

// A value into the buffer, cut to size - 1 characters.
DWORD PutValue(std::string_view text, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    size_t n = std::min<size_t>(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<DWORD>(n);
}

// A list of NUL-terminated names ending in an empty one. When it does not fit, the names that
// fit (the last one cut) and size - 2, as Windows answers.
DWORD PutList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::string list;
    for (const std::string& name : names) list += name + '\0';
    if (list.size() + 1 <= size) {
        list.copy(buffer, list.size());
        buffer[list.size()] = 0;
        if (list.empty() && size >= 2) buffer[1] = 0;
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    list.copy(buffer, size - 2);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
}

}  // namespace
}  // namespace host

HOSTAPI DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                       LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
    std::vector<host::IniSection> sections;
    bool loaded = host::Load(lpFileName, sections);
    if (lpAppName == nullptr) {
        std::vector<std::string> names;
        for (const auto& s : sections) names.push_back(s.name);
        return host::PutList(names, lpReturnedString, nSize);
    }
    const host::IniSection* section = host::FindIniSection(sections, lpAppName);
    if (lpKeyName == nullptr) {
        std::vector<std::string> keys;
        if (section != nullptr)
            for (const auto& e : section->entries) keys.push_back(e.key);
        return host::PutList(keys, lpReturnedString, nSize);
    }
    if (const host::IniEntry* e = section ? host::FindIniEntry(*section, lpKeyName) : nullptr)
        return host::PutValue(e->value, lpReturnedString, nSize);
    if (loaded) SetLastError(ERROR_FILE_NOT_FOUND);
    std::string fallback = lpDefault != nullptr ? lpDefault : "";
    fallback.erase(fallback.find_last_not_of(' ') + 1);  // Windows drops trailing blanks
    return host::PutValue(fallback, lpReturnedString, nSize);
}

HOSTAPI UINT GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault,
                                   LPCSTR lpFileName) {
    if (lpAppName == nullptr || lpKeyName == nullptr) return static_cast<UINT>(nDefault);
    char text[64];
    DWORD n = GetPrivateProfileStringA(lpAppName, lpKeyName, "\x01", text, sizeof text, lpFileName);
    if (n == 1 && text[0] == '\x01') return static_cast<UINT>(nDefault);
    // The leading decimal digits, optionally signed; anything else reads as 0.
    const char* p = text;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    UINT value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<UINT>(*p - '0');
    return negative ? 0u - value : value;
}

HOSTAPI DWORD GetPrivateProfileSectionNamesA(LPSTR lpszReturnBuffer, DWORD nSize,
                                             LPCSTR lpFileName) {
    return GetPrivateProfileStringA(nullptr, nullptr, nullptr, lpszReturnBuffer, nSize, lpFileName);
}
