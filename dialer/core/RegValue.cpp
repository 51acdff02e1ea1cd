// CRegValue: reading a value with its default, creating it when asked, and writing it.
#include "dialer/core/RegValue.h"

#include <cstring>

// Reads one registry value into memory, falling back to the caller's default, and writes new data
// back. The typed Open methods turn their default into bytes and meet in Open, which holds the
// default, opens the key and lets Read replace it with the stored data or, when asked, store the
// default. The setters meet in Write, which updates the registry before the copy in memory. Both
// paths, and InitFromData, fill the buffer through Hold, whose padding the getters rely on.
void CRegValue::Hold(DWORD type, const BYTE* bytes, DWORD length) {
    m_type = type;
    m_length = length;
    // This overwrites the buffer before the copy, so the bytes passed in must not point into
    // m_data.
    m_data.assign(static_cast<size_t>(length) + 4, 0);
    if (length > 0) std::memcpy(m_data.data(), bytes, length);
}

BOOL CRegValue::OpenDword(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name,
                          DWORD defaultValue, BOOL create, BOOL write) {
    return Open(machine, hive, path, name, REG_DWORD, reinterpret_cast<const BYTE*>(&defaultValue),
                sizeof defaultValue, create, write);
}

BOOL CRegValue::OpenString(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name,
                           LPCTSTR defaultText, BOOL create, BOOL write) {
    const auto* bytes = reinterpret_cast<const BYTE*>(defaultText);
    // The length is in bytes and counts the terminator: "COM1" takes 10 bytes with two-byte
    // characters, 5 with one-byte ones.
    DWORD length = defaultText != nullptr
                       ? static_cast<DWORD>((tstring_view(defaultText).size() + 1) * sizeof(TCHAR))
                       : 0;
    return Open(machine, hive, path, name, REG_SZ, bytes, length, create, write);
}

BOOL CRegValue::OpenBinary(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name,
                           const BYTE* defaultData, DWORD defaultLength, BOOL create, BOOL write) {
    return Open(machine, hive, path, name, REG_BINARY, defaultData,
                defaultData != nullptr ? defaultLength : 0, create, write);
}

BOOL CRegValue::Open(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, DWORD type,
                     const BYTE* defaultData, DWORD defaultLength, BOOL create, BOOL write) {
    m_name = name != nullptr ? name : _T("");
    m_type = type;
    m_bCreate = create;
    // Create needs write access as well, because Read stores the default through this same handle.
    m_access = create || write ? KEY_READ | KEY_WRITE : KEY_READ;
    m_state = REGDATA_NONE;
    m_data.clear();
    m_length = 0;
    // The default is held before anything can fail, so the getters give it even when the location
    // is refused.
    if (defaultData != nullptr) {
        Hold(type, defaultData, defaultLength);
        m_state = REGDATA_DEFAULT;
    }
    if (!SetLocation(machine, hive, path)) return FALSE;
    if (OpenKey()) {
        Read();
        if (!m_bShared) CloseKey();
    }
    // Read's own result is not used: its failures show here as REGDATA_NONE.
    return m_status == 1 && m_state != REGDATA_NONE;
}

