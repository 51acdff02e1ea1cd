// The page cache's entries, their hash table and list, the memory budget and the body files.
#include "McCacheStore.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/base.h"
#include "host/files.h"
#include "host/sync.h"

namespace {

// Made on first use and kept past static destruction, for threads still at work when the
// process ends; freed when the library is unloaded with the store closed.
McCacheStore*& StorePointer() {
    // The initialiser runs once, even when several threads arrive together, so a pointer that
    // McFreeClosedStore has set to null is never filled again. Returning a reference to the
    // pointer is what lets it be cleared there.
    static McCacheStore* store = new McCacheStore;
    return store;
}

}  // namespace

McCacheStore& McStore() {
    return *StorePointer();
}

void McFreeClosedStore() {
    McCacheStore*& store = StorePointer();
    if (store == nullptr || store->open) return;
    delete store;
    store = nullptr;
}

McCacheLock::McCacheLock() {
    McCacheStore& store = McStore();
    if (!store.open || store.cacheLock == 0) return;
    lock_ = store.cacheLock;
    // An INFINITE wait cannot time out, so WAIT_FAILED is the one result that leaves the mutex
    // unowned and must not be matched by a release.
    held_ = WaitForSingleObject(lock_, INFINITE) != WAIT_FAILED;
}

McCacheLock::~McCacheLock() {
    if (held_) ReleaseMutex(lock_);
}

int McBucket(std::string_view key) {
    unsigned sum = 0;
    // Bytes are added unsigned, so those above 127 count the same on every platform. Order does
    // not matter: "ab" and "ba" both give 97 + 98 = 195 and share a bucket.
    for (unsigned char c : key) sum += c;
    return static_cast<int>(sum % kMcHashBuckets);
}

// Appending at the tail keeps the list oldest first, which Evict relies on. The id must not be in
// the list already, because byId holds one entry per id and ListUnlink trusts it.
static void ListAppend(McCacheStore& store, McCacheEntry* entry) {
    entry->pListNext = nullptr;
    entry->pListPrev = store.listTail;
    if (store.listTail != nullptr) {
        store.listTail->pListNext = entry;
    } else {
        store.listHead = entry;
    }
    store.listTail = entry;
    ++store.listCount;
    store.byId[entry->wId] = entry;
}

static void ListUnlink(McCacheStore& store, McCacheEntry* entry) {
    if (store.byId[entry->wId] != entry) return;  // not in the list (id 0)
    if (entry->pListPrev != nullptr) {
        entry->pListPrev->pListNext = entry->pListNext;
    } else {
        store.listHead = entry->pListNext;
    }
    if (entry->pListNext != nullptr) {
        entry->pListNext->pListPrev = entry->pListPrev;
    } else {
        store.listTail = entry->pListPrev;
    }
    entry->pListNext = entry->pListPrev = nullptr;
    --store.listCount;
    store.byId[entry->wId] = nullptr;
}

static void Evict(McCacheStore& store, const McCacheEntry* added) {
    // Each removal moves listHead on, so the loop ends at the new entry or an empty list. With a
    // budget of 1000 and a 20-byte key at the head, it evicts while the total is above 944.
    while (store.listHead != nullptr && store.listHead != added &&
           store.maxMemory < store.memoryTotal + store.listHead->dwKeyLength + 36) {
        McRemoveEntry(store.listHead, true);
    }
}

McCacheEntry* McAddEntry(const char* key, DWORD keyLength, WORD id, WORD flags, DWORD bodySize) {
    if (keyLength == 0) return nullptr;
    McCacheStore& store = McStore();
    auto* entry = new (std::nothrow) McCacheEntry{};
    if (entry == nullptr) return nullptr;
    entry->pszKey = static_cast<char*>(std::malloc(size_t{keyLength} + 1));
    if (entry->pszKey == nullptr) {
        delete entry;
        return nullptr;
    }
    std::memcpy(entry->pszKey, key, keyLength);
    entry->pszKey[keyLength] = '\0';
    entry->dwKeyLength = keyLength;
    entry->wId = id;
    entry->wFlags = flags;
    entry->dwBodySize = bodySize;
    store.live.insert(entry);
    // A new entry heads its chain, so a lookup finds the newest page of a key first.
    int bucket = McBucket(McUrlKey(entry->pszKey, keyLength));
    entry->pHashNext = store.hash[bucket];
    store.hash[bucket] = entry;
    // An entry with id 0 is reachable through its hash chain but not by id, and Evict never picks
    // it, though its size still counts in the total.
    if (id != 0) ListAppend(store, entry);
    // The same 37 is taken off in McRemoveEntry, and the two must stay equal: a 63-byte key adds
    // 100 here and gives back 100 there.
    store.memoryTotal += keyLength + 37;
    Evict(store, entry);
    return entry;
}

