// The B-tree: nodes of one page each, a 4-byte header (-1 for a terminal node, else the right
// page) and then the records; interior records carry the page id of their left child first.
#include "bTree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

PageRef g_lastKeyReference = {-1, -1};

// Working state of the running operation, process-wide as the dump shows it.
static BYTE s_keyRecord[kIndexPageSize];       // left page -1, key, data
static BYTE s_promotedRecord[kIndexPageSize];  // left page, key, data
static BYTE s_combined[2 * kIndexPageSize];    // a node's records with one more, during a split
static int s_keyRecordSize;
static const void* s_searchKey;
static const void* s_data;
static int s_dataSize;
static int s_consecutiveFlag;
static bTree* s_tree;
static int s_rightSideNode;
static BYTE* s_lastKeyAddress;
static int s_placedInInterior;
static bTree::CompareFunction s_compareFunction;
static int s_relation;

struct bTree::Node {
    int32_t id = -1;
    BYTE* mem = nullptr;
    bool terminal = true;
    int recSize = 0;  // counting the left page id in an interior node
    int count = 0;

    int32_t header() const {
        int32_t value;
        std::memcpy(&value, mem, 4);
        return value;
    }
    void setHeader(int32_t value) { std::memcpy(mem, &value, 4); }
    BYTE* record(int i) const { return mem + 4 + i * recSize; }
    BYTE* key(int i) const { return record(i) + (terminal ? 0 : 4); }
    intptr_t keyOffset(int i) const { return key(i) - mem; }
    int32_t left(int i) const {
        int32_t value;
        std::memcpy(&value, record(i), 4);
        return value;
    }
    void setLeft(int i, int32_t value) { std::memcpy(record(i), &value, 4); }
    void setCount(int n) {
        count = n;
        g_indexPages[id].sizeUsed = 4 + n * recSize;
    }
    int32_t child(int i) const { return i < count ? left(i) : header(); }
    int capacity() const { return kNodeBytes / recSize; }
};

int bTree::defaultCompare(const void* a, const void* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : (x > y ? 1 : 0);
}

const char* bTree::errorText(int code) {
    switch (code) {
        case 0:
            return "Successful completion.\n";
        case 1:
            return "The specified key was not found.\n";
        case 2:
            return "Attempt to insert a duplicate key value.\n";
        case 3:
            return "Virtual memory is exhausted.\n";
        case 4:
            return "An invalid memory page number was specified.\n";
        default:
            return "Unknown error code.\n";
    }
}

bTree::bTree(int keySize, int dataSize, CompareFunction compare)
    : m_keySize(keySize),
      m_dataSize(dataSize),
      m_compareFunction(compare != nullptr ? compare : &bTree::defaultCompare) {
    m_indexRootPageId = -1;
    m_rightSideNodeId = -1;
    // Splits need room for three interior records; a tree that cannot have them stays rootless.
    if (keySize <= 0 || dataSize < 0 || 3 * (keySize + dataSize + 4) > kNodeBytes) return;
    PageRef root;
    if (createKeyBlock(-1, &root) != 0) return;
    m_indexRootPageId = root.pageId;
    m_rightSideNodeId = root.pageId;
}

bTree::~bTree() {
    if (m_indexRootPageId < 0) return;
    clear();
    indexFree(m_indexRootPageId);
}

int bTree::readKeyBlock(int pageId, bool write, Node* node) {
    BYTE* mem;
    int rc = write ? addressForWrite({pageId, 0}, &mem) : addressForRead({pageId, 0}, &mem);
    if (rc != 0) return rc;
    if (pageId < 0) return 4;  // an address is no node
    node->id = pageId;
    node->mem = mem;
    node->terminal = node->header() == -1;
    node->recSize = recordSize() + (node->terminal ? 0 : 4);
    node->count = (g_indexPages[pageId].sizeUsed - 4) / node->recSize;
    return 0;
}

