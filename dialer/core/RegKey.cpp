// CRegKey: opening a key and loading its sub-keys and values.
#include "dialer/core/RegKey.h"

#include <iterator>
#include <new>

// The depth is the number of sub-key levels to load: 0 reads no sub-keys, 2 reads children and
// grandchildren. The result is TRUE only when both the opening (m_status) and the loading
// (m_loadStatus) succeeded.
BOOL CRegKey::Open(LPCTSTR machine, HKEY hive, LPCTSTR path, short depth, BOOL loadValues,
                   BOOL create, BOOL write) {
    m_depth = depth;
    m_bCreate = create;
    m_bLoadValues = loadValues;
    m_loadStatus = 1;
    // Asking for creation implies write access, even when write is FALSE.
    m_access = create || write ? KEY_READ | KEY_WRITE : KEY_READ;
    if (!SetLocation(machine, hive, path)) return FALSE;
    if (OpenKey()) {
        // A key that OpenKey has just created has no values or sub-keys yet, so there is nothing
        // to load.
        if (!m_bCreated) {
            if (m_bLoadValues) LoadValues();
            if (m_depth > 0) LoadSubKeys();
        }
        // What was loaded stays in memory after the handle is closed; a shared key keeps its
        // handle and root open for further use.
        if (!m_bShared) CloseKey();
    }
    return m_status == 1 && m_loadStatus == 1;
}

// Destroys the loaded children and values, so pointers obtained earlier from FindChild, FindValue
// or the child walk must not be used afterwards. Creation is switched off, so a key deleted
// meanwhile is not made again.
BOOL CRegKey::Reload(short depth, BOOL write) {
    m_children.clear();
    m_values.clear();
    m_next = 0;
    // Copies, because SetLocation assigns to both members while it still reads its arguments.
    const tstring machine = m_machine, path = m_path;
    return Open(machine.c_str(), m_hive, path.c_str(), depth, m_bLoadValues, FALSE, write);
}

void CRegKey::LoadSubKeys() {
    DWORD count = 0;
    LONG result = RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        m_loadStatus = 0;
        RecordError(static_cast<DWORD>(result));
        return;
    }
    for (DWORD index = 0; index < count; ++index) {
        // A registry key name has at most 255 characters, which leaves room for the terminator.
        TCHAR name[256];
        // Reset on each pass, because the call replaces the size with the length of the name it
        // returned.
        DWORD length = static_cast<DWORD>(std::size(name));
        result = RegEnumKeyEx(m_hKey, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result != ERROR_SUCCESS) {
            m_loadStatus = 0;
            RecordError(static_cast<DWORD>(result));
            return;
        }
        // Below the root of a hive the path is empty, and the child's path must not begin with a
        // backslash.
        tstring childPath = m_path.empty() ? tstring(name) : m_path + _T("\\") + name;
        // A sub-key whose path would be too long to open is left out.
        if (childPath.size() > kMaxRegPath) continue;
        auto child = std::unique_ptr<CRegKey>(new (std::nothrow) CRegKey);
        if (!child) {
            m_loadStatus = 0;
            RecordError(ERROR_NOT_ENOUGH_MEMORY);
            return;
        }
        // The recursion ends when the depth passed down reaches 0. Children are opened read-only.
        // A child that fails to open is still listed; the failure is kept in the child's own
        // status and leaves this key's m_loadStatus alone.
        child->Open(m_machine.c_str(), m_hive, childPath.c_str(), static_cast<short>(m_depth - 1),
                    m_bLoadValues, FALSE, FALSE);
        m_children.emplace_back(name, std::move(child));
    }
}

void CRegKey::LoadValues() {
    DWORD count = 0, longestName = 0, longestData = 0;
    LONG result = RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &count, &longestName, &longestData, nullptr, nullptr);
    if (result != ERROR_SUCCESS) {
        m_loadStatus = 0;
        RecordError(static_cast<DWORD>(result));
        return;
    }
    // The reported longest name excludes the terminator, hence the extra character.
    std::vector<TCHAR> name(static_cast<size_t>(longestName) + 1);
    std::vector<BYTE> data(static_cast<size_t>(longestData) + 1);
    for (DWORD index = 0; index < count; ++index) {
        // Both sizes are set again for each value, because the call overwrites them; a 3-character
        // name would otherwise leave room for only 3 in the next pass.
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD dataLength = static_cast<DWORD>(data.size());
        DWORD type = 0;
        result = RegEnumValue(m_hKey, index, name.data(), &nameLength, nullptr, &type, data.data(),
                              &dataLength);
        if (result != ERROR_SUCCESS) {
            // Values read before the failure stay in the list, but Open then returns FALSE.
            m_loadStatus = 0;
            RecordError(static_cast<DWORD>(result));
            return;
        }
        auto value = std::make_unique<CRegValue>();
        value->InitFromData(m_machine.c_str(), m_hive, m_path.c_str(), name.data(), type,
                            data.data(), dataLength);
        m_values.emplace_back(name.data(), std::move(value));
    }
}

BOOL CRegKey::GetFirstChild(CRegKey** key) {
    // There is one cursor per key, so a second walk started inside a first one disturbs it.
    m_next = 0;
    return GetNextChild(key);
}

// The returned child stays owned by this key. At the end the pointer is set to null and the cursor
// stays put.
BOOL CRegKey::GetNextChild(CRegKey** key) {
    if (m_next >= m_children.size()) {
        *key = nullptr;
        return FALSE;
    }
    *key = m_children[m_next++].second.get();
    return TRUE;
}

BOOL CRegKey::FindChild(LPCTSTR name, CRegKey** key) {
    *key = nullptr;
    // Names must match exactly, including case; a null name matches nothing.
    for (auto& [childName, child] : m_children)
        if (name != nullptr && childName == name) {
            *key = child.get();
            return TRUE;
        }
    return FALSE;
}

// An empty name finds the key's default value, which the registry lists under an empty name.
BOOL CRegKey::FindValue(LPCTSTR name, CRegValue** value) {
    *value = nullptr;
    for (auto& [valueName, held] : m_values)
        if (name != nullptr && valueName == name) {
            *value = held.get();
            return TRUE;
        }
    return FALSE;
}

// Drops the child from memory only; the registry is not touched. The match is by name, and the
// removed child is destroyed, so a pointer to it is dead after TRUE.
BOOL CRegKey::RemoveChild(CRegKey* key) {
    if (key == nullptr) return FALSE;
    const tstring name = key->GetKeyName();
    for (size_t i = 0; i < m_children.size(); ++i)
        if (m_children[i].first == name) {
            m_children.erase(m_children.begin() + static_cast<long>(i));
            // Keeps a running walk in step: with m_next at 3, removing index 1 shifts the next
            // child to index 2, so it is not skipped.
            if (m_next > i) --m_next;
            return TRUE;
        }
    return FALSE;
}
