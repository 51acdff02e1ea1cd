// HVCache's store exports: opening and closing the store, adding, finding, reading and deleting
// pages, and purging.
#include <cstdlib>

#include "CrcByte.h"
#include "McCacheStore.h"
#include "host/base.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/modules.h"
#include "host/sync.h"

// Seconds since 1970 from the system clock (file time counts 100 ns from 1601).
static time_t Now() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    return static_cast<time_t>((ticks - 116444736000000000ull) / 10000000ull);
}

// Closes the store: entries freed (bodies kept), paths dropped, lock closed.
static void CloseStore() {
    McCacheStore& store = McStore();
    McFreeAllEntries(false);
    McFreeRetired();
    store.dir.clear();
    store.indexPath.clear();
    store.updateCount = 0;
    if (store.cacheLock != 0) CloseHandle(store.cacheLock);
    store.cacheLock = 0;
    store.open = false;
}

HVCACHE_API int fnMcCacheInit(const McCacheConfig* config) {
    McCacheStore& store = McStore();
    if (store.open) fnMcCacheShutdown();
    store.cacheLock = CreateMutexA(nullptr, FALSE, nullptr);
    if (store.cacheLock == 0) return MC_LOCK_UNMADE;
    store.open = true;
    store.maxMemory = config != nullptr ? config->dwMaxMemorySize : 0;
    const char* dir =
        config != nullptr && config->pszCacheDir != nullptr ? config->pszCacheDir : kMcDefaultDir;
    store.dir = dir;
    store.indexPath = store.dir + "\\index.che";
    int result = MC_OK;
    if (store.dir.size() >= 260 || store.indexPath.size() >= 260 ||
        !McCreateDirectories(store.dir)) {
        result = MC_FILE_ERROR;
    } else {
        McRecoverIndexFile();
        if (!McFileExists(store.indexPath) && !McWriteEmptyIndex()) result = MC_FILE_ERROR;
    }
    if (result == MC_OK) {
        result = McLoadIndex();
        if (result == MC_FILE_ERROR) {
            // Shorter than its first line: start again from an empty index.
            DeleteFileA(store.indexPath.c_str());
            result = McWriteEmptyIndex() ? MC_OK : MC_FILE_ERROR;
        }
    }
    if (result != MC_OK) {
        CloseStore();
        return result;
    }
    // Pages whose body went, or bodies no page names, are dropped; the index then says so.
    if (McReconcileBodies()) McWriteIndex(false);
    WORD lo, hi;
    McIdWindow(&lo, &hi);
    return MC_OK;
}

