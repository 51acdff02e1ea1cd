// CRegValue: reading a value with its default, creating it when asked, and writing it.
#include "dialer/core/RegValue.h"

#include <cstring>

void CRegValue::Hold(DWORD type, const BYTE* bytes, DWORD length) {
    type_ = type;
    length_ = length;
    data_.assign(static_cast<size_t>(length) + 4, 0);
    if (length > 0) std::memcpy(data_.data(), bytes, length);
}

BOOL CRegValue::OpenDword(const char* machine, HKEY hive, const char* path, const char* name,
                          DWORD defaultValue, BOOL create, BOOL write) {
    return Open(machine, hive, path, name, REG_DWORD, reinterpret_cast<const BYTE*>(&defaultValue),
                sizeof defaultValue, create, write);
}

BOOL CRegValue::OpenString(const char* machine, HKEY hive, const char* path, const char* name,
                           const char* defaultText, BOOL create, BOOL write) {
    const auto* bytes = reinterpret_cast<const BYTE*>(defaultText);
    DWORD length = defaultText != nullptr ? static_cast<DWORD>(std::strlen(defaultText) + 1) : 0;
    return Open(machine, hive, path, name, REG_SZ, bytes, length, create, write);
}

BOOL CRegValue::Open(const char* machine, HKEY hive, const char* path, const char* name, DWORD type,
                     const BYTE* defaultData, DWORD defaultLength, BOOL create, BOOL write) {
    name_ = name != nullptr ? name : "";
    type_ = type;
    create_ = create;
    access_ = create || write ? KEY_READ | KEY_WRITE : KEY_READ;
    state_ = REGDATA_NONE;
    data_.clear();
    length_ = 0;
    if (defaultData != nullptr) {
        Hold(type, defaultData, defaultLength);
        state_ = REGDATA_DEFAULT;
    }
    if (!SetLocation(machine, hive, path)) return FALSE;
    if (OpenKey()) {
        Read();
        if (!shared_) CloseKey();
    }
    return status_ == 1 && state_ != REGDATA_NONE;
}

BOOL CRegValue::Read() {
    if (name_.empty()) {
        if (data_.empty()) state_ = REGDATA_NONE;
        return TRUE;
    }
    DWORD type = 0, size = 0;
    LONG result = RegQueryValueExA(key_, name_.c_str(), nullptr, &type, nullptr, &size);
    if ((result == ERROR_FILE_NOT_FOUND || result == ERROR_INVALID_PARAMETER) && create_) {
        result = RegSetValueExA(key_, name_.c_str(), 0, type_, data_.data(), length_);
        if (result == ERROR_SUCCESS) {
            state_ = REGDATA_DEFAULT_WRITTEN;
            return TRUE;
        }
        state_ = REGDATA_NONE;
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    state_ = REGDATA_NONE;
    // Whatever the type and size stored: a number reads the first four bytes, zero-padded.
    std::vector<BYTE> bytes(static_cast<size_t>(size) + 4, 0);
    if (result == ERROR_SUCCESS)
        result = RegQueryValueExA(key_, name_.c_str(), nullptr, &type, bytes.data(), &size);
    if (result != ERROR_SUCCESS) {
        // The default stays, so the getters still give it.
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    Hold(type, bytes.data(), size);
    state_ = REGDATA_READ;
    return TRUE;
}

void CRegValue::InitFromData(const char* machine, HKEY hive, const char* path, const char* name,
                             DWORD type, const BYTE* data, DWORD length) {
    SetLocation(machine, hive, path);
    name_ = name != nullptr ? name : "";
    create_ = FALSE;
    access_ = KEY_READ;
    Hold(type, data, length);
    state_ = REGDATA_ENUMERATED;
}

DWORD CRegValue::GetDword() const {
    if (data_.empty()) return 0;
    DWORD value;
    std::memcpy(&value, data_.data(), sizeof value);
    return value;
}

std::string CRegValue::GetString() const {
    if (data_.empty()) return {};
    return std::string(reinterpret_cast<const char*>(data_.data()));
}

BOOL CRegValue::Write(DWORD type, DWORD length, const BYTE* bytes) {
    if (!shared_) {
        access_ = KEY_READ | KEY_WRITE;
        if (!OpenKey()) return FALSE;
    }
    LONG result = RegSetValueExA(key_, name_.c_str(), 0, type, bytes, length);
    if (!shared_) CloseKey();
    if (result != ERROR_SUCCESS) {
        RecordError(static_cast<DWORD>(result));
        return FALSE;
    }
    Hold(type, bytes, length);
    return TRUE;
}

BOOL CRegValue::SetDword(DWORD value) {
    if (status_ != 1) return FALSE;
    return Write(REG_DWORD, sizeof value, reinterpret_cast<const BYTE*>(&value));
}

BOOL CRegValue::SetBool(BOOL value) {
    if (status_ != 1 || type_ != REG_DWORD) return FALSE;
    DWORD number = value ? 1 : 0;
    return Write(REG_DWORD, sizeof number, reinterpret_cast<const BYTE*>(&number));
}

BOOL CRegValue::SetString(const char* text) {
    if (text == nullptr) text = "";
    return Write(REG_SZ, static_cast<DWORD>(std::strlen(text) + 1),
                 reinterpret_cast<const BYTE*>(text));
}
