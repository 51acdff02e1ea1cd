// CRegSearch: a walk over a key tree that keeps the keys whose values meet the criteria, each
// key before its sub-keys.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialer/core/RegKey.h"

enum RegMatchMode : DWORD {
    REGMATCH_EXACT = 1,   // equal, case-sensitive
    REGMATCH_PREFIX = 2,  // the value begins with the text, case ignored
};

class CRegSearch {
public:
    CRegSearch() { m_results.reserve(99); }

    void AddValueCriterion(LPCTSTR valueName, LPCTSTR text, DWORD required, DWORD mode);
    // The criteria-active flag stays as it was; an empty list passes every key.
    void ClearCriteria() { m_criteria.clear(); }
    void ClearResults() {
        m_results.clear();
        m_count = 0;
    }
    // 1 when at least one key matched. Earlier results stay: callers clear them first.
    BOOL Search(LPCTSTR machine, HKEY hive, LPCTSTR path, BOOL loadValues);
    BOOL Search(HKEY hive, LPCTSTR path, BOOL loadValues) {
        return Search(nullptr, hive, path, loadValues);
    }

    DWORD GetResultCount() const { return m_count; }
    const std::vector<std::unique_ptr<CRegKey>>& GetResults() const { return m_results; }

private:
    struct Criterion {
        TCHAR valueName[256];
        std::unique_ptr<TCHAR[]> text;
        DWORD textLength;
        DWORD type;
        DWORD required;
        DWORD mode;
    };

    void Walk(CRegKey& key);
    bool Matches(CRegKey& key) const;

    std::vector<std::unique_ptr<CRegKey>> m_results;
    BOOL m_bCriteriaActive = FALSE;
    std::vector<Criterion> m_criteria;
    BOOL m_bLoadValues = FALSE;
    DWORD m_count = 0;
};
