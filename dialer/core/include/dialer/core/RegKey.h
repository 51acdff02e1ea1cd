// CRegKey: a snapshot of a registry key with the sub-keys and values an open loaded. Later
// changes of the registry are seen only after Reload or a new Open.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialer/core/RegKeyBase.h"
#include "dialer/core/RegValue.h"

class CRegKey : public CRegKeyBase {
public:
    // depth: levels of sub-keys to load (0 none, 1 the direct ones, ...).
    BOOL Open(LPCTSTR machine, HKEY hive, LPCTSTR path, short depth, BOOL loadValues, BOOL create,
              BOOL write);
    BOOL Open(HKEY hive, LPCTSTR path, short depth, BOOL loadValues, BOOL create, BOOL write) {
        return Open(nullptr, hive, path, depth, loadValues, create, write);
    }
    // Drops what was loaded and opens the same place again, without create.
    BOOL Reload(short depth, BOOL write);

    // The loaded sub-keys in the order they were enumerated; 0 and null at the end.
    BOOL GetFirstChild(CRegKey** key);
    BOOL GetNextChild(CRegKey** key);
    // Names compared exactly, case included.
    BOOL FindChild(LPCTSTR name, CRegKey** key);
    BOOL FindValue(LPCTSTR name, CRegValue** value);
    // Takes the loaded sub-key of that name out and deletes it; the registry is not touched.
    BOOL RemoveChild(CRegKey* key);

    size_t GetChildCount() const { return m_children.size(); }
    size_t GetValueCount() const { return m_values.size(); }
    int GetLoadStatus() const { return m_loadStatus; }

private:
    void LoadSubKeys();
    void LoadValues();

    std::vector<std::pair<tstring, std::unique_ptr<CRegKey>>> m_children;
    std::vector<std::pair<tstring, std::unique_ptr<CRegValue>>> m_values;
    int m_loadStatus = 1;
    BOOL m_bLoadValues = FALSE;
    short m_depth = 0;
    size_t m_next = 0;
};
