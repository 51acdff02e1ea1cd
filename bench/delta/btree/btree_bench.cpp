// Times the B-tree index against std::map and absl::btree_map on 10^6 records of a 4-byte key
// and 4-byte data: random and ascending insert, find in random order, and a walk over all.
// Each figure is the median of five rounds; every round's results are checked.
#include <absl/container/btree_map.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bTree.h"

namespace {

// An odd number, so the median is a time that was really measured and not one of two middle
// values.
constexpr int kRounds = 5;

// A plain function rather than assert, so the calls written in its arguments, such as
// tree->insert, run in every build. It exits with 2, apart from the 1 of a missed speed limit.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "wrong result: %s\n", what);
        std::exit(2);
    }
}

// Sorts its own copy. Of five values it takes index 2; the list must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of body, after setup (untimed) in every round.
double Time(const std::function<void()>& setup, const std::function<void()>& body,
            const std::function<void()>& teardown) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        setup();
        auto start = std::chrono::steady_clock::now();
        body();
        auto end = std::chrono::steady_clock::now();
        // Runs after the second clock reading, so destroying a million entries is not part of the
        // figure.
        teardown();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return Median(times);
}

struct Row {
    std::string what;
    double ours, stdMap, absl;
};

}  // namespace

int main(int argc, char** argv) {
    const uint32_t n = argc > 1 ? static_cast<uint32_t>(std::atoi(argv[1])) : 1000000;
    // The fixed seed gives the same keys and orders on every run, so figures from two runs can be
    // compared.
    std::mt19937 random(12345);
    std::vector<uint32_t> randomKeys(n), ascending(n), lookups(n);
    {
        // Distinct keys spread over the 32-bit range, in random order.
        std::vector<uint32_t> all(n);
        // Bases lie 4099 apart and the random part is at most 4095, so ranges never meet: i = 0
        // gives 0 to 4095, i = 1 gives 4099 to 8194. This holds while the product fits in 32 bits,
        // up to about 1047800 keys; beyond that the values wrap and may repeat.
        for (uint32_t i = 0; i < n; ++i) all[i] = i * 4099u + (random() & 4095u);
        std::shuffle(all.begin(), all.end(), random);
        randomKeys = all;
        lookups = all;
        // Shuffled again, so the lookups do not follow the order of insertion, which could favour
        // nodes allocated one after another.
        std::shuffle(lookups.begin(), lookups.end(), random);
    }
    std::iota(ascending.begin(), ascending.end(), 0u);

    // The lambdas below capture these pointers by reference, so each round's body works on the
    // containers that make has just created. After drop they dangle until the next make.
    bTree* tree = nullptr;
    std::map<uint32_t, uint32_t>* stdMap = nullptr;
    absl::btree_map<uint32_t, uint32_t>* abslMap = nullptr;
    auto make = [&] {
        // The sizes match the uint32_t keys and data that are passed by address everywhere below.
        tree = new bTree(4, 4);
        stdMap = new std::map<uint32_t, uint32_t>;
        abslMap = new absl::btree_map<uint32_t, uint32_t>;
    };
    auto drop = [&] {
        delete tree;
        delete stdMap;
        delete abslMap;
    };
    // For the read-only rows, which must keep the filled containers from round to round.
    auto none = [] {};
    std::vector<Row> rows;

    // Each of the three timings creates all three containers but fills only one; the unused two
    // cost nothing in the figure, as make and drop are outside the clock.
    auto insertRow = [&](const char* what, const std::vector<uint32_t>& keys) {
        Row row{what, 0, 0, 0};
        row.ours = Time(
            make,
            [&] {
                for (uint32_t k : keys) Require(tree->insert(&k, &k) == 0, "bTree insert");
            },
            drop);
        row.stdMap = Time(
            make,
            [&] {
                for (uint32_t k : keys) stdMap->emplace(k, k);
            },
            drop);
        row.absl = Time(
            make,
            [&] {
                for (uint32_t k : keys) abslMap->emplace(k, k);
            },
            drop);
        rows.push_back(row);
    };
    insertRow("random insert", randomKeys);
    insertRow("ascending insert", ascending);
    {
        // The same keys as in the row before, but each container is told that the key belongs at
        // the end.
        Row row{"ascending append / insert at end", 0, 0, 0};
        row.ours = Time(
            make,
            [&] {
                for (uint32_t k : ascending) Require(tree->append(&k, &k) == 0, "bTree append");
            },
            drop);
        row.stdMap = Time(
            make,
            [&] {
                // With a correct hint std::map inserts in amortized constant time, without a
                // search from the root.
                for (uint32_t k : ascending) stdMap->emplace_hint(stdMap->end(), k, k);
            },
            drop);
        row.absl = Time(
            make,
            [&] {
                for (uint32_t k : ascending) abslMap->emplace_hint(abslMap->end(), k, k);
            },
            drop);
        rows.push_back(row);
    }

    // Lookups and walks over the trees built by random inserts.
    make();
    for (uint32_t k : randomKeys) {
        tree->insert(&k, &k);
        stdMap->emplace(k, k);
        abslMap->emplace(k, k);
    }
    // 64 bits wide, because a million keys spread over the 32-bit range add up to far more than 32
    // bits hold.
    uint64_t expectedSum = 0;
    for (uint32_t k : randomKeys) expectedSum += k;
    {
        Row row{"find, random order", 0, 0, 0};
        row.ours = Time(
            none,
            [&] {
                uint64_t sum = 0;
                for (uint32_t k : lookups) {
                    uint32_t data;
                    Require(tree->find(&k, &data) == 0, "bTree find");
                    // Data equals key in every record, so the sum must match expectedSum. Using
                    // the sum also keeps the compiler from removing the lookups.
                    sum += data;
                }
                Require(sum == expectedSum, "bTree find data");
            },
            none);
        row.stdMap = Time(
            none,
            [&] {
                uint64_t sum = 0;
                // Needs no test against end(), as every lookup key was inserted above.
                for (uint32_t k : lookups) sum += stdMap->find(k)->second;
                Require(sum == expectedSum, "std::map find");
            },
            none);
        row.absl = Time(
            none,
            [&] {
                uint64_t sum = 0;
                for (uint32_t k : lookups) sum += abslMap->find(k)->second;
                Require(sum == expectedSum, "absl find");
            },
            none);
        rows.push_back(row);
    }
    {
        Row row{"iterate all in order", 0, 0, 0};
        row.ours = Time(
            none,
            [&] {
                uint64_t sum = 0, count = 0;
                uint32_t key, data, previous = 0;
                int rc = tree->first(&key, &data);
                // Takes the position that first() has just reached; next() then moves ref along,
                // so this must directly follow first().
                PageRef ref = tree->lastAccess();
                while (rc == 0) {
                    // The first key has no predecessor and may itself be 0, which would fail the
                    // comparison with the initial previous.
                    Require(count == 0 || key > previous, "bTree order");
                    previous = key;
                    sum += data;
                    ++count;
                    rc = tree->next(&ref, &key, &data);
                }
                // Any nonzero code ends the loop, whether the end or an error, so the count is
                // what shows that the walk was complete.
                Require(count == n && sum == expectedSum, "bTree walk");
            },
            none);
        row.stdMap = Time(
            none,
            [&] {
                uint64_t sum = 0;
                for (const auto& [k, v] : *stdMap) sum += v;
                Require(sum == expectedSum, "std::map walk");
            },
            none);
        row.absl = Time(
            none,
            [&] {
                uint64_t sum = 0;
                for (const auto& [k, v] : *abslMap) sum += v;
                Require(sum == expectedSum, "absl walk");
            },
            none);
        rows.push_back(row);
    }
    drop();

    std::printf("%u records of a 4-byte key and 4-byte data; milliseconds, median of %d rounds\n\n",
                n, kRounds);
    std::printf("%-34s %9s %9s %9s %11s %11s\n", "", "bTree", "std::map", "absl", "bTree/map",
                "bTree/absl");
    for (const Row& r : rows) {
        std::printf("%-34s %9.1f %9.1f %9.1f %11.2f %11.2f\n", r.what.c_str(), r.ours, r.stdMap,
                    r.absl, r.ours / r.stdMap, r.ours / r.absl);
    }
    // Index 3 depends on the order of the push_back calls: random insert, ascending insert,
    // append, find, walk. A row added before the find row must move this index.
    const Row& find = rows[3];
    // Only this ratio decides the exit status: with absl at 100 ms, 200 ms passes and 201 ms
    // fails. The other rows are for information.
    bool ok = find.ours <= 2.0 * find.absl;
    std::printf("\n  %-4s  find within 2 x absl::btree_map (%.2f x)\n", ok ? "ok" : "FAIL",
                find.ours / find.absl);
    return ok ? 0 : 1;
}
