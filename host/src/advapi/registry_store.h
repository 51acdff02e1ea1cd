// The registry's database: one SQLite file per device, shared by all its processes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "advapi/registry_cache.h"
#include "host/wintypes.h"

struct sqlite3_stmt;

namespace host::registry {

// The predefined roots are the keys 1..7 of every database, in the order of their HKEY values.
constexpr uint32_t kRootBase = 0x80000000u;
constexpr uint32_t kRootCount = 7;
constexpr int64_t RootKeyId(uint32_t rootIndex) {
    return rootIndex + 1;
}

struct ValueRow {
    std::u16string name;
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;  // filled only when asked for
};

struct KeyInfo {
    DWORD subKeys = 0;
    DWORD maxSubKeyName = 0;
    DWORD values = 0;
    DWORD maxValueName = 0;
    DWORD maxValueData = 0;
    uint64_t written = 0;  // FILETIME units
};

struct Connection;

// One transaction on the current device's database. A writer holds the process's one writing
// connection, so the writing threads of a process take turns; a reader has a connection of its
// own and reads a snapshot beside the others. A reader answers key look-ups and values from
// the process's cache while no process has written since, and takes a connection only when
// the cache does not hold the answer. Other processes are kept apart by SQLite's locks
// (a writer begins IMMEDIATE and waits out the others). A connection is (re)opened whenever the
// device's database differs from the one it was opened on.
//
// A failed statement marks the transaction failed; the methods then answer "nothing" and
// Commit() rolls back and reports the failure.
class Transaction {
public:
    explicit Transaction(bool write);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // 0 once begun (a reader: unless it has failed to open since), else the Windows error of
    // the failure to open or begin; Commit() reports a later failure.
    DWORD Status() const { return failed_; }
    // Which opening of a database this is; a key handle is valid only in its own.
    uint64_t Generation();
    DWORD Commit();

    bool KeyExists(int64_t id);
    // 0 when there is no such child.
    int64_t FindChild(int64_t parent, std::u16string_view name);
    int64_t CreateChild(int64_t parent, std::u16string_view name, uint64_t now);
    void DeleteTree(int64_t id);
    void Touch(int64_t id, uint64_t now);

    bool FindValue(int64_t key, std::u16string_view name, bool withData, ValueRow& row);
    void SetValue(int64_t key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
    bool DeleteValue(int64_t key, std::u16string_view name);

    // A key's security descriptor, self-relative; stored as given and never enforced.
    void SetSecurity(int64_t key, const std::vector<BYTE>& descriptor);
    bool FindSecurity(int64_t key, std::vector<BYTE>& descriptor);

    bool EnumKey(int64_t parent, DWORD index, std::u16string& name, uint64_t& written);
    bool EnumValue(int64_t key, DWORD index, bool withData, ValueRow& row);
    KeyInfo Info(int64_t key);

private:
    class Stmt;
    // A reader's connection and snapshot are taken at its first query; false when that fails.
    bool Open();
    // Before a writer's first change: the device's count of changes is made odd.
    void Changing();
    sqlite3_stmt* Prepare(const char* sql);
    bool Run(Stmt& stmt);   // steps to the end; false on failure
    bool Step(Stmt& stmt);  // true with a row
    void Fail(int code);

    // Writers hold the writer connection's lock for the whole transaction.
    std::unique_lock<std::mutex> lock_;
    Connection* conn_ = nullptr;
    bool write_;
    bool open_ = false;
    DWORD failed_ = 0;
    CacheStamp stamp_;         // a reader's
    uint64_t generation_ = 0;  // a reader's, once known
    ChangeMark change_;        // a writer's, from its first change
};

// The current time in FILETIME units (100 ns since 1601).
uint64_t FileTimeNow();

}  // namespace host::registry
