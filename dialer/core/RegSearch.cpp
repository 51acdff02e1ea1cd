// CRegSearch: the depth-first walk and the value criteria.
#include "dialer/core/RegSearch.h"

#include <cstring>

#include "host/text.h"

void CRegSearch::AddValueCriterion(const char* valueName, const char* text, DWORD required,
                                   DWORD mode) {
    Criterion c = {};
    if (valueName != nullptr) {
        std::strncpy(c.valueName, valueName, sizeof c.valueName - 1);
        c.valueName[sizeof c.valueName - 1] = '\0';
    }
    if (text != nullptr) {
        c.textLength = static_cast<DWORD>(std::strlen(text));
        c.text = std::make_unique<char[]>(c.textLength + 1);
        std::memcpy(c.text.get(), text, c.textLength + 1);
    }
    c.type = REG_SZ;
    c.required = required;
    c.mode = mode;
    m_criteria.push_back(std::move(c));
    m_bCriteriaActive = TRUE;
}

BOOL CRegSearch::Search(const char* machine, HKEY hive, const char* path, BOOL loadValues) {
    m_bLoadValues = loadValues;
    m_count = 0;
    CRegKey start;
    start.Open(machine, hive, path, 1, FALSE, FALSE, FALSE);
    if (start.GetStatus() == 1) Walk(start);
    return m_count > 0;
}

void CRegSearch::Walk(CRegKey& key) {
    if (Matches(key)) {
        auto found = std::make_unique<CRegKey>();
        found->Open(key.GetMachine().c_str(), key.GetHive(), key.GetPath().c_str(), 0,
                    m_bLoadValues, FALSE, FALSE);
        m_results.push_back(std::move(found));
        ++m_count;
    }
    CRegKey* child = nullptr;
    while (key.GetFirstChild(&child)) {
        child->Reload(1, FALSE);
        Walk(*child);
        key.RemoveChild(child);
    }
}

bool CRegSearch::Matches(CRegKey& key) const {
    if (!m_bCriteriaActive) return true;
    for (const Criterion& c : m_criteria) {
        CRegValue value;
        if (!value.OpenString(key.GetMachine().c_str(), key.GetHive(), key.GetPath().c_str(),
                              c.valueName, "", FALSE, FALSE) ||
            c.required != 1)
            return false;
        const std::string got = value.GetString();
        if (!c.text || (c.textLength == 0 && got.empty())) continue;
        if (c.mode == REGMATCH_EXACT) {
            if (got != c.text.get()) return false;
        } else if (c.mode == REGMATCH_PREFIX) {
            if (got.size() < c.textLength ||
                _strnicmp(got.c_str(), c.text.get(), c.textLength) != 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}
