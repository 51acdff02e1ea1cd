// The page cache's store, library-wide: the entries with their hash table and list, the memory
// budget, the body files and the index file. Every function here expects the cache lock held
// (McCacheLock) unless it says otherwise.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "HVCache.h"
#include "UrlKey.h"
#include "host/wintypes.h"

inline constexpr int kMcHashBuckets = 2000;
inline constexpr const char* kMcIndexFirstLine = "Halvoran-Cache-File-Index-Version-1.0";
inline constexpr const char* kMcDefaultDir = "C:/Halvoran/Data/Mccache";

struct McCacheStore {
    bool open = false;
    HANDLE cacheLock = 0;  // unnamed mutex, re-entrant for its holder
    McCacheEntry* hash[kMcHashBuckets] = {};
    McCacheEntry* listHead = nullptr;
    McCacheEntry* listTail = nullptr;
    DWORD listCount = 0;
    // Entries of the list by id: ids are unique in the list, so this finds what a walk of the
    // list from its head would.
    McCacheEntry* byId[0x10000] = {};
    // Every entry of the store, so that a handle a caller kept can be checked before it is
    // read.
    std::unordered_set<McCacheEntry*> live;
    // Entries taken out of the store. Their blocks are freed only when the store closes: a
    // block given again to a later entry would make a handle of the gone one pass for it.
    std::vector<McCacheEntry*> retired;
    DWORD memoryTotal = 0;
    DWORD maxMemory = 0;
    DWORD updateCount = 0;
    std::string dir;
    std::string indexPath;
};

McCacheStore& McStore();
// Frees the store unless it is open; nothing may use it afterwards (the library's unload).
void McFreeClosedStore();

// Holds the cache lock for its lifetime. Held() is false when the store is not open or the wait
// failed; an abandoned lock counts as held.
class McCacheLock {
public:
    McCacheLock();
    ~McCacheLock();
    McCacheLock(const McCacheLock&) = delete;
    McCacheLock& operator=(const McCacheLock&) = delete;
    bool Held() const { return held_; }

private:
    HANDLE lock_ = 0;
    bool held_ = false;
};

// The hash bucket of a URL key: the sum of its bytes.
int McBucket(std::string_view key);

// Adds an entry (nothing for an empty key or no memory) and evicts the oldest entries the budget
// cannot hold, never the new one.
McCacheEntry* McAddEntry(const char* key, DWORD keyLength, WORD id, WORD flags, DWORD bodySize);
// Takes the entry out of the list and its hash chain, frees its key and, with deleteBody, its
// body file, and retires its block; the memory total shrinks by its share.
void McRemoveEntry(McCacheEntry* entry, bool deleteBody);
McCacheEntry* McFindById(WORD id);
// Whether a handle a caller holds is still an entry of the store.
bool McIsLive(const McCacheEntry* entry);
// Removes every entry; with deleteBodies their files too. The store stays open.
void McFreeAllEntries(bool deleteBodies);
// Frees the blocks of the entries removed so far; only when the store closes, since a caller
// may still hold one of them.
void McFreeRetired();

std::string McBodyPath(WORD id);
// The whole body into a fresh file of that id, making missing folders when the first attempt
// fails. A failed write leaves no file.
bool McWriteBody(WORD id, const char* body, DWORD length);
// Exactly size bytes of the body file; false on a short read or a missing file.
bool McReadBody(WORD id, char* buffer, DWORD size);
bool McCopyBody(WORD fromId, WORD toId);
// Creates each missing folder of path in turn; false for a path over 258 characters or a
// folder that cannot be made.
bool McCreateDirectories(const std::string& path);
// A whole file in one write: false when it cannot be made or written in full.
bool McWriteWholeFile(const std::string& path, const void* bytes, DWORD length);
bool McFileExists(const std::string& path);

// The index file "index.che".
int McWriteIndex(bool atShutdown);
int McLoadIndex();
// Makes the store and its files agree after a load: a temporary index left by a rewrite that
// did not finish is finished or dropped (before the load), and after it entries whose body file
// is missing or of the wrong size are dropped and body files no entry names are deleted.
void McRecoverIndexFile();
bool McReconcileBodies();
bool McWriteEmptyIndex();

// The window of ids the client holds (both 0 when there is none).
void McIdWindow(WORD* lo, WORD* hi);