// A new empty node with the given header.
int bTree::createKeyBlock(int32_t header, PageRef* ref) {
    int rc = indexMalloc(ref);
    if (rc != 0) return rc;
    BYTE* mem;
    addressForWrite(*ref, &mem);
    std::memcpy(mem, &header, 4);
    g_indexPages[ref->pageId].sizeUsed = 4;
    return 0;
}

static void InitNode(int32_t pageId, int32_t header) {
    std::memcpy(g_indexPages[pageId].address, &header, 4);
    g_indexPages[pageId].sizeUsed = 4;
    g_indexPages[pageId].rollOutRequired = 1;
}

void bTree::makeKey(const void* key, const void* data) {
    int32_t none = -1;
    std::memcpy(s_keyRecord, &none, 4);
    std::memcpy(s_keyRecord + 4, key, m_keySize);
    if (m_dataSize > 0) std::memcpy(s_keyRecord + 4 + m_keySize, data, m_dataSize);
    s_keyRecordSize = recordSize();
    s_searchKey = key;
    s_data = data;
    s_dataSize = m_dataSize;
    s_tree = this;
    s_compareFunction = m_compareFunction;
    s_rightSideNode = m_rightSideNodeId;
}

void bTree::setLastKey(PageRef ref, bool interior) {
    g_lastKeyReference = ref;
    s_placedInInterior = interior ? 1 : 0;
    BYTE* address = nullptr;
    if (ref.pageId >= 0) addressForRead(ref, &address);
    s_lastKeyAddress = address;
}

// Binary search over count keys: compareAt(i) compares the key sought with key i. The position
// where the key belongs, and the index of an equal key in *found (-1 when there is none).
template <typename CompareAt>
static int BinarySearch(int count, CompareAt compareAt, int* found) {
    int lo = -1, hi = count;
    *found = -1;
    while (hi - lo > 1) {
        int mid = (lo + hi) >> 1;
        int relation = compareAt(mid);
        if (relation > 0) {
            lo = mid;
        } else if (relation < 0) {
            hi = mid;
        } else {
            *found = mid;
            return mid;
        }
    }
    return hi;
}

int bTree::search(const Node& node, const void* key, int* found) const {
    // The page cache's compare, of 32-bit unsigned keys, is done in line and without branches:
    // a node spans 32 cache lines, and a mispredicted step costs more than the compare. The
    // two lines the next step may read are fetched ahead.
    if (m_compareFunction == &bTree::defaultCompare) {
        uint32_t sought;
        std::memcpy(&sought, key, 4);
        const BYTE* first = node.key(0);
        int stride = node.recSize;
        auto at = [](const BYTE* p) {
            uint32_t value;
            std::memcpy(&value, p, 4);
            return value;
        };
        *found = -1;
        if (node.count == 0) return 0;
        const BYTE* base = first;
        for (int n = node.count; n > 1;) {
            int half = n >> 1;
            __builtin_prefetch(base + (half >> 1) * stride);
            __builtin_prefetch(base + (half + (half >> 1)) * stride);
            base = at(base + half * stride) < sought ? base + half * stride : base;
            n -= half;
        }
        int position = static_cast<int>((base - first) / stride) + (at(base) < sought ? 1 : 0);
        if (position < node.count && at(first + position * stride) == sought) *found = position;
        return position;
    }
    return BinarySearch(
        node.count, [&](int i) { return m_compareFunction(key, node.key(i)); }, found);
}

void bTree::copyOut(const Node& node, int index, void* returnKey, void* returnData) {
    if (returnKey != nullptr) std::memcpy(returnKey, node.key(index), m_keySize);
    if (returnData != nullptr && m_dataSize > 0) {
        std::memcpy(returnData, node.key(index) + m_keySize, m_dataSize);
    }
}

