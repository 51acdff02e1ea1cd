// Reads a bTree's nodes straight from the page table, to check its shape and to compare a
// tree before and after an operation that must leave it alone.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bTree.h"

namespace btree_support {

struct NodeInfo {
    int32_t header = 0;
    int count = 0;
    const BYTE* records = nullptr;
};

inline NodeInfo ReadNode(const bTree& tree, int32_t id) {
    NodeInfo info;
    const IndexPage& page = g_indexPages[id];
    std::memcpy(&info.header, page.address, 4);
    int rs = tree.keySize() + tree.dataSize() + (info.header == -1 ? 0 : 4);
    info.count = (page.sizeUsed - 4) / rs;
    info.records = page.address + 4;
    return info;
}

inline int PagesInUse() {
    int used = 0;
    for (int i = 0; i < g_indexPageCount; ++i) used += g_indexPages[i].address != nullptr;
    return used;
}

// The tree's structure as bytes: every node's id, size used and content, depth first.
inline void Snapshot(const bTree& tree, int32_t id, std::string* out) {
    const IndexPage& page = g_indexPages[id];
    out->append(reinterpret_cast<const char*>(&id), 4);
    out->append(reinterpret_cast<const char*>(&page.sizeUsed), 4);
    out->append(reinterpret_cast<const char*>(page.address), page.sizeUsed);
    NodeInfo node = ReadNode(tree, id);
    if (node.header == -1) return;
    int rs = tree.keySize() + tree.dataSize() + 4;
    for (int i = 0; i < node.count; ++i) {
        int32_t left;
        std::memcpy(&left, node.records + i * rs, 4);
        Snapshot(tree, left, out);
    }
    Snapshot(tree, node.header, out);
}

inline std::string Snapshot(const bTree& tree) {
    std::string out;
    Snapshot(tree, tree.rootPageId(), &out);
    int32_t side = tree.rightSideNodeId();
    out.append(reinterpret_cast<const char*>(&side), 4);
    return out;
}

// Walks the tree checking what every operation must keep true, and returns the records in
// order (key then data bytes of each). Pages of the tree are added to *pages.
struct Checker {
    const bTree& tree;
    bTree::CompareFunction compare;
    std::string records;  // every record's key and data, in order
    size_t count = 0;
    int leafDepth = -1;
    int32_t lastTerminal = -1;
    int pages = 0;

    void Walk(int32_t id, int depth) {
        ASSERT_GE(id, 0);
        ASSERT_LT(id, g_indexPageCount);
        const IndexPage& page = g_indexPages[id];
        ASSERT_NE(page.address, nullptr) << "page " << id << " is free";
        ASSERT_EQ(page.sizeAllocated, kIndexPageSize);
        ++pages;
        NodeInfo node = ReadNode(tree, id);
        bool terminal = node.header == -1;
        int recordSize = tree.keySize() + tree.dataSize();
        int rs = recordSize + (terminal ? 0 : 4);
        ASSERT_EQ(page.sizeUsed, 4 + node.count * rs) << "page " << id;
        ASSERT_LE(node.count, terminal ? tree.terminalCapacity() : tree.interiorCapacity());
        if (id != tree.rootPageId()) {
            ASSERT_GT(node.count, 0) << "empty node " << id;
        }
        auto emit = [&](const BYTE* record) {
            if (count > 0) {
                ASSERT_LT(compare(records.data() + records.size() - recordSize, record), 0)
                    << "keys out of order";
            }
            records.append(reinterpret_cast<const char*>(record), recordSize);
            ++count;
        };
        if (terminal) {
            if (leafDepth < 0) leafDepth = depth;
            ASSERT_EQ(depth, leafDepth) << "terminal nodes at different depths";
            for (int i = 0; i < node.count; ++i) {
                emit(node.records + i * rs);
                if (::testing::Test::HasFatalFailure()) return;
            }
            lastTerminal = id;
            return;
        }
        for (int i = 0; i < node.count; ++i) {
            int32_t left;
            std::memcpy(&left, node.records + i * rs, 4);
            Walk(left, depth + 1);
            if (::testing::Test::HasFatalFailure()) return;
            emit(node.records + i * rs + 4);
            if (::testing::Test::HasFatalFailure()) return;
        }
        Walk(node.header, depth + 1);
    }

    void Check() {
        Walk(tree.rootPageId(), 0);
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(tree.rightSideNodeId(), lastTerminal) << "right side node";
    }
};

}  // namespace btree_support
