// CRegKey: opening a key and loading its sub-keys and values.
#include "dialer/core/RegKey.h"

#include <new>

BOOL CRegKey::Open(const char* machine, HKEY hive, const char* path, short depth, BOOL loadValues,
                   BOOL create, BOOL write) {
    depth_ = depth;
    create_ = create;
    loadValues_ = loadValues;
    loadStatus_ = 1;
    access_ = create || write ? KEY_READ | KEY_WRITE : KEY_READ;
    if (!SetLocation(machine, hive, path)) return FALSE;
    if (OpenKey()) {
        if (!created_) {
            if (loadValues_) LoadValues();
            if (depth_ > 0) LoadSubKeys();
        }
        if (!shared_) CloseKey();
    }
    return status_ == 1 && loadStatus_ == 1;
}

BOOL CRegKey::Reload(short depth, BOOL write) {
    children_.clear();
    values_.clear();
    next_ = 0;
    const std::string machine = machine_, path = path_;
    return Open(machine.c_str(), hive_, path.c_str(), depth, loadValues_, FALSE, write);
}

void CRegKey::LoadSubKeys() {
    DWORD count = 0;
    LONG result = RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        loadStatus_ = 0;
        RecordError(static_cast<DWORD>(result));
        return;
    }
    for (DWORD index = 0; index < count; ++index) {
        char name[256];
        DWORD length = sizeof name;
        result = RegEnumKeyExA(key_, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            loadStatus_ = 0;
            RecordError(static_cast<DWORD>(result));
            return;
        }
        std::string childPath = path_.empty() ? std::string(name) : path_ + "\\" + name;
        // A sub-key whose path would be too long to open is left out.
        if (childPath.size() > kMaxRegPath) continue;
        auto child = std::unique_ptr<CRegKey>(new (std::nothrow) CRegKey);
        if (!child) {
            loadStatus_ = 0;
            RecordError(ERROR_NOT_ENOUGH_MEMORY);
            return;
        }
        child->Open(machine_.c_str(), hive_, childPath.c_str(), static_cast<short>(depth_ - 1),
                    loadValues_, FALSE, FALSE);
        children_.emplace_back(name, std::move(child));
    }
}

void CRegKey::LoadValues() {
    DWORD count = 0, longestName = 0, longestData = 0;
    LONG result = RegQueryInfoKeyA(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &count, &longestName, &longestData, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        loadStatus_ = 0;
        RecordError(static_cast<DWORD>(result));
        return;
    }
    std::vector<char> name(static_cast<size_t>(longestName) + 1);
    std::vector<BYTE> data(static_cast<size_t>(longestData) + 1);
    for (DWORD index = 0; index < count; ++index) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        result = RegEnumValueA(key_, index, name.data(), &nameLength, nullptr, &type, data.data(),
                               &dataLength);
        if (result != ERROR_SUCCESS) {
            loadStatus_ = 0;
            RecordError(static_cast<DWORD>(result));
            return;
        }
        auto value = std::make_unique<CRegValue>();
        value->InitFromData(machine_.c_str(), hive_, path_.c_str(), name.data(), type, data.data(),
                            dataLength);
        values_.emplace_back(name.data(), std::move(value));
    }
}

BOOL CRegKey::GetFirstChild(CRegKey** key) {
    next_ = 0;
    return GetNextChild(key);
}

BOOL CRegKey::GetNextChild(CRegKey** key) {
    if (next_ >= children_.size()) {
        *key = nullptr;
        return FALSE;
    }
    *key = children_[next_++].second.get();
    return TRUE;
}

BOOL CRegKey::FindChild(const char* name, CRegKey** key) {
    *key = nullptr;
    for (auto& [childName, child] : children_)
        if (name != nullptr && childName == name) {
            *key = child.get();
            return TRUE;
        }
    return FALSE;
}

BOOL CRegKey::FindValue(const char* name, CRegValue** value) {
    *value = nullptr;
    for (auto& [valueName, held] : values_)
        if (name != nullptr && valueName == name) {
            *value = held.get();
            return TRUE;
        }
    return FALSE;
}

BOOL CRegKey::RemoveChild(CRegKey* key) {
    if (key == nullptr) return FALSE;
    const std::string name = key->GetKeyName();
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].first == name) {
            children_.erase(children_.begin() + static_cast<long>(i));
            if (next_ > i) --next_;
            return TRUE;
        }
    return FALSE;
}