int bTree::locate(int relation, const void* key, void* returnKey, void* returnData) {
    if (m_indexRootPageId < 0) return 4;
    s_relation = relation;
    s_searchKey = key;
    s_tree = this;
    PageRef answer{-1, -1};
    bool answerInterior = false;
    int32_t id = m_indexRootPageId;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        Node node;
        int rc = readKeyBlock(id, false, &node);
        if (rc != 0) return rc;
        int lo = -1, hi = node.count;
        while (hi - lo > 1) {
            int mid = (lo + hi) >> 1;
            int c = m_compareFunction(key, node.key(mid));
            if (c > 0) {
                lo = mid;
            } else if (c < 0) {
                hi = mid;
            } else {
                if (relation >= -1 && relation <= 1) {
                    answer = {id, node.keyOffset(mid)};
                    answerInterior = !node.terminal;
                }
                if (relation == -1 || relation == 2) {
                    lo = mid;
                } else {
                    hi = mid;
                }
            }
        }
        int candidate = relation < 0 ? lo : (hi < node.count ? hi : -1);
        if (relation != 0 && candidate >= 0) {
            answer = {id, node.keyOffset(candidate)};
            answerInterior = !node.terminal;
        }
        if (node.terminal) break;
        id = node.child(hi);
    }
    if (answer.pageId < 0) return 1;
    setLastKey(answer, answerInterior);
    m_lastAccess = answer;
    BYTE* at;
    addressForRead(answer, &at);
    if (returnKey != nullptr) std::memcpy(returnKey, at, m_keySize);
    if (returnData != nullptr && m_dataSize > 0)
        std::memcpy(returnData, at + m_keySize, m_dataSize);
    return 0;
}

// The node and index of the record with an equal key, found in the descent from the root.
int bTree::descendTo(const void* key, Node* node, int* index) {
    if (m_indexRootPageId < 0) return 4;
    int32_t id = m_indexRootPageId;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        int rc = readKeyBlock(id, false, node);
        if (rc != 0) return rc;
        int pos = search(*node, key, index);
        if (*index >= 0) {
            PageRef ref{id, node->keyOffset(*index)};
            setLastKey(ref, !node->terminal);
            m_lastAccess = ref;
            return 0;
        }
        if (node->terminal) return 1;
        id = node->child(pos);
    }
    return 1;
}

int bTree::find(const void* key, void* returnData) {
    Node node;
    int index;
    int rc = descendTo(key, &node, &index);
    if (rc == 0) copyOut(node, index, nullptr, returnData);
    return rc;
}

int bTree::modify(const void* key, const void* data) {
    Node node;
    int index;
    int rc = descendTo(key, &node, &index);
    if (rc != 0) return rc;
    BYTE* mem;
    addressForWrite({node.id, 0}, &mem);
    if (m_dataSize > 0) std::memcpy(node.key(index) + m_keySize, data, m_dataSize);
    return 0;
}

// The consecutive-insert shortcut: a key that falls right after the record placed last goes
// in next to it without a descent. *done tells whether it went in.
int bTree::fastInsert(bool* done) {
    *done = false;
    if (m_consecutiveInsertCount < 2 || m_lastInsert.pageId < 0 ||
        m_lastInsert.pageId == m_indexRootPageId) {
        return 0;
    }
    Node node;
    int index;
    if (validReference(m_lastInsert, &node, &index) != 0 || !node.terminal) return 0;
    const BYTE* key = s_keyRecord + 4;
    if (m_compareFunction(key, node.key(index)) <= 0) return 0;
    if (index + 1 < node.count) {
        if (m_compareFunction(node.key(index + 1), key) <= 0) return 0;
    } else if (node.id == m_rightSideNodeId) {
        s_consecutiveFlag = 1;
    } else {
        return 0;
    }
    if (node.count >= node.capacity()) return 0;
    addressForWrite({node.id, 0}, &node.mem);
    int at = index + 1;
    std::memmove(node.record(at + 1), node.record(at), (node.count - at) * node.recSize);
    std::memcpy(node.record(at), key, node.recSize);
    node.setCount(node.count + 1);
    m_lastInsert = {node.id, node.keyOffset(at)};
    setLastKey(m_lastInsert, false);
    ++m_consecutiveInsertCount;
    *done = true;
    return 0;
}

