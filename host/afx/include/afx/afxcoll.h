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

    int GetCount() const { return count_; }
    int GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }

    // Sizes the bucket table; takes effect while the map is empty (as it always did).
    void InitHashTable(UINT size, BOOL allocNow = TRUE) {
        (void)allocNow;
        if (count_ == 0 && size > 0) {
            buckets_.assign(size, nullptr);
            tableSize_ = size;
        }
    }
    UINT GetHashTableSize() const { return tableSize_; }

    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        const Assoc* a = Find(key);
        if (a == nullptr) return FALSE;
        value = a->value;
        return TRUE;
    }
    // The value of key, made with a default value when missing.
    VALUE& operator[](ARG_KEY key) {
        if (Assoc* a = Find(key)) return a->value;
        if (buckets_.empty()) buckets_.assign(tableSize_, nullptr);
        UINT hash = HashKey<ARG_KEY>(key) % tableSize_;
        Assoc* a = new Assoc{buckets_[hash], hash, KEY(key), VALUE()};
        buckets_[hash] = a;
        ++count_;
        return a->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { (*this)[key] = value; }
    BOOL RemoveKey(ARG_KEY key) {
        if (buckets_.empty()) return FALSE;
        UINT hash = HashKey<ARG_KEY>(key) % tableSize_;
        for (Assoc** link = &buckets_[hash]; *link != nullptr; link = &(*link)->next) {
            if ((*link)->key == key) {
                Assoc* gone = *link;
                *link = gone->next;
                delete gone;
                --count_;
                return TRUE;
            }
        }
        return FALSE;
    }
    void RemoveAll() {
        for (Assoc*& head : buckets_) {
            while (head != nullptr) {
                Assoc* next = head->next;
                delete head;
                head = next;
            }
        }
        count_ = 0;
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
        for (UINT b = bucket; b < buckets_.size(); ++b)
            if (buckets_[b] != nullptr) return buckets_[b];
        return nullptr;
    }
    static POSITION Position(const Assoc* a) {
        return reinterpret_cast<POSITION>(const_cast<Assoc*>(a));
    }
    Assoc* Find(ARG_KEY key) const {
        if (buckets_.empty()) return nullptr;
        for (Assoc* a = buckets_[HashKey<ARG_KEY>(key) % tableSize_]; a != nullptr; a = a->next)
            if (a->key == key) return a;
        return nullptr;
    }

    std::vector<Assoc*> buckets_;
    UINT tableSize_ = 17;
    int count_ = 0;
};

AFX_END_NAMESPACE
