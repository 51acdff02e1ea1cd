// The page cache's list of pages in order of use.
#include "LruList.h"

#include <cstdlib>
#include <cstring>

// Keeps a doubly linked list of pages and the running sum of their sizes. Add links a node at the
// tail or by value, PopFront takes the head and Remove unlinks by key; these three keep head, tail
// and total in step. The nodes and the copy of the name belong to the list.
CLruList::CLruList(const char* name) {
    if (name == nullptr) name = "./lruIndex.txt";
    m_pszName = static_cast<char*>(std::malloc(std::strlen(name) + 1));
    if (m_pszName != nullptr) std::strcpy(m_pszName, name);
}

CLruList::~CLruList() {
    while (m_pHead != nullptr) {
        Node* next = m_pHead->next;
        std::free(m_pHead);
        m_pHead = next;
    }
    std::free(m_pszName);
}

int CLruList::Add(DWORD key, DWORD size, DWORD value, int mode) {
    Node* node = static_cast<Node*>(std::malloc(sizeof(Node)));
    if (node == nullptr) return 0;
    *node = {key, size, value, nullptr, nullptr};
    // In order mode the node goes before the first one with a later value.
    Node* before = nullptr;
    // Equal values keep their order of arrival: with 10, 20, 30 in the list, a new 20 goes between
    // 20 and 30.
    if (mode == kOrdered) {
        before = m_pHead;
        while (before != nullptr && before->value <= value) before = before->next;
    }
    if (before == nullptr) {
        node->prev = m_pTail;
        if (m_pTail != nullptr) {
            m_pTail->next = node;
        } else {
            m_pHead = node;
        }
        m_pTail = node;
    } else {
        node->next = before;
        node->prev = before->prev;
        if (before->prev != nullptr) {
            before->prev->next = node;
        } else {
            m_pHead = node;
        }
        before->prev = node;
    }
    m_dwTotal += size;
    return 1;
}

int CLruList::PopFront(DWORD* key) {
    Node* node = m_pHead;
    if (node == nullptr) return 0;
    *key = node->key;
    m_pHead = node->next;
    if (m_pHead != nullptr) {
        m_pHead->prev = nullptr;
    } else {
        m_pTail = nullptr;
    }
    m_dwTotal -= node->size;
    std::free(node);
    return 1;
}

int CLruList::Remove(DWORD key) {
    if (m_pHead == nullptr) return 0;
    for (Node* node = m_pHead; node != nullptr; node = node->next) {
        if (node->key != key) continue;
        (node->prev != nullptr ? node->prev->next : m_pHead) = node->next;
        (node->next != nullptr ? node->next->prev : m_pTail) = node->prev;
        m_dwTotal -= node->size;
        std::free(node);
        // The node is freed, so the loop must end before its step reads node->next.
        break;
    }
    // A key that was not found gives 1 as well.
    return 1;
}