int bTree::insert(const void* key, const void* data) {
    if (m_indexRootPageId < 0) return 4;
    makeKey(key, data);
    s_consecutiveFlag = 0;
    bool done;
    fastInsert(&done);
    if (done) return 0;
    return insertFromRoot();
}

int bTree::append(const void* key, const void* data) {
    if (m_indexRootPageId < 0) return 4;
    makeKey(key, data);
    s_consecutiveFlag = 1;
    Node node;
    int rc = readKeyBlock(m_rightSideNodeId, true, &node);
    if (rc != 0) return rc;
    if (node.count >= node.capacity()) return insertFromRoot();
    std::memcpy(node.record(node.count), s_keyRecord + 4, node.recSize);
    node.setCount(node.count + 1);
    m_lastInsert = {node.id, node.keyOffset(node.count - 1)};
    setLastKey(m_lastInsert, false);
    ++m_consecutiveInsertCount;
    return 0;
}

// Inserts the key record by a descent from the root, splitting full nodes on the way back up.
// Every page the splits need is taken before anything moves, so that running out of memory
// leaves the tree as it was.
int bTree::insertFromRoot() {
    PathStep path[kMaxDepth];
    int depth = 0;
    const BYTE* key = s_keyRecord + 4;
    for (int32_t id = m_indexRootPageId;;) {
        if (depth == kMaxDepth) return 3;
        Node node;
        int rc = readKeyBlock(id, false, &node);
        if (rc != 0) return rc;
        int found;
        int pos = search(node, key, &found);
        if (found >= 0) {
            setLastKey({id, node.keyOffset(found)}, !node.terminal);
            return 2;
        }
        path[depth++] = {id, pos};
        if (node.terminal) break;
        id = node.child(pos);
    }

    // The full nodes at the bottom of the path split; a full root also needs a new root.
    int needed = 0;
    int level = depth - 1;
    for (; level >= 0; --level) {
        Node node;
        readKeyBlock(path[level].pageId, false, &node);
        if (node.count < node.capacity()) break;
        ++needed;
    }
    if (level < 0) ++needed;
    int32_t reserve[kMaxDepth + 1];
    for (int i = 0; i < needed; ++i) {
        PageRef ref;
        if (indexMalloc(&ref) != 0) {
            while (i > 0) indexFree(reserve[--i]);
            return 3;
        }
        reserve[i] = ref.pageId;
    }

    int used = 0;
    BYTE* carry = s_promotedRecord;
    std::memcpy(carry, s_keyRecord, 4 + recordSize());
    bool carryIsNew = true;
    PageRef placed{-1, -1};
    bool placedInterior = false;
    for (level = depth - 1;; --level) {
        Node node;
        readKeyBlock(path[level].pageId, true, &node);
        int pos = path[level].position;
        const BYTE* record = node.terminal ? carry + 4 : carry;
        if (node.count < node.capacity()) {
            std::memmove(node.record(pos + 1), node.record(pos), (node.count - pos) * node.recSize);
            std::memcpy(node.record(pos), record, node.recSize);
            node.setCount(node.count + 1);
            if (carryIsNew) {
                placed = {node.id, node.keyOffset(pos)};
                placedInterior = !node.terminal;
            }
            break;
        }

        // Split: the node's records with the new one in order; the old node keeps m of them,
        // record m goes up and the new node takes the rest.
        int count = node.count;
        int rs = node.recSize;
        int m = s_consecutiveFlag ? count - 1 : count / 2;
        std::memcpy(s_combined, node.record(0), pos * rs);
        std::memcpy(s_combined + pos * rs, record, rs);
        std::memcpy(s_combined + (pos + 1) * rs, node.record(pos), (count - pos) * rs);
        int32_t freshId = reserve[used++];
        InitNode(freshId, node.header());
        Node fresh;
        readKeyBlock(freshId, true, &fresh);
        std::memcpy(fresh.record(0), s_combined + (m + 1) * rs, (count - m) * rs);
        fresh.setCount(count - m);
        std::memcpy(node.record(0), s_combined, m * rs);
        node.setCount(m);
        const BYTE* promoted = s_combined + m * rs;
        if (!node.terminal) {
            int32_t promotedLeft;
            std::memcpy(&promotedLeft, promoted, 4);
            node.setHeader(promotedLeft);
            promoted += 4;
        }
        std::memcpy(carry, &node.id, 4);
        std::memcpy(carry + 4, promoted, recordSize());
        if (carryIsNew && pos != m) {
            placed = pos < m ? PageRef{node.id, node.keyOffset(pos)}
                             : PageRef{fresh.id, fresh.keyOffset(pos - m - 1)};
            placedInterior = !node.terminal;
            carryIsNew = false;
        }
        if (m_rightSideNodeId == node.id) m_rightSideNodeId = freshId;

        if (level == 0) {
            int32_t rootId = reserve[used++];
            InitNode(rootId, freshId);
            Node root;
            readKeyBlock(rootId, true, &root);
            std::memcpy(root.record(0), carry, root.recSize);
            root.setCount(1);
            if (carryIsNew) {
                placed = {rootId, root.keyOffset(0)};
                placedInterior = true;
            }
            m_indexRootPageId = rootId;
            break;
        }
        // The parent's pointer to the old node now leads to the new one; the promoted record,
        // whose left page is the old node, goes in before it.
        Node parent;
        readKeyBlock(path[level - 1].pageId, true, &parent);
        int parentPos = path[level - 1].position;
        if (parentPos < parent.count) {
            parent.setLeft(parentPos, freshId);
        } else {
            parent.setHeader(freshId);
        }
    }

    bool sameNode = !placedInterior && placed.pageId == m_lastInsert.pageId;
    m_consecutiveInsertCount = sameNode ? m_consecutiveInsertCount + 1 : 0;
    m_lastInsert = placed;
    setLastKey(placed, placedInterior);
    return 0;
}

