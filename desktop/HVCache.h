// HVCache, the desktop optimiser client's page cache: its records and exports. The library is
// loaded by name and its functions bound by name (GetProcAddress), so every export has C linkage
// and an undecorated name. Buffers the library returns belong to the caller, who frees them with
// fnMcFreePointerByDLL.
#pragma once

#include <ctime>

#include "host/wintypes.h"

#ifdef HVCACHE_BUILD
#define HVCACHE_API extern "C" __attribute__((visibility("default")))
#else
#define HVCACHE_API extern "C"
#endif

// Result codes of every export that returns one.
enum McCacheResult {
    MC_OK = 0,
    MC_FILE_ERROR = 1,      // a file could not be made, opened, written, copied or read whole;
                            // a path too long
    MC_INDEX_UNOPENED = 2,  // the index file cannot be opened
    MC_NO_ENTRY = 3,        // no such entry, the entry exists already, a CRC byte differs,
                            // no index path
    MC_NO_MEMORY = 6,       // also a delta that does not fit its page
    MC_ZERO_ID = 7,         // id 0 given to fnMcDeleteFromCache
    MC_LOCK_UNMADE = 12,    // a lock could not be created
    MC_LOCK_FAILED = 13,    // waiting for a lock failed (also: the store is not open)
    MC_LIST_UNMADE = 19,    // the entry list could not be set up
    MC_LIST_UNLOCKED = 20,  // the entry list's lock could not be released to set it up again
    MC_LIST_FAILED = 21,    // an entry could not be found in or taken out of the entry list
};

// Flags of an entry.
#define MC_FLAG_CLIENT_ONLY 0x04  // the server no longer holds the page; its body is still here
#define MC_FLAG_SUPERSEDED 0x08   // a newer entry replaced it

// The directory of the body files and the index ("C:/Halvoran/Data/Mccache" when null), and the
// budget of the in-memory index. This record holds a pointer, so it grows on a 64-bit build.
typedef struct McCacheConfig {
    const char* pszCacheDir;
    DWORD dwMaxDiskSize;    // kept; nothing depends on it
    DWORD dwMaxMemorySize;  // key bytes plus 37 a page
} McCacheConfig;

// One cached page. Callers hold pointers to entries as handles that stay valid until the entry is
// deleted, and may read the fields. Pointers make it larger on a 64-bit build.
typedef struct McCacheEntry {
    struct McCacheEntry* pListNext;  // entry list, in the order of adding
    struct McCacheEntry* pListPrev;
    WORD wId;      // 1 to 0xFFFE; names the body file
    WORD wBaseId;  // the entry whose page this one replaced, or 0
    WORD wFlags;
    BYTE bCrc;     // one-byte check of the body's HTTP body
    char* pszKey;  // the request that fetched the page, NUL-terminated
    DWORD dwKeyLength;
    DWORD dwBodySize;
    time_t tStored;  // when the entry was last updated; not in the index
    struct McCacheEntry* pHashNext;
} McCacheEntry;

// A page delta from the server: "M304" and its NUL (length 5) for a page that did not change, or
// a delta followed by the one-byte check of the cached body it starts from. The pointer makes it
// larger on a 64-bit build.
typedef struct McPageDiff {
    DWORD dwLength;
    BYTE bExpectedCrc;  // check of the rebuilt page
    char* pDiff;
} McPageDiff;

// The store.
HVCACHE_API int fnMcCacheInit(const McCacheConfig* config);
HVCACHE_API int fnMcCachePurge(void);
HVCACHE_API int fnMcCacheShutdown(void);
HVCACHE_API int fnMcUpdateCacheEntry(WORD baseId, WORD id, const char* request, int requestLength,
                                     const char* body, int bodyLength, int notModified);
HVCACHE_API McCacheEntry* fnMcCacheHurlLookupByURL(const char* request, int length);
HVCACHE_API int fnMcDeleteFromCache(WORD id, int listLocked);
HVCACHE_API int fnMcReadCachedPage(const McCacheEntry* entry, char* buffer, int size);
// MC_FLAG_CLIENT_ONLY, or 0; -1 when the lock cannot be taken or the handle is no entry.
HVCACHE_API int fnIsClientCachedOnly(const McCacheEntry* entry);
HVCACHE_API void fnMcFreePointerByDLL(void* pointer);

// The id window and the server's mask.
HVCACHE_API int fnMcHurlRange(WORD* lo, WORD* hi);
HVCACHE_API int fnMcMaskCache(const BYTE* mask, WORD firstId, int maskBytes);
HVCACHE_API int fnMcMaskMarkAll(void);

// Request and page deltas.
HVCACHE_API int fnMcCreateReqDelta(const char* request, int length, const McCacheEntry* base,
                                   BYTE* outCrc, char** outDelta, int* outLength);
HVCACHE_API int fnMcCreateDeltaCRCReq(const char* request, int length, const McCacheEntry* entry,
                                      BYTE* outCrc, char** outCopy, int* outLength);
HVCACHE_API int fnCheckFullZeroToken(WORD id, const char* reply, int replyLength, char** outBody,
                                     int* outLength);
HVCACHE_API int fnMcDiffInit(void);
HVCACHE_API int fnMcDiffShutdown(void);
// Cuts the check byte off the end of the caller's diff in place (the byte becomes NUL and the
// length drops by one) before the delta is applied.
HVCACHE_API int fnMcGenPageFromDiff(int unused1, WORD id, int unused2, McPageDiff* diff,
                                    char** outPage, unsigned* outLength, int* outIs304,
                                    const char* text);

// HTTP request texts.
HVCACHE_API int fnIsBinaryPOST(const char* text, int length);
HVCACHE_API const char* fnGetAcceptEncoding(const char* text, int length);
HVCACHE_API int fndeleteHTTPline(char* text, int length, char* line);
