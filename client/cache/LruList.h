// The page cache's list of pages in order of use, with the total of their sizes: the head is
// the least recently used page, the tail the most recent.
#pragma once

#include "host/wintypes.h"

class CLruList {
public:
    // mode of Add: append at the tail, or insert in order of value (oldest nearest the head).
    enum : int { kAppend = 0, kOrdered = 1 };

    // name is kept ("./lruIndex.txt" when none is given); nothing reads it.
    explicit CLruList(const char* name = nullptr);
    ~CLruList();
    CLruList(const CLruList&) = delete;
    CLruList& operator=(const CLruList&) = delete;

    // 1, or 0 when no memory. The total grows by size.
    int Add(DWORD key, DWORD size, DWORD value, int mode);
    // The least recently used key: 1, or 0 when the list is empty.
    int PopFront(DWORD* key);
    // Unlinks the first node with the key; 0 only when the list is empty.
    int Remove(DWORD key);

    DWORD Total() const { return m_dwTotal; }
    bool Empty() const { return m_pHead == nullptr; }
    const char* Name() const { return m_pszName; }

    struct Node {
        DWORD key;
        DWORD size;
        DWORD value;
        Node* prev;
        Node* next;
    };
    const Node* Head() const { return m_pHead; }

private:
    Node* m_pHead = nullptr;
    Node* m_pTail = nullptr;
    DWORD m_dwTotal = 0;
    char* m_pszName = nullptr;
};