int bTree::remove(const void* key) {
    if (m_indexRootPageId < 0) return 4;
    s_searchKey = key;
    s_tree = this;
    PathStep path[kMaxDepth];
    int depth = 0;
    Node target;
    int index = -1;
    for (int32_t id = m_indexRootPageId;;) {
        if (depth == kMaxDepth) return 1;
        int rc = readKeyBlock(id, true, &target);
        if (rc != 0) return rc;
        int pos = search(target, key, &index);
        path[depth++] = {id, pos};
        if (index >= 0) break;
        if (target.terminal) return 1;
        id = target.child(pos);
    }

    if (target.terminal) {
        std::memmove(target.record(index), target.record(index + 1),
                     (target.count - index - 1) * target.recSize);
        target.setCount(target.count - 1);
    } else {
        // The predecessor, the last record of the rightmost terminal node under the left page,
        // takes the removed record's place.
        for (int32_t id = target.left(index);;) {
            if (depth == kMaxDepth) return 1;
            Node node;
            int rc = readKeyBlock(id, true, &node);
            if (rc != 0) return rc;
            if (node.terminal) {
                if (node.count == 0) return 4;  // no node below the root is ever empty
                path[depth++] = {id, node.count - 1};
                std::memcpy(target.key(index), node.key(node.count - 1), recordSize());
                node.setCount(node.count - 1);
                break;
            }
            path[depth++] = {id, node.count};
            id = node.header();
        }
    }
    rebalance(path, depth);
    g_lastKeyReference = {-1, -1};
    m_lastInsert = {-1, -1};
    m_consecutiveInsertCount = 0;
    return 0;
}