HVCACHE_API int fnMcCachePurge(void) {
    OutputDebugStringA("In fnMcCachePurge in HVCache DLL\n");
    McCacheStore& store = McStore();
    McCacheLock lock;
    if (!lock.Held()) return MC_LOCK_FAILED;
    DeleteFileA(store.indexPath.c_str());
    McFreeAllEntries(true);
    store.memoryTotal = 0;
    WIN32_FIND_DATAA found;
    std::string pattern = store.dir + "\\*.*";
    HANDLE find = FindFirstFileA(pattern.c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            DeleteFileA((store.dir + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    return MC_OK;
}

HVCACHE_API int fnMcCacheShutdown(void) {
    McCacheStore& store = McStore();
    // The control panel shuts down a store it never opened.
    if (!store.open) return MC_OK;
    McWriteIndex(true);
    CloseStore();
    return MC_OK;
}

// Drops an entry whose body could not be made: left in place, every rebuild against it would
// fail.
static int DropUnwritten(McCacheEntry* entry) {
    McRemoveEntry(entry, true);
    return MC_FILE_ERROR;
}

HVCACHE_API int fnMcUpdateCacheEntry(WORD baseId, WORD id, const char* request, int requestLength,
                                     const char* body, int bodyLength, int notModified) {
    McCacheStore& store = McStore();
    McCacheLock lock;
    if (!lock.Held()) return MC_LOCK_FAILED;
    if (id != 0 && McFindById(id) != nullptr) return MC_NO_ENTRY;
    if (request == nullptr || requestLength <= 0) return MC_NO_MEMORY;
    if (body == nullptr || bodyLength < 0) bodyLength = 0;
    McCacheEntry* entry = McAddEntry(request, static_cast<DWORD>(requestLength), id, 0,
                                     static_cast<DWORD>(bodyLength));
    if (entry == nullptr) return MC_NO_MEMORY;

    McCacheEntry* base = baseId != 0 ? McFindById(baseId) : nullptr;
    if (base != nullptr) {
        base->wFlags |= MC_FLAG_SUPERSEDED;
        if (base->wBaseId != 0) {
            McCacheEntry* older = McFindById(base->wBaseId);
            if (older != nullptr && older != entry && older != base) McRemoveEntry(older, true);
        }
        entry->wBaseId = baseId;
    }
    if (notModified == 1) {
        entry->tStored = Now();
        if (base != nullptr) {
            entry->dwBodySize = base->dwBodySize;
            entry->bCrc = base->bCrc;
            if (entry->dwBodySize != 0 && !McCopyBody(baseId, id)) return DropUnwritten(entry);
        } else {
            entry->dwBodySize = 0;
            entry->bCrc = 0;
        }
    } else {
        if (!McWriteBody(id, body, static_cast<DWORD>(bodyLength))) return DropUnwritten(entry);
        entry->tStored = Now();
        entry->bCrc = CrcByte(body, static_cast<uint32_t>(bodyLength), CrcSpan::HttpBody);
    }
    // The index is rewritten on every eleventh update, not on every change.
    if (store.updateCount >= 10) {
        store.updateCount = 0;
        McWriteIndex(false);
    } else {
        ++store.updateCount;
    }
    return MC_OK;
}

HVCACHE_API McCacheEntry* fnMcCacheHurlLookupByURL(const char* request, int length) {
    McCacheLock lock;
    if (!lock.Held() || request == nullptr || length < 0) return nullptr;
    std::string_view key = McUrlKey(request, static_cast<size_t>(length));
    for (McCacheEntry* entry = McStore().hash[McBucket(key)]; entry != nullptr;
         entry = entry->pHashNext) {
        if (McUrlKey(entry->pszKey, entry->dwKeyLength) == key) return entry;
    }
    return nullptr;
}

// Entries live in one list under the cache lock, so the list-locked flag has nothing to skip.
HVCACHE_API int fnMcDeleteFromCache(WORD id, int /*listLocked*/) {
    if (id == 0) return MC_ZERO_ID;
    McCacheLock lock;
    if (!lock.Held()) return MC_LOCK_FAILED;
    McCacheEntry* entry = McFindById(id);
    if (entry == nullptr) return MC_NO_ENTRY;
    McRemoveEntry(entry, true);
    return MC_OK;
}

// Readers through a handle hold the cache lock and check the handle, so that another thread's
// eviction cannot free the entry while it is read.
HVCACHE_API int fnMcReadCachedPage(const McCacheEntry* entry, char* buffer, int size) {
    McCacheLock lock;
    if (!lock.Held() || !McIsLive(entry) || buffer == nullptr || size < 0) return MC_FILE_ERROR;
    return McReadBody(entry->wId, buffer, static_cast<DWORD>(size)) ? MC_OK : MC_FILE_ERROR;
}

HVCACHE_API int fnIsClientCachedOnly(const McCacheEntry* entry) {
    McCacheLock lock;
    if (!lock.Held() || !McIsLive(entry)) return -1;
    return entry->wFlags & MC_FLAG_CLIENT_ONLY;
}

HVCACHE_API void fnMcFreePointerByDLL(void* pointer) {
    std::free(pointer);
}

HVCACHE_API BOOL DllMain(HINSTANCE, DWORD reason, LPVOID) {
    // A program that unloads the library (the control panel does) must not leave the store
    // behind; one that ends with the cache open keeps it to the end.
    if (reason == DLL_PROCESS_DETACH) McFreeClosedStore();
    return TRUE;
}