BOOL CRegValue::Read() {
    // An empty name is not looked up in the registry; the default, if there is one, stands as the
    // value.
    if (m_name.empty()) {
        if (m_data.empty()) m_state = REGDATA_NONE;
        return TRUE;
    }
    DWORD type = 0, size = 0;
    // The first query passes no buffer and only learns the type and size.
    LONG result = RegQueryValueEx(m_hKey, m_name.c_str(), nullptr, &type, nullptr, &size);
    if ((result == ERROR_FILE_NOT_FOUND || result == ERROR_INVALID_PARAMETER) && m_bCreate) {
        // m_length leaves out the four padding bytes, so they never reach the registry.
        result = RegSetValueEx(m_hKey, m_name.c_str(), 0, m_type, m_data.data(), m_length);
        if (result == ERROR_SUCCESS) {
            m_state = REGDATA_DEFAULT_WRITTEN;
            return TRUE;
        }
        m_state = REGDATA_NONE;
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    m_state = REGDATA_NONE;
    // Whatever the type and size stored: a number reads the first four bytes, zero-padded.
    std::vector<BYTE> bytes(static_cast<size_t>(size) + 4, 0);
    // The size passed is the one just learned, so a value that has grown in between fails with an
    // error instead of being cut.
    if (result == ERROR_SUCCESS)
        result = RegQueryValueEx(m_hKey, m_name.c_str(), nullptr, &type, bytes.data(), &size);
    if (result != ERROR_SUCCESS) {
        // The default stays, so the getters still give it.
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    // The stored type replaces the one asked for, and SetBool later tests it.
    Hold(type, bytes.data(), size);
    m_state = REGDATA_READ;
    return TRUE;
}

void CRegValue::InitFromData(LPCTSTR machine, HKEY hive, LPCTSTR path, LPCTSTR name, DWORD type,
                             const BYTE* data, DWORD length) {
    SetLocation(machine, hive, path);
    m_name = name != nullptr ? name : _T("");
    m_bCreate = FALSE;
    m_access = KEY_READ;
    Hold(type, data, length);
    m_state = REGDATA_ENUMERATED;
}

DWORD CRegValue::GetDword() const {
    if (m_data.empty()) return 0;
    DWORD value;
    // The padding guarantees four bytes here even for shorter data: a single byte 07 reads as 7.
    std::memcpy(&value, m_data.data(), sizeof value);
    return value;
}

tstring CRegValue::GetString() const {
    // The text stops at the first zero character, so a list of strings yields only its first.
    if (m_data.empty()) return {};
    // The data ends in four zero bytes: a text that the value did not end is ended there.
    return tstring(reinterpret_cast<LPCTSTR>(m_data.data()));
}

std::vector<BYTE> CRegValue::GetBinary() const {
    if (m_data.empty()) return {};
    return std::vector<BYTE>(m_data.begin(), m_data.begin() + m_length);
}

BOOL CRegValue::Write(DWORD type, DWORD length, const BYTE* bytes) {
    // An unshared value reopens its key with write access, whatever it was opened with; a shared
    // one writes through the handle it already holds.
    if (!m_bShared) {
        m_access = KEY_READ | KEY_WRITE;
        if (!OpenKey()) return FALSE;
    }
    LONG result = RegSetValueEx(m_hKey, m_name.c_str(), 0, type, bytes, length);
    if (!m_bShared) CloseKey();
    if (result != ERROR_SUCCESS) {
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    // Reached only after a successful write, so a failed one leaves the old data in memory.
    Hold(type, bytes, length);
    return TRUE;
}

BOOL CRegValue::SetDword(DWORD value) {
    if (m_status != 1) return FALSE;
    return Write(REG_DWORD, sizeof value, reinterpret_cast<const BYTE*>(&value));
}

BOOL CRegValue::SetBool(BOOL value) {
    if (m_status != 1 || m_type != REG_DWORD) return FALSE;
    // Any non-zero BOOL is stored as 1.
    DWORD number = value ? 1 : 0;
    return Write(REG_DWORD, sizeof number, reinterpret_cast<const BYTE*>(&number));
}

BOOL CRegValue::SetString(LPCTSTR text) {
    if (text == nullptr) text = _T("");
    return Write(REG_SZ, static_cast<DWORD>((tstring_view(text).size() + 1) * sizeof(TCHAR)),
                 reinterpret_cast<const BYTE*>(text));
}

BOOL CRegValue::SetBinary(const BYTE* bytes, DWORD length) {
    static const BYTE none = 0;
    if (bytes == nullptr) {
        // A null pointer becomes a valid one with length 0, which stores an empty value.
        bytes = &none;
        length = 0;
    }
    return Write(REG_BINARY, length, bytes);
}