// Rebalances the changed node at the bottom of the path with a sibling, and each parent in
// turn as long as the level below merged.
//
// Two siblings merge whenever they fit in one node with their separator, even when the parent
// keeps no record: a parent left empty is rebalanced at the next level up like any other
// changed node. Holding a merge back for a parent of one record could leave a node with no
// record, which the predecessor walk of a removal and first and last cannot take.
int bTree::rebalance(PathStep* path, int depth) {
    for (int level = depth - 1; level > 0; --level) {
        Node parent;
        readKeyBlock(path[level - 1].pageId, true, &parent);
        int at = path[level - 1].position;
        Node left, right;
        int separator;
        if (at < parent.count) {
            separator = at;
            readKeyBlock(parent.child(at), true, &left);
            readKeyBlock(parent.child(at + 1), true, &right);
        } else {
            separator = parent.count - 1;
            readKeyBlock(parent.left(separator), true, &left);
            readKeyBlock(parent.header(), true, &right);
        }
        if ((left.count + right.count + 1) * left.recSize > kNodeBytes) {
            redistribute(parent, separator, left, right);
            return 0;
        }
        merge(parent, separator, left, right);
        if (level - 1 == 0 && parent.count == 0) {
            // The root keeps its page: it takes the merged node's content.
            std::memcpy(parent.mem, left.mem, 4 + left.count * left.recSize);
            g_indexPages[parent.id].sizeUsed = g_indexPages[left.id].sizeUsed;
            if (m_rightSideNodeId == left.id) m_rightSideNodeId = parent.id;
            indexFree(left.id);
            return 0;
        }
    }
    return 0;
}

// The separator comes down between the two nodes and the right node's records follow it into
// the left one; the right page is freed.
int bTree::merge(Node& parent, int separator, Node& left, Node& right) {
    BYTE* end = left.record(left.count);
    if (!left.terminal) {
        int32_t leftHeader = left.header();
        std::memcpy(end, &leftHeader, 4);
        end += 4;
        left.setHeader(right.header());
    }
    std::memcpy(end, parent.key(separator), recordSize());
    std::memcpy(left.record(left.count + 1), right.record(0), right.count * right.recSize);
    left.setCount(left.count + 1 + right.count);
    if (separator + 1 < parent.count) {
        parent.setLeft(separator + 1, left.id);
    } else {
        parent.setHeader(left.id);
    }
    std::memmove(parent.record(separator), parent.record(separator + 1),
                 (parent.count - separator - 1) * parent.recSize);
    parent.setCount(parent.count - 1);
    if (m_rightSideNodeId == right.id) m_rightSideNodeId = left.id;
    return indexFree(right.id);
}

// Records move through the separator from the fuller node until both hold about half, but
// only when the emptier one falls short of half by a record or an eighth of the two, whichever
// is more.
void bTree::redistribute(Node& parent, int separator, Node& left, Node& right) {
    int rs = left.recSize;
    int total = (left.count + right.count) * rs;
    int shortfall = total / 2 - std::min(left.count, right.count) * rs;
    if (shortfall < std::max(rs, total / 8)) return;
    int move = (std::max(left.count, right.count) - std::min(left.count, right.count)) / 2;
    if (move == 0) return;
    int keep = left.count > right.count ? left.count - move : left.count + move;
    int all = left.count + 1 + right.count;

    BYTE* out = s_combined;
    std::memcpy(out, left.record(0), left.count * rs);
    out += left.count * rs;
    if (!left.terminal) {
        int32_t leftHeader = left.header();
        std::memcpy(out, &leftHeader, 4);
        out += 4;
    }
    std::memcpy(out, parent.key(separator), recordSize());
    out += recordSize();
    std::memcpy(out, right.record(0), right.count * rs);

    std::memcpy(left.record(0), s_combined, keep * rs);
    left.setCount(keep);
    const BYTE* up = s_combined + keep * rs;
    if (!left.terminal) {
        int32_t upLeft;
        std::memcpy(&upLeft, up, 4);
        left.setHeader(upLeft);
        up += 4;
    }
    std::memcpy(parent.key(separator), up, recordSize());
    std::memcpy(right.record(0), s_combined + (keep + 1) * rs, (all - keep - 1) * rs);
    right.setCount(all - keep - 1);
}

