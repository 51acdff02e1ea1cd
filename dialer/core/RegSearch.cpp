// CRegSearch: the depth-first walk and the value criteria.
#include "dialer/core/RegSearch.h"

#include <cstring>
#include <iterator>

#include "host/text.h"

// Walks a key tree depth first and keeps the keys whose values meet every stored criterion. Search
// opens the start key with its direct sub-keys only, and Walk loads each further level when it
// gets there. A match goes into the results as a newly opened key, so it outlives the one being
// walked.
void CRegSearch::AddValueCriterion(LPCTSTR valueName, LPCTSTR text, DWORD required, DWORD mode) {
    Criterion c = {};
    if (valueName != nullptr) {
        lstrcpyn(c.valueName, valueName, static_cast<int>(std::size(c.valueName)));
    }
    if (text != nullptr) {
        c.textLength = static_cast<DWORD>(tstring_view(text).size());
        c.text = std::make_unique<TCHAR[]>(c.textLength + 1);
        // The terminator is copied too, since Matches compares the text as a zero-terminated
        // string.
        std::memcpy(c.text.get(), text, (c.textLength + 1) * sizeof(TCHAR));
    }
    c.type = REG_SZ;
    c.required = required;
    c.mode = mode;
    m_criteria.push_back(std::move(c));
    m_bCriteriaActive = TRUE;
}

BOOL CRegSearch::Search(LPCTSTR machine, HKEY hive, LPCTSTR path, BOOL loadValues) {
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
    // Removing each finished child makes its sibling the first one, which moves the loop on and
    // frees one subtree before the next is loaded.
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
        // Nothing is created here: a value missing from the key ends as REGDATA_NONE, and the key
        // fails.
        if (!value.OpenString(key.GetMachine().c_str(), key.GetHive(), key.GetPath().c_str(),
                              c.valueName, _T(""), FALSE, FALSE) ||
            c.required != 1)
            return false;
        const tstring got = value.GetString();
        if (!c.text || (c.textLength == 0 && got.empty())) continue;
        if (c.mode == REGMATCH_EXACT) {
            if (got != c.text.get()) return false;
        } else if (c.mode == REGMATCH_PREFIX) {
            // With the text "Mod" (length 3), "modem" passes and "Mo" is too short; an empty text
            // passes any value.
            if (got.size() < c.textLength ||
                _tcsnicmp(got.c_str(), c.text.get(), c.textLength) != 0)
                return false;
        } else {
            return false;
        }
    }
    return true;
}
