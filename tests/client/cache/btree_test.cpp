/*
 * Checks the bTree's answers and its node layout against a std::map model, fixed tables and an
 * allocator made to fail. Differential and the removal and allocation tests apply each change to
 * tree and model alike, then ExpectSame walks the nodes with Checker and compares the records byte
 * for byte. The return codes used throughout are 0 for success, 1 for not found, 2 for a
 * duplicate, 3 for no page left and 4 for a bad page number. The page table is global to all
 * trees, so the page counts hold only while the tree under test is the only one alive.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "bTree.h"
#include "btree_support.h"

namespace {

using btree_support::Checker;
using btree_support::NodeInfo;
using btree_support::PagesInUse;
using btree_support::ReadNode;
using btree_support::Snapshot;

// Keys of any size made from a number, ordered as the number: big-endian first four bytes.
int CompareBytes12(const void* a, const void* b) {
    // The tree passes no length to a compare function, so the 12 must match the keySize of the
    // Shape that uses it.
    return std::memcmp(a, b, 12);
}

// Both sizes are in bytes. A null compare selects the tree's default one, and it also decides how
// Key lays out the number.
struct Shape {
    int keySize;
    int dataSize;
    bTree::CompareFunction compare;
};

// Key and Data are pure functions of their arguments, so the expected bytes of a record can be
// rebuilt from its number at any time. keySize must be at least 4.
std::string Key(const Shape& shape, uint32_t k) {
    std::string key(shape.keySize, '\0');
    if (shape.compare == nullptr) {
        std::memcpy(key.data(), &k, 4);
    } else {
        // memcmp orders these bytes like the numbers only with the high byte first. Stored low
        // byte first, 256 would be 00 01 00 00 and sort before 1, which would be 01 00 00 00.
        for (int i = 0; i < 4; ++i) key[i] = static_cast<char>(k >> (24 - 8 * i));
        // The tail depends on k alone, so equal numbers give equal keys. It never decides the
        // order, because different numbers already differ in the first four bytes.
        for (int i = 4; i < shape.keySize; ++i) key[i] = static_cast<char>(k * 7 + i);
    }
    return key;
}

std::string Data(const Shape& shape, uint32_t k, uint32_t version) {
    std::string data(shape.dataSize, '\0');
    // A step in version adds 17 to every byte, so the data of a refused insert differs from what
    // the tree already holds.
    for (int i = 0; i < shape.dataSize; ++i) data[i] = static_cast<char>(k * 31 + version * 17 + i);
    return data;
}

// A fatal assertion leaves only the function it stands in, so the result of Check is tested here,
// and callers must test again after calling this.
void ExpectSame(const bTree& tree, const Shape& shape,
                const std::map<uint32_t, std::string>& model) {
    // Checker calls the compare function itself, so a null one has to be replaced by the tree's
    // default.
    Checker checker{tree, shape.compare != nullptr ? shape.compare : &bTree::defaultCompare, {}};
    checker.Check();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(checker.count, model.size());
    std::string expected;
    // The map iterates in ascending key order, the order in which Checker collects records, so
    // both strings line up when the tree is right.
    for (const auto& [k, data] : model) expected += Key(shape, k) + data;
    ASSERT_TRUE(checker.records == expected) << "the records differ from the map's";
    // Nothing but this tree holds pages.
    ASSERT_EQ(PagesInUse(), checker.pages);
}

// Runs random inserts, appends, ascending runs, removals, finds, locates, modifies and next
// steps against std::map, checking the tree's shape as it goes.
void Differential(const Shape& shape, uint32_t seed) {
    // A fixed seed repeats the same operations in every run, so a reported operation number can be
    // reached again.
    std::mt19937 random(seed);
    bTree tree(shape.keySize, shape.dataSize, shape.compare);
    std::map<uint32_t, std::string> model;
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    std::string out(shape.keySize + shape.dataSize + 8, '\0');
    std::string outKey(shape.keySize, '\0');
    // With fewer keys than operations, duplicates, successful finds and removals all occur often.
    const uint32_t range = 30000;
    const int operations = 100000;
    uint32_t version = 0;

    auto insert = [&](uint32_t k, bool append) {
        std::string key = Key(shape, k), data = Data(shape, k, ++version);
        int rc =
            append ? tree.append(key.data(), data.data()) : tree.insert(key.data(), data.data());
        // Whether the key was there is read before the model changes. A duplicate must return 2
        // and keep the old data, and in both cases lastKeyLocation must point at the data now in
        // the tree.
        bool had = model.count(k) != 0;
        ASSERT_EQ(rc, had ? 2 : 0) << "insert " << k;
        void* at = nullptr;
        ASSERT_EQ(tree.lastKeyLocation(&at), 0);
        ASSERT_EQ(std::memcmp(at, had ? model[k].data() : data.data(), shape.dataSize), 0);
        if (!had) model[k] = data;
    };

    for (int op = 0; op < operations; ++op) {
        // Growing, then shrinking, then mixed.
        int insertShare = op < 40000 ? 60 : (op < 70000 ? 25 : 42);
        // One draw from 0 to 99 picks the operation by ranges. With a share of 60, inserts take 0
        // to 59, runs 60 to 62, appends 63 and 64, and removals 65 to 79, or 15 percent. With a
        // share of 25, removals take 30 to 79, half of all operations, and the tree shrinks.
        uint32_t r = pick(100);
        uint32_t k = pick(range);
        std::string key = Key(shape, k);
        if (r < static_cast<uint32_t>(insertShare)) {
            insert(k, false);
        } else if (r < static_cast<uint32_t>(insertShare) + 3) {
            // An ascending run takes the consecutive-insert shortcut.
            uint32_t step = 1 + pick(3);
            // A run has 10 to 69 keys and may cross keys already present, so duplicates also turn
            // up inside it.
            for (int i = 0, n = 10 + pick(60); i < n; ++i) insert(k + i * step, false);
        } else if (r < static_cast<uint32_t>(insertShare) + 5) {
            // Appended keys must lie beyond the largest one, so the run starts just after the
            // model's last key. It may therefore pass the normal key range.
            uint32_t from = model.empty() ? k : model.rbegin()->first + 1;
            for (int i = 0, n = 1 + pick(40); i < n; ++i) insert(from + i, true);
        } else if (r < 80) {
            int rc = tree.remove(key.data());
            ASSERT_EQ(rc, model.erase(k) ? 0 : 1) << "remove " << k;
        } else if (r < 86) {
            int rc = tree.find(key.data(), out.data());
            auto it = model.find(k);
            ASSERT_EQ(rc, it == model.end() ? 1 : 0);
            if (rc == 0) {
                ASSERT_EQ(out.substr(0, shape.dataSize), it->second);
            }
        } else if (r < 93) {
            // This yields -2 to 2, and the switch relies on the five BT_ constants having these
            // values.
            int relation = static_cast<int>(pick(5)) - 2;
            int rc = tree.locate(relation, key.data(), outKey.data(), out.data());
            auto it = model.end();
            switch (relation) {
                case BT_LESS:
                    // lower_bound gives the first key not below k, so the one before it is the
                    // largest key below k. If it is already the first, there is no such key, and
                    // end stands for not found.
                    it = model.lower_bound(k);
                    it = it == model.begin() ? model.end() : std::prev(it);
                    break;
                case BT_LESS_EQUAL:
                    // upper_bound skips k itself, so the step back lands on k if present,
                    // otherwise on the nearest smaller key.
                    it = model.upper_bound(k);
                    it = it == model.begin() ? model.end() : std::prev(it);
                    break;
                case BT_EQUAL:
                    it = model.find(k);
                    break;
                case BT_GREATER_EQUAL:
                    it = model.lower_bound(k);
                    break;
                case BT_GREATER:
                    it = model.upper_bound(k);
                    break;
            }
            ASSERT_EQ(rc, it == model.end() ? 1 : 0) << "locate " << relation << " " << k;
            if (rc == 0) {
                ASSERT_EQ(outKey, Key(shape, it->first));
                ASSERT_EQ(out.substr(0, shape.dataSize), it->second);
            }
        } else if (r < 96) {
            // modify must not create a record: for an absent key it returns 1 and the model stays
            // as it is.
            std::string data = Data(shape, k, ++version);
            int rc = tree.modify(key.data(), data.data());
            ASSERT_EQ(rc, model.count(k) ? 0 : 1);
            if (rc == 0) model[k] = data;
        } else {
            // A few steps of next from the first record at or after k.
            int rc = tree.locate(BT_GREATER_EQUAL, key.data(), nullptr, nullptr);
            auto it = model.lower_bound(k);
            ASSERT_EQ(rc, it == model.end() ? 1 : 0);
            if (rc != 0) continue;
            // The reference is a copy that next moves forward through the pointer. It starts on
            // the record locate found, so the model's iterator advances before each comparison.
            PageRef ref = tree.lastAccess();
            for (int i = 0; i < 5; ++i) {
                ++it;
                rc = tree.next(&ref, outKey.data(), out.data());
                ASSERT_EQ(rc, it == model.end() ? 1 : 0);
                if (rc != 0) break;
                ASSERT_EQ(outKey, Key(shape, it->first));
                ASSERT_EQ(out.substr(0, shape.dataSize), it->second);
            }
        }
        // Walking the whole tree is costly, so it is done 20 times in 100000 operations; the
        // return codes are checked at each step.
        if (op % 5000 == 4999) {
            ExpectSame(tree, shape, model);
            ASSERT_FALSE(::testing::Test::HasFatalFailure()) << "after operation " << op;
        }
    }
    ExpectSame(tree, shape, model);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // A whole walk by first and next.
    auto it = model.begin();
    int rc = tree.first(outKey.data(), out.data());
    PageRef ref = tree.lastAccess();
    while (rc == 0) {
        ASSERT_NE(it, model.end());
        ASSERT_EQ(outKey, Key(shape, it->first));
        ++it;
        rc = tree.next(&ref, outKey.data(), out.data());
    }
    // The walk must end with 1, the normal end, and not with 4 for a bad page; the iterator check
    // then shows that no record was left out.
    ASSERT_EQ(rc, 1);
    ASSERT_EQ(it, model.end());

    // Emptying a tree of several levels leaves the root where it was, empty and terminal.
    int root = tree.rootPageId();
    // The keys are copied out because they are removed in shuffled order while the model itself is
    // being erased.
    std::vector<uint32_t> keys;
    for (const auto& entry : model) keys.push_back(entry.first);
    std::shuffle(keys.begin(), keys.end(), random);
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string key = Key(shape, keys[i]);
        ASSERT_EQ(tree.remove(key.data()), 0);
        model.erase(keys[i]);
        if (i % 4999 == 0) {
            ExpectSame(tree, shape, model);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
    }
    EXPECT_EQ(tree.rootPageId(), root);
    EXPECT_EQ(ReadNode(tree, root).header, -1);
    EXPECT_EQ(ReadNode(tree, root).count, 0);
    // An empty tree still holds one page, its root.
    EXPECT_EQ(PagesInUse(), 1);
    EXPECT_EQ(tree.first(nullptr, nullptr), 1);
}

TEST(BTreeTest, AgreesWithStdMapOverMixedOperations) {
    // The page cache's shape, and one with longer keys and records so the tree grows deeper.
    Differential({4, 4, nullptr}, 1);
    if (HasFatalFailure()) return;
    // An interior record takes 36 bytes here against 12 in the first shape, so fewer fit a node
    // and the same number of keys needs more levels.
    Differential({12, 20, &CompareBytes12}, 2);
}

// A node starts with a 4-byte header. 255 terminal records of 8 bytes and 170 interior ones of 12,
// which add a child id, both come to 2044 bytes with it.
TEST(BTreeTest, NodeCapacitiesAndTheFirstRootSplit) {
    bTree tree(4, 4);
    EXPECT_EQ(tree.terminalCapacity(), 255);
    EXPECT_EQ(tree.interiorCapacity(), 170);
    int root = tree.rootPageId();
    for (uint32_t k = 0; k < 255; ++k) ASSERT_EQ(tree.insert(&k, &k), 0);
    EXPECT_EQ(tree.rootPageId(), root);
    EXPECT_EQ(ReadNode(tree, root).count, 255);
    uint32_t k = 1000;
    // The root is full at 255, so this record forces the split. The new root sits on another page
    // and holds the one record that moved up between the two halves.
    ASSERT_EQ(tree.insert(&k, &k), 0);
    ASSERT_NE(tree.rootPageId(), root);
    NodeInfo newRoot = ReadNode(tree, tree.rootPageId());
    EXPECT_NE(newRoot.header, -1);
    EXPECT_EQ(newRoot.count, 1);
}

// When the last node is full, an append leaves 254 records in it, moves one up and starts a new
// node on the right, instead of halving.
TEST(BTreeTest, AscendingAppendsFillNodesToCapacityLessOne) {
    bTree tree(4, 4);
    for (uint32_t k = 0; k < 1000; ++k) ASSERT_EQ(tree.append(&k, &k), 0);
    NodeInfo root = ReadNode(tree, tree.rootPageId());
    ASSERT_NE(root.header, -1);
    for (int i = 0; i < root.count; ++i) {
        int32_t left;
        // The 12 is one interior record: child id, key and data of 4 bytes each.
        std::memcpy(&left, root.records + i * 12, 4);
        EXPECT_EQ(ReadNode(tree, left).count, 254) << "terminal node " << i;
    }
    // Records in the root count as well, since each key is stored once. With 3 of them the last
    // node holds 1000 - 762 - 3 = 235.
    EXPECT_EQ(ReadNode(tree, root.header).count, 1000 - 254 * root.count - root.count);
}

TEST(BTreeTest, DuplicatesLocateEdgesAndTheEnds) {
    bTree tree(4, 4);
    uint32_t data = 0;
    EXPECT_EQ(tree.first(nullptr, &data), 1);
    EXPECT_EQ(tree.last(nullptr, &data), 1);
    EXPECT_EQ(tree.find(&data, &data), 1);
    // Keys go from 10 to 5000 in tens and carry three times their value, so the gaps give the
    // locate rows below keys that are absent. 500 records also exceed one node, so neighbours can
    // lie in different nodes.
    for (uint32_t k = 10; k <= 5000; k += 10) {
        uint32_t value = k * 3;
        ASSERT_EQ(tree.insert(&k, &value), 0);
    }
    // A duplicate leaves the last key reference on the record that was there.
    uint32_t k = 2500, other = 1;
    EXPECT_EQ(tree.insert(&k, &other), 2);
    void* at = nullptr;
    ASSERT_EQ(tree.lastKeyLocation(&at), 0);
    EXPECT_EQ(*static_cast<uint32_t*>(at), 7500u);

    struct Case {
        int relation;
        uint32_t key;
        int rc;
        uint32_t found;
    } cases[] = {
        {BT_LESS, 10, 1, 0},
        {BT_LESS_EQUAL, 10, 0, 10},
        {BT_LESS, 15, 0, 10},
        {BT_LESS, 2500, 0, 2490},
        {BT_LESS_EQUAL, 2500, 0, 2500},
        {BT_EQUAL, 2500, 0, 2500},
        {BT_EQUAL, 2505, 1, 0},
        {BT_GREATER_EQUAL, 2500, 0, 2500},
        {BT_GREATER, 2500, 0, 2510},
        {BT_GREATER, 5000, 1, 0},
        {BT_GREATER_EQUAL, 5000, 0, 5000},
        {BT_GREATER_EQUAL, 0, 0, 10},
        {BT_LESS_EQUAL, 9999, 0, 5000},
    };
    for (const Case& c : cases) {
        uint32_t key = 0, value = 0;
        EXPECT_EQ(tree.locate(c.relation, &c.key, &key, &value), c.rc)
            << c.relation << " " << c.key;
        // Rows that expect 1 have a placeholder in found, which is not compared.
        if (c.rc == 0) {
            EXPECT_EQ(key, c.found) << c.relation << " " << c.key;
            EXPECT_EQ(value, c.found * 3);
        }
    }
    uint32_t key = 0;
    ASSERT_EQ(tree.last(&key, nullptr), 0);
    EXPECT_EQ(key, 5000u);
    PageRef ref = tree.lastAccess();
    EXPECT_EQ(tree.next(&ref, &key, nullptr), 1);
    ASSERT_EQ(tree.first(&key, nullptr), 0);
    EXPECT_EQ(key, 10u);

    // A reference to no page, or to a page given back, is refused.
    PageRef stale{g_indexPageCount + 3, 4};
    EXPECT_EQ(tree.next(&stale, &key, nullptr), 4);
    PageRef freed{-1, 4};
    {
        // The inner scope destroys this tree, so its page is given back while the saved id
        // remains.
        bTree scratch(4, 4);
        ASSERT_EQ(scratch.insert(&key, &key), 0);
        freed.pageId = scratch.rootPageId();
    }
    EXPECT_EQ(tree.next(&freed, &key, nullptr), 4);

    EXPECT_EQ(tree.clear(), 0);
    EXPECT_EQ(tree.first(nullptr, nullptr), 1);
    EXPECT_EQ(PagesInUse(), 1);
}

// Appends leave nodes of one record on the right edge; removals around them must still merge
// rather than leave a node with no record, which first, last and the predecessor walk of a
// removal would step into.
TEST(BTreeTest, RemovalsNeverLeaveAnEmptyNode) {
    Shape shape{4, 600, nullptr};
    // Each seed gives another removal order over the same 120 appended records. The full check
    // after every removal names the first step that breaks the shape, and Checker accepts an empty
    // node only as the root.
    for (uint32_t seed = 0; seed < 20; ++seed) {
        bTree tree(shape.keySize, shape.dataSize);
        std::map<uint32_t, std::string> model;
        for (uint32_t k = 0; k < 120; ++k) {
            std::string key = Key(shape, k), data = Data(shape, k, 0);
            ASSERT_EQ(tree.append(key.data(), data.data()), 0);
            model.emplace(k, data);
        }
        std::mt19937 random(seed);
        while (!model.empty()) {
            auto it = model.begin();
            std::advance(it, random() % model.size());
            std::string key = Key(shape, it->first);
            ASSERT_EQ(tree.remove(key.data()), 0);
            model.erase(it);
            ExpectSame(tree, shape, model);
            ASSERT_FALSE(HasFatalFailure()) << "seed " << seed << ", " << model.size() << " left";
        }
    }
}

// The 256th insert splits the full root in the middle: keys 1 to 127 stay left, 128 moves up and
// 129 to 256 go right. That explains the 1 and the 127 in the expected text.
TEST(BTreeTest, DumpShowsTheTreeThePagesAndEveryNode) {
    bTree tree(4, 4);
    for (uint32_t k = 1; k <= 256; ++k) ASSERT_EQ(tree.insert(&k, &k), 0);
    ::testing::internal::CaptureStdout();
    tree.dump(4);
    std::string out = ::testing::internal::GetCapturedStdout();
    // Only fragments are searched for, because the addresses change from run to run. They must
    // match the dump letter for letter, including its spelling.
    for (const std::string& line : {
             std::string("bTree structure located at "),
             std::string("   rightSideNodeId: ") + std::to_string(tree.rightSideNodeId()),
             std::string("Private Static Data\n"),
             std::string("Global Data\n"),
             std::string("\n                      Size    Size  Roll In Roll Out Trans.  Use\n"),
             std::string("      Number Address  Alloc.  Used  Reqired Reqired   ID.   Count\n"),
             std::string("      ------ -------- ------ ------ ------- -------- ------ -----\n"),
             "\n   Dumping bTree node in page " + std::to_string(tree.rootPageId()) +
                 " (Non-Terminal, rightPage: ",
             std::string(") - 1 records:\n\n      LeftPage: "),
             std::string(
                 "(Terminal) - 127 records:\n\n      LeftPage:   -1 0x00000001 0x00000001\n"),
         }) {
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
}

TEST(BTreeTest, ErrorTexts) {
    const char* texts[] = {"Successful completion.\n", "The specified key was not found.\n",
                           "Attempt to insert a duplicate key value.\n",
                           "Virtual memory is exhausted.\n",
                           "An invalid memory page number was specified.\n"};
    // The index is the same code the tree's methods return; numbers outside 0 to 4 get the
    // fallback text.
    for (int code = 0; code < 5; ++code) EXPECT_STREQ(bTree::errorText(code), texts[code]);
    EXPECT_STREQ(bTree::errorText(5), "Unknown error code.\n");
    EXPECT_STREQ(bTree::errorText(-1), "Unknown error code.\n");
}

// Page allocation that fails at the n-th page from now.
int g_allocations = 0;
// The count is raised before the comparison, so exactly the n-th request since the last reset
// fails and later ones succeed. Zero never matches.
int g_failAt = 0;
void* FailingAllocator(size_t size) {
    if (++g_allocations == g_failAt) return nullptr;
    return std::malloc(size);
}

// Each insert is retried with the first page failing, then the second and so on, until it needs
// fewer than n pages and goes through. This works only because a failed try must leave the tree as
// it was, so each retry starts from the same state.
TEST(BTreeTest, RunningOutOfPagesLeavesTheTreeUnchanged) {
    // Three records a node, so splits cascade through several levels often.
    Shape shape{4, 600, nullptr};
    bTree tree(shape.keySize, shape.dataSize);
    ASSERT_EQ(tree.terminalCapacity(), 3);
    ASSERT_EQ(tree.interiorCapacity(), 3);
    std::map<uint32_t, std::string> model;
    std::mt19937 random(7);
    int deepestFailure = 0;
    for (int i = 0; i < 700; ++i) {
        uint32_t k = random() % 5000;
        bool append = i % 5 == 0;
        if (append) k = model.empty() ? k : model.rbegin()->first + 1 + random() % 3;
        std::string key = Key(shape, k), data = Data(shape, k, i);
        for (int n = 1;; ++n) {
            std::string before = Snapshot(tree);
            int pages = PagesInUse();
            g_allocations = 0;
            g_failAt = n;
            SetIndexPageAllocator(&FailingAllocator);
            int rc = append ? tree.append(key.data(), data.data())
                            : tree.insert(key.data(), data.data());
            // The normal allocator comes back before any assertion can leave the test, so later
            // tests do not inherit the failing one.
            SetIndexPageAllocator(nullptr);
            if (rc != 3) {
                // A duplicate ends the loop with 2, and the emplace below then keeps the old data
                // in the model, just as the tree does.
                ASSERT_EQ(rc, model.count(k) ? 2 : 0);
                break;
            }
            deepestFailure = std::max(deepestFailure, n);
            ASSERT_EQ(Snapshot(tree), before) << "insert of " << k << " failing at page " << n;
            ASSERT_EQ(PagesInUse(), pages);
            // The key must be absent after a failure, which also means that a duplicate has to be
            // noticed before any page is requested.
            ASSERT_EQ(tree.find(key.data(), nullptr), 1);
        }
        model.emplace(k, data);
    }
    // Some inserts split three levels and a root, and each page they took could fail.
    EXPECT_GE(deepestFailure, 4);
    ExpectSame(tree, shape, model);
}

}  // namespace