int bTree::edgeRecord(bool lastOne, void* returnKey, void* returnData) {
    if (m_indexRootPageId < 0) return 4;
    Node node;
    int32_t id = m_indexRootPageId;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        int rc = readKeyBlock(id, false, &node);
        if (rc != 0) return rc;
        if (node.count == 0) return 1;
        if (node.terminal) {
            int index = lastOne ? node.count - 1 : 0;
            m_lastAccess = {id, node.keyOffset(index)};
            setLastKey(m_lastAccess, false);
            copyOut(node, index, returnKey, returnData);
            return 0;
        }
        id = lastOne ? node.header() : node.left(0);
    }
    return 1;
}

int bTree::first(void* returnKey, void* returnData) {
    return edgeRecord(false, returnKey, returnData);
}

int bTree::last(void* returnKey, void* returnData) {
    return edgeRecord(true, returnKey, returnData);
}

// The node and record index a reference names; 4 when it names no record of a node.
int bTree::validReference(PageRef ref, Node* node, int* index) {
    if (ref.pageId < 0) return 4;
    int rc = readKeyBlock(ref.pageId, false, node);
    if (rc != 0) return rc;
    intptr_t at = ref.offset - 4 - (node->terminal ? 0 : 4);
    if (at < 0 || at % node->recSize != 0 || at / node->recSize >= node->count) return 4;
    *index = static_cast<int>(at / node->recSize);
    return 0;
}

int bTree::next(PageRef* lastRef, void* returnKey, void* returnData) {
    Node node;
    int index;
    int rc = validReference(*lastRef, &node, &index);
    if (rc != 0) return rc;
    if (node.terminal && index + 1 < node.count) {
        *lastRef = {node.id, node.keyOffset(index + 1)};
        m_lastAccess = *lastRef;
        setLastKey(*lastRef, false);
        copyOut(node, index + 1, returnKey, returnData);
        return 0;
    }
    BYTE key[kIndexPageSize];
    std::memcpy(key, node.key(index), m_keySize);
    rc = locate(BT_GREATER, key, returnKey, returnData);
    if (rc == 0) *lastRef = m_lastAccess;
    return rc;
}

int bTree::clear() {
    if (m_indexRootPageId < 0) return 4;
    // Frees the pages below a node, depth first.
    struct Walk {
        static void Free(bTree* tree, int32_t id) {
            Node node;
            if (tree->readKeyBlock(id, false, &node) != 0 || node.terminal) return;
            for (int i = 0; i <= node.count; ++i) {
                int32_t childId = node.child(i);
                Free(tree, childId);
                indexFree(childId);
            }
        }
    };
    Walk::Free(this, m_indexRootPageId);
    InitNode(m_indexRootPageId, -1);
    m_lastAccess.pageId = -1;
    m_lastInsert.pageId = -1;
    m_rightSideNodeId = m_indexRootPageId;
    m_consecutiveInsertCount = 0;
    return 0;
}

int bTree::lastKeyLocation(void** data) {
    if (g_lastKeyReference.pageId == -1 && g_lastKeyReference.offset == -1) return 1;
    BYTE* address;
    int rc = addressForWrite(g_lastKeyReference, &address);
    if (rc != 0) return rc;
    *data = address + m_keySize;
    return 0;
}

static unsigned long Address(const void* p) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

