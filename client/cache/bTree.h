// An in-memory B-tree of fixed-size records (a key and a data part) in pages of the
// process-wide page table, ordered by a compare function. The page cache is its one user.
//
// Calls on any trees must not overlap: the working state of an operation and the page table
// are process-wide. The page cache holds its index lock around every call.
#pragma once

#include <cstdint>

#include "IndexPage.h"

// Result codes; bTree::errorText gives their texts.
enum : int {
    BT_SUCCESS = 0,
    BT_NOT_FOUND = 1,
    BT_DUPLICATE = 2,
    BT_NO_MEMORY = 3,
    BT_BAD_PAGE = 4,
};

// locate's relations of the record sought to the key given.
enum : int {
    BT_LESS = -2,
    BT_LESS_EQUAL = -1,
    BT_EQUAL = 0,
    BT_GREATER_EQUAL = 1,
    BT_GREATER = 2,
};

// The last key reference: where the last insert placed its record or the last search found
// one. It outlives the operation and is shared by every tree.
extern PageRef g_lastKeyReference;

class bTree {
public:
    using CompareFunction = int (*)(const void* a, const void* b);

    // Nodes hold at most this many bytes of records after their 4-byte header.
    static constexpr int kNodeBytes = 2044;

    // A tree whose interior nodes could not hold three records (key size + data size above 677)
    // gets no root, and every operation on it gives 4.
    bTree(int keySize, int dataSize, CompareFunction compare = nullptr);
    ~bTree();
    bTree(const bTree&) = delete;
    bTree& operator=(const bTree&) = delete;

    // The record in the given relation (BT_LESS .. BT_GREATER) to key; key and data are copied
    // out into the buffers that are given.
    int locate(int relation, const void* key, void* returnKey, void* returnData);
    int find(const void* key, void* returnData);
    int insert(const void* key, const void* data);
    // The caller guarantees that key is greater than every key in the tree.
    int append(const void* key, const void* data);
    int remove(const void* key);
    int first(void* returnKey, void* returnData);
    int last(void* returnKey, void* returnData);
    // The record after the one lastRef names; lastRef is moved on to it.
    int next(PageRef* lastRef, void* returnKey, void* returnData);
    int modify(const void* key, const void* data);
    int clear();
    // The address of the data part of the record the last key reference names.
    int lastKeyLocation(void** data);

    static const char* errorText(int code);
    static int defaultCompare(const void* a, const void* b);

    // Diagnostics on the standard output: 0 the object, 1 the working state, 2 the global data,
    // 3 the page table, 4 every node.
    void dump(int level);

    int keySize() const { return m_keySize; }
    int dataSize() const { return m_dataSize; }
    int rootPageId() const { return m_indexRootPageId; }
    int rightSideNodeId() const { return m_rightSideNodeId; }
    int terminalCapacity() const { return kNodeBytes / recordSize(); }
    int interiorCapacity() const { return kNodeBytes / (recordSize() + 4); }
    PageRef lastAccess() const { return m_lastAccess; }

private:
    struct Node;
    struct PathStep {
        int32_t pageId;
        int position;
    };
    static constexpr int kMaxDepth = 48;

    int recordSize() const { return m_keySize + m_dataSize; }
    int readKeyBlock(int pageId, bool write, Node* node);
    int createKeyBlock(int32_t header, PageRef* ref);
    void makeKey(const void* key, const void* data);
    void setLastKey(PageRef ref, bool interior);
    int search(const Node& node, const void* key, int* found) const;
    int descendTo(const void* key, Node* node, int* index);
    int insertFromRoot();
    int fastInsert(bool* done);
    int rebalance(PathStep* path, int depth);
    int merge(Node& parent, int separator, Node& left, Node& right);
    void redistribute(Node& parent, int separator, Node& left, Node& right);
    int edgeRecord(bool lastOne, void* returnKey, void* returnData);
    void copyOut(const Node& node, int index, void* returnKey, void* returnData);
    int validReference(PageRef ref, Node* node, int* index);
    void dumpNode(int pageId, int depth);

    int32_t m_indexRootPageId;
    int32_t m_functionOffset = 0;
    int m_keySize;
    int m_dataSize;
    int32_t m_uniqueCounter = 0;
    PageRef m_lastAccess{-1, -1};
    PageRef m_lastInsert{-1, -1};
    int m_consecutiveInsertCount = 0;
    int32_t m_rightSideNodeId;
    CompareFunction m_compareFunction;
};
