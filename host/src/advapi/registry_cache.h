// What this process has read from the registry, kept while no process of the device writes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace host::registry {

struct ValueRow;
class ChangeCounter;

// The database a read began on and the device's count of changes at that moment. Reads answer
// from the cache only while the count is the same and even (odd: a writer is between its
// first change and the end of its transaction, or died there).
struct CacheStamp {
    bool usable = false;
    // No writer has recorded the device's database yet (a device whose processes have not
    // written since its run folder was made).
    bool unrecorded = false;
    uint64_t count = 0;
    std::filesystem::path root;
    dev_t device = 0;
    ino_t inode = 0;
};

// Where the current device's database stands; usable is false while no writer has recorded
// the database, a change is under way, or the count cannot be read.
CacheStamp BeginCachedRead();

// Lookups: true with the answer when the cache holds it under this stamp. A failed lookup
// because a write intervened makes the stamp unusable for the rest of the transaction.
bool CachedKeyExists(CacheStamp& stamp, int64_t id, bool& exists);
bool CachedChild(CacheStamp& stamp, int64_t parent, const std::string& folded, int64_t& id);
// A value read without its data answers only reads without data.
bool CachedValue(CacheStamp& stamp, int64_t key, const std::string& folded, bool withData,
                 bool& found, ValueRow& row);

// What a read transaction's query found, kept only if no write began since the stamp.
void RememberKeyExists(CacheStamp& stamp, int64_t id, bool exists);
void RememberChild(CacheStamp& stamp, int64_t parent, const std::string& folded, int64_t id);
void RememberValue(CacheStamp& stamp, int64_t key, const std::string& folded, bool withData,
                   bool found, const ValueRow& row);

// Called by the writer connection whenever it has opened the database at root: the device's
// readers take their answers from this file from then on. False when the count cannot be
// reached.
bool NoteDatabase(const std::filesystem::path& root, dev_t device, ino_t inode);

// A device was made (perhaps afresh, under a name this process has read the registry of): the
// next read asks whether the count's file is still the device's.
void DeviceMade();

// Held by a writer from its first change until its transaction has ended: the device's count
// is odd meanwhile, and writers of all processes take turns on it.
class ChangeMark {
public:
    ChangeMark() = default;
    ~ChangeMark() { End(); }
    ChangeMark(const ChangeMark&) = delete;
    ChangeMark& operator=(const ChangeMark&) = delete;

    // Marks the database of the device at root as being changed; false when the count cannot
    // be reached.
    bool Begin(const std::filesystem::path& root);
    bool Active() const { return counter_ != nullptr; }
    void End();

private:
    std::shared_ptr<ChangeCounter> counter_;
};

}  // namespace host::registry