void bTree::dumpNode(int pageId, int depth) {
    Node node;
    if (depth >= kMaxDepth || readKeyBlock(pageId, false, &node) != 0) return;
    if (node.terminal) {
        std::printf("\n   Dumping bTree node in page %d (Terminal) - %d records:\n\n", pageId,
                    node.count);
    } else {
        std::printf(
            "\n   Dumping bTree node in page %d (Non-Terminal, rightPage: %d) - %d "
            "records:\n\n",
            pageId, node.header(), node.count);
    }
    for (int i = 0; i < node.count; ++i) {
        std::printf("      LeftPage: %4d", node.terminal ? -1 : node.left(i));
        const BYTE* bytes = node.key(i);
        for (int w = 0; w + 4 <= recordSize(); w += 4) {
            uint32_t word;
            std::memcpy(&word, bytes + w, 4);
            std::printf(" %#010x", word);
        }
        std::printf("\n");
    }
    if (node.terminal) return;
    for (int i = 0; i <= node.count; ++i) dumpNode(node.child(i), depth + 1);
}

void bTree::dump(int level) {
    std::printf("bTree structure located at %#lx:\n", Address(this));
    std::printf("   indexRootPageId: %d\n", m_indexRootPageId);
    std::printf("   functionOffset: %d\n", m_functionOffset);
    std::printf("   compareFunction: %#lx\n",
                Address(reinterpret_cast<const void*>(m_compareFunction)));
    std::printf("   keySize: %d\n", m_keySize);
    std::printf("   dataSize: %d\n", m_dataSize);
    std::printf("   uniqueCounter: %d\n", m_uniqueCounter);
    std::printf("   lastAccess: %d, %ld\n", m_lastAccess.pageId,
                static_cast<long>(m_lastAccess.offset));
    std::printf("   lastInsert: %d, %ld\n", m_lastInsert.pageId,
                static_cast<long>(m_lastInsert.offset));
    std::printf("   consecutiveInsertCount: %d\n", m_consecutiveInsertCount);
    std::printf("   rightSideNodeId: %d\n", m_rightSideNodeId);
    if (level < 1) return;
    std::printf("Private Static Data\n");
    std::printf("   keyRecord: %#lx\n", Address(s_keyRecord));
    std::printf("   keyRecordSize: %d\n", s_keyRecordSize);
    std::printf("   promotedRecord: %#lx\n", Address(s_promotedRecord));
    std::printf("   searchKey: %#lx\n", Address(s_searchKey));
    std::printf("   data: %#lx\n", Address(s_data));
    std::printf("   dataSize: %d\n", s_dataSize);
    std::printf("   consecutiveFlag: %d\n", s_consecutiveFlag);
    std::printf("   tree: %#lx\n", Address(s_tree));
    std::printf("   rightSideNode: %d\n", s_rightSideNode);
    std::printf("   lastKeyAddress: %#lx\n", Address(s_lastKeyAddress));
    std::printf("   placedInInterior: %d\n", s_placedInInterior);
    std::printf("   compareFunction: %#lx\n",
                Address(reinterpret_cast<const void*>(s_compareFunction)));
    std::printf("   relation: %d\n", s_relation);
    if (level < 2) return;
    std::printf("Global Data\n");
    std::printf("   lastKeyReference: %d, %ld\n", g_lastKeyReference.pageId,
                static_cast<long>(g_lastKeyReference.offset));
    std::printf("   pageCount: %d\n", g_indexPageCount);
    std::printf("   pages: %#lx\n", Address(g_indexPages));
    std::printf("   firstAvailableIndexPage: %d\n", g_firstAvailableIndexPage);
    if (level < 3) return;
    std::printf("\n                      Size    Size  Roll In Roll Out Trans.  Use\n");
    std::printf("      Number Address  Alloc.  Used  Reqired Reqired   ID.   Count\n");
    std::printf("      ------ -------- ------ ------ ------- -------- ------ -----\n");
    for (int i = 0; i < g_indexPageCount; ++i) {
        const IndexPage& page = g_indexPages[i];
        std::printf("      %6d %8lx %6d %6d    %1d       %1d     %6d %5d\n", i,
                    Address(page.address), page.sizeAllocated, page.sizeUsed, page.rollInRequired,
                    page.rollOutRequired, page.transactionId, page.useCount);
    }
    if (level < 4) return;
    dumpNode(m_indexRootPageId, 0);
}