void McRemoveEntry(McCacheEntry* entry, bool deleteBody) {
    McCacheStore& store = McStore();
    ListUnlink(store, entry);
    // The bucket is worked out again from the key, so this has to come before the key is freed.
    int bucket = McBucket(McUrlKey(entry->pszKey, entry->dwKeyLength));
    // Walking the links rather than the entries lets one assignment unhook the entry, whether it
    // heads the chain or sits inside it.
    for (McCacheEntry** link = &store.hash[bucket]; *link != nullptr; link = &(*link)->pHashNext) {
        if (*link == entry) {
            *link = entry->pHashNext;
            break;
        }
    }
    if (deleteBody) DeleteFileA(McBodyPath(entry->wId).c_str());
    DWORD share = entry->dwKeyLength + 37;
    // The total is unsigned, so a share larger than it would wrap to a huge value and make Evict
    // empty the list.
    store.memoryTotal = store.memoryTotal > share ? store.memoryTotal - share : 0;
    store.live.erase(entry);
    std::free(entry->pszKey);
    entry->pszKey = nullptr;
    entry->dwKeyLength = 0;
    entry->pHashNext = nullptr;
    // Kept until the store closes: a later entry never gets this block, so a handle a caller
    // kept of this one is never taken for another page. When no memory is left to remember the
    // block, it is let go unfreed rather than given to a later entry.
    try {
        store.retired.push_back(entry);
    } catch (const std::bad_alloc&) {
    }
}

void McFreeRetired() {
    McCacheStore& store = McStore();
    // McRemoveEntry has already freed the keys, so just the blocks are left.
    for (McCacheEntry* entry : store.retired) delete entry;
    store.retired.clear();
    store.retired.shrink_to_fit();
}

McCacheEntry* McFindById(WORD id) {
    // A WORD cannot index past the 0x10000 slots, so no range check is needed. Id 0 gives null,
    // since McAddEntry never lists it.
    return McStore().byId[id];
}

bool McIsLive(const McCacheEntry* entry) {
    // The set is searched by address alone and the entry is not read, so a pointer to a removed
    // entry can be asked about.
    return entry != nullptr && McStore().live.count(const_cast<McCacheEntry*>(entry)) != 0;
}

void McFreeAllEntries(bool deleteBodies) {
    McCacheStore& store = McStore();
    // The hash chains are walked instead of the list because entries with id 0 are in no list. The
    // head is a reference to the bucket, which McRemoveEntry moves on.
    for (McCacheEntry*& head : store.hash) {
        while (head != nullptr) McRemoveEntry(head, deleteBodies);
    }
    store.memoryTotal = 0;
}

std::string McBodyPath(WORD id) {
    char name[32];
    // Id 42 gives "\c0000042.htm". The name brings its own separator, so dir is joined as it
    // stands.
    std::snprintf(name, sizeof name, "\\c%07u.htm", static_cast<unsigned>(id));
    return McStore().dir + name;
}

static HANDLE CreateForWriting(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        // The folder may have been removed under the cache: make it again and retry once.
        std::string folder = path.substr(0, path.find_last_of("\\/"));
        if (!McCreateDirectories(folder)) return INVALID_HANDLE_VALUE;
        file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, 0);
    }
    return file;
}

bool McWriteWholeFile(const std::string& path, const void* bytes, DWORD length) {
    HANDLE file = CreateForWriting(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A zero length skips the write and leaves an empty file, so bytes may then be null.
    bool ok =
        length == 0 || (WriteFile(file, bytes, length, &written, nullptr) && written == length);
    // The file was opened without sharing, so it must be closed before DeleteFileA can remove it.
    CloseHandle(file);
    if (!ok) DeleteFileA(path.c_str());
    return ok;
}

bool McWriteBody(WORD id, const char* body, DWORD length) {
    return McWriteWholeFile(McBodyPath(id), body, length);
}

bool McReadBody(WORD id, char* buffer, DWORD size) {
    HANDLE file = CreateFileA(McBodyPath(id).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD got = 0;
    // The buffer gets no terminator. A size of 0 succeeds without reading, but the file must still
    // exist.
    bool ok = size == 0 || (ReadFile(file, buffer, size, &got, nullptr) && got == size);
    CloseHandle(file);
    return ok;
}

bool McCopyBody(WORD fromId, WORD toId) {
    std::string to = McBodyPath(toId);
    if (CopyFileA(McBodyPath(fromId).c_str(), to.c_str(), FALSE)) return true;
    // After a failed copy toId has no body file, even if it had one before the call.
    DeleteFileA(to.c_str());
    return false;
}

bool McFileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool McCreateDirectories(const std::string& path) {
    if (path.size() > 258) return false;
    // The added separator lets the loop make the last folder like the others.
    std::string walk = path + "\\";
    size_t colon = walk.find(':');
    // For "C:/a/b" the scan starts at index 3, past the drive's separator, and makes "C:\a" and
    // then "C:\a\b". Without a drive it starts at 1, so a leading separator does not yield an
    // empty name.
    size_t from = colon != std::string::npos ? colon + 2 : 1;
    for (size_t at = from; at < walk.size(); ++at) {
        if (walk[at] != '/' && walk[at] != '\\') continue;
        walk[at] = '\\';
        std::string folder = walk.substr(0, at);
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}
