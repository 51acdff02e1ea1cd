// CMap: the framework's hash map, with its bucket table, positions and iteration.
//
// Keys hash as the framework always hashed them (integers and handles by their value shifted
// right by four, strings by their characters), into a table of InitHashTable's size (17 by
// default). Iteration runs bucket by bucket, each bucket newest first; code must not rely on
// more than that it meets every pair once.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "afx/afxstr.h"

AFX_BEGIN_NAMESPACE

template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) {
    if constexpr (std::is_pointer_v<std::remove_cv_t<std::remove_reference_t<ARG_KEY>>>) {
        return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
    } else {
        return static_cast<UINT>(static_cast<UINT_PTR>(key) >> 4);
    }
}

// Strings: every character counts.
UINT HashText(LPCTSTR text);
template <>
inline UINT HashKey<LPCTSTR>(LPCTSTR key) {
    return HashText(key);
}
template <>
inline UINT HashKey<const CString&>(const CString& key) {
    return HashText(key);
}
template <>
inline UINT HashKey<CString>(CString key) {
    return HashText(key);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
public:
    explicit CMap(int blockSize = 10) { (void)blockSize; }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;
    ~CMap() { RemoveAll(); }

    int GetCount() const { return m_count; }
    int GetSize() const { return m_count; }
    BOOL IsEmpty() const { return m_count == 0; }

    // Sizes the bucket table; takes effect while the map is empty (as it always did).
    void InitHashTable(UINT size, BOOL allocNow = TRUE) {
        (void)allocNow;
        if (m_count == 0 && size > 0) {
            m_buckets.assign(size, nullptr);
            m_tableSize = size;
        }
    }
    UINT GetHashTableSize() const { return m_tableSize; }

    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        const Assoc* a = Find(key);
        if (a == nullptr) return FALSE;
        value = a->value;
        return TRUE;
    }
    // The value of key, made with a default value when missing.
    VALUE& operator[](ARG_KEY key) {
        if (Assoc* a = Find(key)) return a->value;
        if (m_buckets.empty()) m_buckets.assign(m_tableSize, nullptr);
        UINT hash = HashKey<ARG_KEY>(key) % m_tableSize;
        Assoc* a = new Assoc{m_buckets[hash], hash, KEY(key), VALUE()};
        m_buckets[hash] = a;
        ++m_count;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        if (m_buckets.empty()) return FALSE;
        UINT hash = HashKey<ARG_KEY>(key) % m_tableSize;
        for (Assoc** link = &m_buckets[hash]; *link != nullptr; link = &(*link)->next) {
            if ((*link)->key == key) {
                Assoc* gone = *link;
                *link = gone->next;
                delete gone;
                --m_count;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (Assoc*& head : m_buckets) {
            while (head != nullptr) {
                Assoc* next = head->next;
                delete head;
                head = next;
            }
        }
        m_count = 0;
    }

    // Iteration: a null position is the end. The map must not change meanwhile.
    POSITION GetStartPosition() const { return Position(First(0)); }
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        auto* a = reinterpret_cast<const Assoc*>(pos);
        if (a == nullptr) return;
        key = a->key;
        value = a->value;
        pos = Position(a->next != nullptr ? a->next : First(a->hash + 1));
    }

private:
    struct Assoc {
        Assoc* next;
        UINT hash;
        KEY key;
        VALUE value;
    };

    const Assoc* First(UINT bucket) const {
        for (UINT b = bucket; b < m_buckets.size(); ++b)
            if (m_buckets[b] != nullptr) return m_buckets[b];
        return nullptr;
    }
    static POSITION Position(const Assoc* a) {
        return reinterpret_cast<POSITION>(const_cast<Assoc*>(a));
    }
    Assoc* Find(ARG_KEY key) const {
        if (m_buckets.empty()) return nullptr;
        for (Assoc* a = m_buckets[HashKey<ARG_KEY>(key) % m_tableSize]; a != nullptr; a = a->next)
            if (a->key == key) return a;
        return nullptr;
    }

    std::vector<Assoc*> m_buckets;
    UINT m_tableSize = 17;
    int m_count = 0;
};

AFX_END_NAMESPACE
