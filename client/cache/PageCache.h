// The cache of HTTP request and reply texts for the delta protocol with the optimisation
// server, in both of its roles: as client it sends a request as a "DLTA" record against the
// request it sent before and rebuilds replies from "DLTA" records and 304 markers; as server it
// rebuilds requests and answers with reply deltas and 304 markers.
//
// Each page (named by the CRC-32 of its URL key) has one file, "%10.10u.che" in the cache
// directory: a 24-byte header of little-endian words (page key, request length, reply length,
// reply-back flag, time of last use, request CRC), then the request, then the reply. The index
// is rebuilt from those headers when a cache object is made.
//
// Texts given back are either the text passed in or a buffer from malloc that the caller frees;
// null means none (a record that cannot be rebuilt, or no memory).
#pragma once

#include <vector>

#include "IndexPage.h"
#include "LruList.h"
#include "bTree.h"
#include "host/wintypes.h"

// One page. The index maps the page key to the entry's slot in the cache's entry table, so that
// the index keeps 4-byte data on a 64-bit build.
struct PageCacheEntry {
    DWORD key;
    DWORD requestOffset;  // 24: the request follows the file header
    DWORD requestLength;
    DWORD requestCrc;
    DWORD replyOffset;  // 24 + request length once a reply is stored, else 0
    DWORD replyLength;
    DWORD replyBack;  // 1 once a reply came back to this side for the page
    DWORD time;       // tick count when created or its request or reply last stored or touched
};

class CPageCache {
public:
    // The texts of all pages together stay within this many bytes.
    static constexpr DWORD kMaxCacheBytes = 1048576;
    static constexpr DWORD kHeaderBytes = 24;
    static constexpr DWORD kMarkerLength = 6;  // "HV304" and a NUL

    // The cache directory is "/Halvoran/" and the name ("lruIndex.txt" when none is given).
    explicit CPageCache(LPCWSTR name = nullptr);
    ~CPageCache();
    CPageCache(const CPageCache&) = delete;
    CPageCache& operator=(const CPageCache&) = delete;

    // A request about to go to the server: itself, or a "DLTA" record against the request
    // stored for the page. *length is the length in and out.
    char* ClientRequest(char* request, DWORD* length, DWORD* savedBytes, DWORD* ratio,
                        DWORD* pageKey);
    // A request that came from a client: the full request, or null for a record that cannot
    // be rebuilt.
    char* ServerRequest(char* text, DWORD* length, DWORD* pageKey, DWORD* senderHoldsReply);
    // The reply to the request of pageKey: itself, the 304 marker or a "DLTA" record.
    char* ServerReply(char* reply, DWORD* length, DWORD pageKey, DWORD senderHoldsReply);
    // A reply from the server for the request of pageKey: the full reply, or null.
    char* ClientReply(char* text, DWORD* length, DWORD pageKey, DWORD* savedBytes, DWORD* ratio);

    LPCWSTR Directory() const { return m_szDirectory; }

    // Index operations, each under the index lock.
    int IndexInsert(const PageCacheEntry& entry);
    int IndexRemove(DWORD key);
    int IndexModify(const PageCacheEntry& entry);
    // Null when the page is unknown. The entry belongs to the cache.
    PageCacheEntry* IndexFind(DWORD key);
    PageCacheEntry* IndexFirst(PageRef* ref);
    PageCacheEntry* IndexNext(PageRef* ref);

    // File operations, each under the cache lock. Reads give a malloc'ed copy of the stored
    // bytes with a NUL after them, or null.
    BOOL StoreRequest(PageCacheEntry* entry, const char* request, DWORD length);
    BOOL StoreReply(PageCacheEntry* entry, const char* reply, DWORD length);
    char* ReadRequest(const PageCacheEntry* entry);
    char* ReadReply(const PageCacheEntry* entry);
    // Moves the page to the most recent end of the list with the given size, and writes the
    // time and the reply-back flag into its file.
    void Touch(PageCacheEntry* entry, DWORD size);

    DWORD CachedBytes() const { return m_lru.Total(); }
    const CLruList& Lru() const { return m_lru; }

    // The page key of a request text: the CRC-32 of its URL key.
    static DWORD PageKey(const char* request, DWORD length);

private:
    void FileName(DWORD key, LPWSTR name) const;
    BOOL WriteHeader(HANDLE file, const PageCacheEntry& entry);
    char* ReadText(const PageCacheEntry* entry, DWORD offset, DWORD length);
    bool CreatePage(const char* request, DWORD length, DWORD key, DWORD crc);
    void WriteFlags(const PageCacheEntry& entry);
    void DropPage(DWORD key);
    void Reduce();
    void Rebuild();
    // Slots of the entry table.
    DWORD NewSlot(const PageCacheEntry& entry);
    void FreeSlot(DWORD slot);

    WCHAR m_szDirectory[MAX_PATH];
    bTree* m_pIndex;
    CLruList m_lru;
    std::vector<PageCacheEntry*> m_entries;
    std::vector<DWORD> m_freeSlots;
};
