// The page cache of the delta protocol: its index, its files and the four protocol steps.
#include "PageCache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Crc32.h"
#include "CritSecLock.h"
#include "DeltaCodec.h"
#include "UrlKey.h"
#include "host/win32.h"

namespace {

// Both locks are process-wide: the index lock around every bTree call (the tree's working
// state and page table are process-wide too), the cache lock around list and file work. The
// cache lock is taken first where both are held. They live as long as the process, since
// more than one cache may be made.
struct CacheLocks {
    CacheLocks() {
        InitializeCriticalSection(&index);
        InitializeCriticalSection(&cache);
    }
    CRITICAL_SECTION index{};
    CRITICAL_SECTION cache{};
};

CacheLocks& Locks() {
    // A function-local static is built once, on the first call, even when two threads arrive
    // together.
    static CacheLocks locks;
    return locks;
}

constexpr char kDeltaTag[] = "DLTA";
constexpr char kMarker[] = "HV304";  // sent with its NUL
constexpr char kNotModified[] = "HTTP/1.0 304 Not Modified\r\n\r\n";

// Numbers in a record on the wire go high byte first: 0x01020304 becomes 01 02 03 04. The page
// files use the opposite order, so the two pairs of helpers must not be mixed.
void PutBig(BYTE* at, DWORD value) {
    at[0] = static_cast<BYTE>(value >> 24);
    at[1] = static_cast<BYTE>(value >> 16);
    at[2] = static_cast<BYTE>(value >> 8);
    at[3] = static_cast<BYTE>(value);
}

DWORD GetBig(const BYTE* at) {
    // The casts come before the shifts because a BYTE is promoted to int, where a high byte of
    // 0x80 or more shifted by 24 would not fit.
    return static_cast<DWORD>(at[0]) << 24 | static_cast<DWORD>(at[1]) << 16 |
           static_cast<DWORD>(at[2]) << 8 | at[3];
}

// Low byte first, for the header of a page file: 0x01020304 becomes 04 03 02 01.
void PutLittle(BYTE* at, DWORD value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetLittle(const BYTE* at) {
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 |
           static_cast<DWORD>(at[2]) << 16 | static_cast<DWORD>(at[3]) << 24;
}

DWORD Crc(const char* text, DWORD length) {
    return Crc32(text, static_cast<int>(length));
}

bool StartsWith(const char* text, DWORD length, const char* prefix, DWORD prefixLength) {
    return length >= prefixLength && std::memcmp(text, prefix, prefixLength) == 0;
}

// A "DLTA" record as it arrived: 24 bytes at least, and its delta (with the four zero bytes
// after it) inside what arrived. Anything else is no record.
struct DeltaRecord {
    DWORD key;
    // In a request, bit 0 tells the server that the client holds a stored reply for the page;
    // ServerReply sends 0.
    DWORD flag;
    // The checksum of the full text that the delta must rebuild, not of the delta itself.
    DWORD crc;
    // Points into the text that arrived, so it is good just as long as that text is.
    const char* delta;
    DWORD deltaLength;
};

bool ParseRecord(const char* text, DWORD length, DeltaRecord* record) {
    if (length < CPageCache::kHeaderBytes || !StartsWith(text, length, kDeltaTag, 4)) return false;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text);
    record->key = GetBig(bytes + 4);
    record->flag = GetBig(bytes + 8);
    record->crc = GetBig(bytes + 12);
    record->deltaLength = GetBig(bytes + 16);
    record->delta = text + 20;
    // The first check made sure of 24 bytes, so the subtraction cannot wrap. Of 100 bytes that
    // arrived, the delta may take at most 76.
    return record->deltaLength <= length - CPageCache::kHeaderBytes;
}

char* MakeRecord(DWORD key, DWORD flag, DWORD crc, const char* delta, DWORD deltaLength) {
    // 20 bytes stand before the delta and four zero bytes after it. A delta of 50 bytes makes a
    // record of 74, in a block of 75.
    DWORD length = deltaLength + CPageCache::kHeaderBytes;
    BYTE* record = static_cast<BYTE*>(std::malloc(length + 1));
    if (record == nullptr) return nullptr;
    std::memcpy(record, kDeltaTag, 4);
    PutBig(record + 4, key);
    PutBig(record + 8, flag);
    PutBig(record + 12, crc);
    PutBig(record + 16, deltaLength);
    if (deltaLength > 0) std::memcpy(record + 20, delta, deltaLength);
    // Five zeros: the four that belong to the record and a terminator that the sent length does
    // not count.
    std::memset(record + 20 + deltaLength, 0, 5);
    return reinterpret_cast<char*>(record);
}

// The delta from older to newer. Identical texts give no buffer and a length of 0; false only
// when memory ran out.
bool Encode(const char* older, DWORD olderLength, const char* newer, DWORD newerLength,
            char** delta, DWORD* deltaLength) {
    uint32_t length = 0;
    *delta = DeltaEncode(8, 50, older, olderLength, newer, newerLength, &length,
                         DeltaIdentical::NoBuffer);
    *deltaLength = length;
    if (*delta != nullptr) return true;
    // Without a buffer, byte-for-byte equality tells success from failure. The caller then makes a
    // record with an empty delta, which is 24 bytes long.
    return olderLength == newerLength && std::memcmp(older, newer, newerLength) == 0;
}

char* Copy(const char* text, DWORD length) {
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Case-insensitive search of the header part of a text (up to its first blank line).
const char* FindHeader(const char* text, DWORD length, const char* name) {
    size_t nameLength = std::strlen(name);
    // A match may end exactly at the end of the text, so the pointer returned can be one past the
    // last byte; callers compare it with the end before they read.
    for (DWORD at = 0; at + nameLength <= length; ++at) {
        if (text[at] == '\n' && at + 1 < length && (text[at + 1] == '\n' || text[at + 1] == '\r')) {
            break;
        }
        if (_strnicmp(text + at, name, nameLength) == 0) return text + at + nameLength;
    }
    return nullptr;
}

bool IsTextReply(const char* reply, DWORD length) {
    const char* value = FindHeader(reply, length, "Content-Type:");
    if (value == nullptr) return false;
    const char* end = reply + length;
    while (value < end && (*value == ' ' || *value == '\t')) ++value;
    // "text/html" and "TEXT/plain" pass, "image/gif" does not. The length is tested first, for a
    // reply that ends inside the value.
    return end - value >= 4 && _strnicmp(value, "Text", 4) == 0;
}

bool ReadExact(HANDLE file, void* buffer, DWORD count) {
    DWORD done = 0;
    // At the end of a file ReadFile succeeds with fewer bytes than asked for, so the count has to
    // be compared too.
    return ReadFile(file, buffer, count, &done, nullptr) && done == count;
}

bool WriteExact(HANDLE file, const void* buffer, DWORD count) {
    DWORD done = 0;
    return count == 0 || (WriteFile(file, buffer, count, &done, nullptr) && done == count);
}

}  // namespace

DWORD CPageCache::PageKey(const char* request, DWORD length) {
    // The URL is the second word of the request line.
    DWORD at = 0;
    while (at < length && request[at] == ' ') ++at;
    while (at < length && request[at] != ' ') ++at;
    while (at < length && request[at] == ' ') ++at;
    DWORD urlEnd = at;
    while (urlEnd < length && request[urlEnd] != ' ') ++urlEnd;
    std::string_view urlKey = McUrlKey(request + at, urlEnd - at);
    const char* key = urlKey.data();
    size_t keyLength = urlKey.size();

    // A URL without the host (a relative one) takes the host from the "Host:" header.
    const char* host = FindHeader(request, length, "\nHost:");
    if (host != nullptr && host < request + length) {
        ++host;  // the value starts at the second character after the colon
        const char* hostEnd = host;
        while (hostEnd < request + length && *hostEnd != '\r' && *hostEnd != '\n') ++hostEnd;
        size_t hostLength = host <= hostEnd ? hostEnd - host : 0;
        // With the host a.com, a key "img/1" is joined to "a.com/img/1". A key that already starts
        // with the host is left alone, so that both spellings of an address give the same
        // checksum.
        if (hostLength > 0 && (keyLength < hostLength || std::memcmp(key, host, hostLength) != 0)) {
            char* joined = static_cast<char*>(std::malloc(hostLength + 1 + keyLength));
            if (joined != nullptr) {
                std::memcpy(joined, host, hostLength);
                joined[hostLength] = '/';
                if (keyLength > 0) std::memcpy(joined + hostLength + 1, key, keyLength);
                DWORD crc = Crc32(joined, static_cast<int>(hostLength + 1 + keyLength));
                std::free(joined);
                return crc;
            }
        }
    }
    return Crc32(key, static_cast<int>(keyLength));
}

CPageCache::CPageCache(LPCWSTR name) {
    Locks();
    swprintf(m_szDirectory, MAX_PATH, u"/Halvoran/%s", name != nullptr ? name : u"lruIndex.txt");
    // CreateDirectoryW makes one level at a time, so the parent comes first. On later starts both
    // calls fail because the folders exist, which does no harm.
    CreateDirectoryW(u"/Halvoran", nullptr);
    CreateDirectoryW(m_szDirectory, nullptr);
    {
        CCritSecLock index(Locks().index);
        m_pIndex = new bTree(4, 4);
    }
    // Needs the folder name and the tree from above, since it fills the index from the files of
    // earlier runs.
    Rebuild();
}

CPageCache::~CPageCache() {
    CCritSecLock cache(Locks().cache);
    {
        CCritSecLock index(Locks().index);
        delete m_pIndex;
    }
    // Slots given back hold null, which delete accepts. The page files stay on disk for the next
    // Rebuild.
    for (PageCacheEntry* entry : m_entries) delete entry;
}

void CPageCache::FileName(DWORD key, LPWSTR name) const {
    // Ten digits hold the largest 32-bit key, and smaller ones are padded: key 42 gives
    // "0000000042.che". Rebuild compares file names with this form, so a change here makes it
    // delete the existing files.
    swprintf(name, MAX_PATH, u"%s/%10.10u.che", m_szDirectory, key);
}

// ---- Index

DWORD CPageCache::NewSlot(const PageCacheEntry& entry) {
    // The tree stores a slot number and the entry lives in its own heap block. Growing m_entries
    // therefore moves just the pointers, and an entry's address holds until FreeSlot.
    PageCacheEntry* copy = new (std::nothrow) PageCacheEntry(entry);
    if (copy == nullptr) return 0xFFFFFFFFu;
    // Freed slots are used up before the array grows: with slots 0 to 2 made and 1 freed, the next
    // entry gets 1.
    if (!m_freeSlots.empty()) {
        DWORD slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_entries[slot] = copy;
        return slot;
    }
    m_entries.push_back(copy);
    return static_cast<DWORD>(m_entries.size() - 1);
}

void CPageCache::FreeSlot(DWORD slot) {
    delete m_entries[slot];
    m_entries[slot] = nullptr;
    m_freeSlots.push_back(slot);
}

int CPageCache::IndexInsert(const PageCacheEntry& entry) {
    CCritSecLock index(Locks().index);
    DWORD slot = NewSlot(entry);
    if (slot == 0xFFFFFFFFu) return BT_NO_MEMORY;
    int rc = m_pIndex->insert(&entry.key, &slot);
    // The tree did not take the key, so nothing would lead to this slot again; it is given back at
    // once.
    if (rc != BT_SUCCESS) FreeSlot(slot);
    return rc;
}

int CPageCache::IndexRemove(DWORD key) {
    CCritSecLock index(Locks().index);
    DWORD slot;
    // The slot has to be read before the key is removed, because afterwards the tree can no longer
    // tell it.
    int rc = m_pIndex->locate(BT_EQUAL, &key, nullptr, &slot);
    if (rc != BT_SUCCESS) return rc;
    rc = m_pIndex->remove(&key);
    if (rc == BT_SUCCESS) FreeSlot(slot);
    return rc;
}

int CPageCache::IndexModify(const PageCacheEntry& entry) {
    CCritSecLock index(Locks().index);
    DWORD slot;
    int rc = m_pIndex->locate(BT_EQUAL, &entry.key, nullptr, &slot);
    // The entry is overwritten in place, so pointers to it that IndexFind gave out stay good and
    // see the new values.
    if (rc == BT_SUCCESS) *m_entries[slot] = entry;
    return rc;
}

// The pointer outlives the index lock taken here. The protocol steps hold the cache lock while
// they use it, and look the key up again after Reduce, which may have deleted the entry.
PageCacheEntry* CPageCache::IndexFind(DWORD key) {
    CCritSecLock index(Locks().index);
    DWORD slot;
    if (m_pIndex->locate(BT_EQUAL, &key, nullptr, &slot) != BT_SUCCESS) return nullptr;
    return m_entries[slot];
}

PageCacheEntry* CPageCache::IndexFirst(PageRef* ref) {
    // The position is read under the same hold of the lock as the search, since another thread's
    // tree call could change it in between. IndexNext takes it to carry on the walk.
    CCritSecLock index(Locks().index);
    DWORD slot;
    if (m_pIndex->first(nullptr, &slot) != BT_SUCCESS) return nullptr;
    *ref = m_pIndex->lastAccess();
    return m_entries[slot];
}

PageCacheEntry* CPageCache::IndexNext(PageRef* ref) {
    CCritSecLock index(Locks().index);
    DWORD slot;
    if (m_pIndex->next(ref, nullptr, &slot) != BT_SUCCESS) return nullptr;
    return m_entries[slot];
}

// ---- Files

BOOL CPageCache::WriteHeader(HANDLE file, const PageCacheEntry& entry) {
    BYTE header[kHeaderBytes];
    PutLittle(header, entry.key);
    PutLittle(header + 4, entry.requestLength);
    PutLittle(header + 8, entry.replyLength);
    PutLittle(header + 12, entry.replyBack);
    PutLittle(header + 16, entry.time);
    PutLittle(header + 20, entry.requestCrc);
    return SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 &&
           WriteExact(file, header, kHeaderBytes);
}

BOOL CPageCache::StoreRequest(PageCacheEntry* entry, const char* request, DWORD length) {
    // Callers may hold this lock already; a critical section lets its owner enter again.
    CCritSecLock cache(Locks().cache);
    // The reply lies right behind the request in the file, so it is read out before a request of
    // another length moves it: at 100 bytes the reply starts at 124, at 150 bytes at 174. It must
    // also happen before the open below, whose share mode of 0 would make ReadReply's own open
    // fail.
    char* reply = entry->replyOffset != 0 ? ReadReply(entry) : nullptr;
    WCHAR name[MAX_PATH];
    FileName(entry->key, name);
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) {
        std::free(reply);
        return FALSE;
    }
    entry->time = GetTickCount();
    entry->requestOffset = kHeaderBytes;
    entry->requestLength = length;
    entry->requestCrc = Crc(request, length);
    // No reply was stored, or it could not be read; either way the page goes on without one.
    if (reply == nullptr) {
        entry->replyOffset = 0;
        entry->replyLength = 0;
    } else {
        entry->replyOffset = kHeaderBytes + length;
    }
    // SetEndOfFile cuts off what a longer earlier version left behind. Rebuild deletes a file
    // whose size is not exactly the header and the two texts.
    BOOL ok = WriteHeader(file, *entry) && WriteExact(file, request, length) &&
              (reply == nullptr || WriteExact(file, reply, entry->replyLength)) &&
              SetEndOfFile(file);
    CloseHandle(file);
    std::free(reply);
    return ok;
}

BOOL CPageCache::StoreReply(PageCacheEntry* entry, const char* reply, DWORD length) {
    CCritSecLock cache(Locks().cache);
    WCHAR name[MAX_PATH];
    FileName(entry->key, name);
    HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    entry->time = GetTickCount();
    // Relies on the file holding a request of exactly this length: 300 bytes put the reply at 324.
    entry->replyOffset = kHeaderBytes + entry->requestLength;
    entry->replyLength = length;
    // The entry is already changed when a write fails, so the callers drop the page on FALSE.
    BOOL ok = WriteHeader(file, *entry) &&
              SetFilePointer(file, static_cast<LONG>(entry->replyOffset), nullptr, FILE_BEGIN) ==
                  entry->replyOffset &&
              WriteExact(file, reply, length) && SetEndOfFile(file);
    CloseHandle(file);
    return ok;
}

char* CPageCache::ReadText(const PageCacheEntry* entry, DWORD offset, DWORD length) {
    CCritSecLock cache(Locks().cache);
    WCHAR name[MAX_PATH];
    FileName(entry->key, name);
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    // The extra byte is for a terminator. The block belongs to the caller, who must free it.
    char* text = static_cast<char*>(std::malloc(length + 1));
    bool ok = text != nullptr &&
              SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == offset &&
              ReadExact(file, text, length);
    CloseHandle(file);
    if (!ok) {
        std::free(text);
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

char* CPageCache::ReadRequest(const PageCacheEntry* entry) {
    return ReadText(entry, entry->requestOffset, entry->requestLength);
}

char* CPageCache::ReadReply(const PageCacheEntry* entry) {
    // A page without a reply gives an empty text, so that null is left to mean a failed read or no
    // memory.
    if (entry->replyOffset == 0) return Copy("", 0);
    return ReadText(entry, entry->replyOffset, entry->replyLength);
}

void CPageCache::Touch(PageCacheEntry* entry, DWORD size) {
    CCritSecLock cache(Locks().cache);
    entry->time = GetTickCount();
    // Removing and adding again moves the page to the tail and replaces its size in the total:
    // from 300 to 500 bytes, the total grows by 200.
    m_lru.Remove(entry->key);
    m_lru.Add(entry->key, size, entry->time, CLruList::kAppend);
    // Also saves replyBack, which is why ClientReply sets that flag before it calls Touch.
    WriteFlags(*entry);
}

// The reply-back flag and the time, bytes 12 to 19 of the page's file.
void CPageCache::WriteFlags(const PageCacheEntry& entry) {
    CCritSecLock cache(Locks().cache);
    WCHAR name[MAX_PATH];
    FileName(entry.key, name);
    // OPEN_EXISTING keeps a page whose file is gone from getting a new one that holds nothing but
    // these words.
    HANDLE file =
        CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
    if (file == INVALID_HANDLE_VALUE) return;
    BYTE words[8];
    PutLittle(words, entry.replyBack);
    PutLittle(words + 4, entry.time);
    if (SetFilePointer(file, 12, nullptr, FILE_BEGIN) == 12) WriteExact(file, words, 8);
    CloseHandle(file);
}

// ---- Pages

// A new page for a request that is not known: its entry, its place in the list and its file.
// False only when the index refuses it (no memory). A request beyond the bound is not kept, and
// neither is one that the list or the file refused; it goes whole all the same.
bool CPageCache::CreatePage(const char* request, DWORD length, DWORD key, DWORD crc) {
    PageCacheEntry entry{key, kHeaderBytes, length, crc, 0, 0, 0, GetTickCount()};
    if (length > kMaxCacheBytes) return true;
    if (IndexInsert(entry) != BT_SUCCESS) return false;
    if (!m_lru.Add(key, length, entry.time, CLruList::kAppend)) {
        // Takes the insertion back: Reduce finds its victims through the list, so a page known to
        // the index alone would not be reached.
        IndexRemove(key);
        return true;
    }
    if (!StoreRequest(IndexFind(key), request, length)) DropPage(key);
    return true;
}

// Deletes the entry as well, so a pointer to it must not be used after this call.
void CPageCache::DropPage(DWORD key) {
    m_lru.Remove(key);
    IndexRemove(key);
    WCHAR name[MAX_PATH];
    FileName(key, name);
    DeleteFileW(name);
}

// Drops from the least recently used end until the total fits. A page just touched sits at the
// tail and goes last, but it does go when its own size is over the bound. PopFront has already
// unlinked the node, so the Remove inside DropPage finds nothing to do.
void CPageCache::Reduce() {
    DWORD key;
    while (m_lru.Total() > kMaxCacheBytes && m_lru.PopFront(&key)) DropPage(key);
}

void CPageCache::Rebuild() {
    CCritSecLock cache(Locks().cache);
    WCHAR pattern[MAX_PATH];
    swprintf(pattern, MAX_PATH, u"%s/*.che", m_szDirectory);
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        // In a do-while loop, continue still runs the condition, which moves on to the next file.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        WCHAR name[MAX_PATH];
        swprintf(name, MAX_PATH, u"%s/%s", m_szDirectory, found.cFileName);
        HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, 0);
        if (file == INVALID_HANDLE_VALUE) continue;
        BYTE header[kHeaderBytes];
        DWORD size = GetFileSize(file, nullptr);
        bool read = ReadExact(file, header, kHeaderBytes);
        // Closed before the checks, because DeleteFileW below would fail while this handle is open
        // without delete sharing.
        CloseHandle(file);
        PageCacheEntry entry{};
        if (read) {
            entry.key = GetLittle(header);
            entry.requestOffset = kHeaderBytes;
            entry.requestLength = GetLittle(header + 4);
            entry.replyLength = GetLittle(header + 8);
            entry.replyBack = GetLittle(header + 12);
            entry.time = GetLittle(header + 16);
            entry.requestCrc = GetLittle(header + 20);
            // The file has no field for the offset; a reply length of 0 counts as no reply.
            entry.replyOffset = entry.replyLength != 0 ? kHeaderBytes + entry.requestLength : 0;
        }
        // A file cut short, grown, or not named for its own key is no page of this cache, and
        // neither is one the index or the list cannot take: it goes, so that the folder holds
        // only the cache's pages.
        WCHAR expected[MAX_PATH];
        FileName(entry.key, expected);
        // Added in 64 bits because the lengths come from the file: in 32 bits 0xFFFFFFFF and 2
        // would give 1 and pass the bound.
        uint64_t texts = static_cast<uint64_t>(entry.requestLength) + entry.replyLength;
        bool page = read && texts <= kMaxCacheBytes && size == kHeaderBytes + texts &&
                    lstrcmpiW(expected, name) == 0;
        if (page && IndexInsert(entry) == BT_SUCCESS) {
            if (m_lru.Add(entry.key, size, entry.time, CLruList::kOrdered)) continue;
            IndexRemove(entry.key);
        }
        DeleteFileW(name);
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

// ---- The protocol

char* CPageCache::ClientRequest(char* request, DWORD* length, DWORD* savedBytes, DWORD* ratio,
                                DWORD* pageKey) {
    // The result is the request itself, a new record that replaces it, or null when the index
    // could not take a new page. *length changes just for a record.
    DWORD len = *length;
    if (len == 0) return request;
    *savedBytes = 0;
    *ratio = 1;
    DWORD crc = Crc(request, len);
    DWORD key = PageKey(request, len);
    *pageKey = key;

    // The stored request is copied under the lock and the delta made without it, so that the
    // cache's other callers do not wait for a long encode.
    char* stored;
    DWORD storedLength;
    DWORD holdsReply;
    {
        CCritSecLock cache(Locks().cache);
        PageCacheEntry* entry = IndexFind(key);
        if (entry == nullptr) {
            return CreatePage(request, len, key, crc) ? request : nullptr;
        }
        Touch(entry, len);
        // Until something has come back for this page, nothing shows that the server received the
        // request, and a delta would be useless to a server without it.
        if (entry->replyBack == 0) return request;
        stored = ReadRequest(entry);
        if (stored == nullptr) return request;
        storedLength = entry->requestLength;
        holdsReply = entry->replyOffset != 0 ? 1 : 0;
    }
    char* delta;
    DWORD deltaLength;
    bool encoded = Encode(stored, storedLength, request, len, &delta, &deltaLength);
    std::free(stored);
    // The record must be shorter than the request to be worth sending. For a request of 500 bytes,
    // a delta of 76 gives 100 sent, 400 saved and a ratio of 5; a delta of 480 would need 504, so
    // the request goes whole.
    if (!encoded || deltaLength + kHeaderBytes >= len) {
        std::free(delta);
        return request;
    }
    char* record = MakeRecord(key, holdsReply, crc, delta, deltaLength);
    std::free(delta);
    if (record == nullptr) return request;
    DWORD sent = deltaLength + kHeaderBytes;
    *savedBytes = len - sent;
    *ratio = len / sent;
    *length = sent;
    return record;
}

char* CPageCache::ServerRequest(char* text, DWORD* length, DWORD* pageKey,
                                DWORD* senderHoldsReply) {
    DWORD len = *length;
    CCritSecLock cache(Locks().cache);
    if (StartsWith(text, len, kDeltaTag, 4)) {
        DeltaRecord record;
        // Null means that the request cannot be rebuilt; the three output values are then left
        // untouched.
        if (!ParseRecord(text, len, &record)) return nullptr;
        PageCacheEntry* entry = IndexFind(record.key);
        if (entry == nullptr) return nullptr;
        Touch(entry, entry->requestLength + entry->replyLength);
        Reduce();
        // Reduce may have dropped this very page and deleted its entry, so the old pointer cannot
        // be used.
        entry = IndexFind(record.key);
        if (entry == nullptr) return nullptr;
        char* stored = ReadRequest(entry);
        if (stored == nullptr) return nullptr;
        uint32_t rebuiltLength = 0;
        char* rebuilt = DeltaDecode(stored, entry->requestLength, record.delta, record.deltaLength,
                                    &rebuiltLength);
        std::free(stored);
        if (rebuilt == nullptr) return nullptr;
        // Catches a stored request that differs from the one the client made its delta from.
        if (Crc(rebuilt, rebuiltLength) != record.crc) {
            std::free(rebuilt);
            return nullptr;
        }
        std::printf("Delta Req Rcvd.  Orig %lu, Reconstructed %lu\n",
                    static_cast<unsigned long>(len), static_cast<unsigned long>(rebuiltLength));
        *pageKey = record.key;
        *senderHoldsReply = record.flag & 1;
        *length = rebuiltLength;
        return rebuilt;
    }

    DWORD key = PageKey(text, len);
    *pageKey = key;
    *senderHoldsReply = 0;
    if (len == 0) return text;
    PageCacheEntry* entry = IndexFind(key);
    // The stored request is kept even when this one differs, as ClientRequest keeps its own: later
    // deltas are made against the text stored first.
    if (entry != nullptr) {
        Touch(entry, entry->requestLength + entry->replyLength);
        return text;
    }
    return CreatePage(text, len, key, Crc(text, len)) ? text : nullptr;
}

char* CPageCache::ServerReply(char* reply, DWORD* length, DWORD pageKey, DWORD senderHoldsReply) {
    DWORD len = *length;
    const char* space = static_cast<const char*>(std::memchr(reply, ' ', len));
    // Looks at the word after the first blank: in "HTTP/1.0 304 Not Modified" that is the status.
    // The length test comes first, for a reply that ends right after the blank.
    if (space != nullptr && reply + len - (space + 1) >= 3 &&
        std::memcmp(space + 1, "304", 3) == 0) {
        std::printf("304 Processing in effect\n");
        char* marker = Copy(kMarker, kMarkerLength);
        if (marker != nullptr) *length = kMarkerLength;
        return marker;
    }
    if (!IsTextReply(reply, len)) return reply;

    if (senderHoldsReply != 0) {
        // The stored reply is copied under the lock and the delta made without it, so that the
        // cache's other callers do not wait for a long encode.
        char* stored = nullptr;
        DWORD storedLength = 0;
        {
            CCritSecLock cache(Locks().cache);
            PageCacheEntry* entry = IndexFind(pageKey);
            if (entry == nullptr) return reply;
            if (entry->replyOffset != 0) {
                Touch(entry, entry->requestLength + entry->replyLength);
                Reduce();
                entry = IndexFind(pageKey);
                if (entry == nullptr) return reply;
                stored = ReadReply(entry);
                storedLength = entry->replyLength;
            }
        }
        if (stored != nullptr) {
            char* delta;
            DWORD deltaLength;
            bool encoded = Encode(stored, storedLength, reply, len, &delta, &deltaLength);
            std::free(stored);
            // The checksum is that of the whole new reply, for ClientReply to test its result
            // against. The stored reply stays the base for the next delta too.
            char* record =
                encoded ? MakeRecord(pageKey, 0, Crc(reply, len), delta, deltaLength) : nullptr;
            std::free(delta);
            if (record != nullptr) {
                std::printf("Delta Reply: Orig %lu, Delta %lu\n", static_cast<unsigned long>(len),
                            static_cast<unsigned long>(deltaLength + kHeaderBytes));
                *length = deltaLength + kHeaderBytes;
                return record;
            }
        }
        // No delta could be made: the reply goes whole and is stored, as the client will
        // store it.
    }
    CCritSecLock cache(Locks().cache);
    PageCacheEntry* entry = IndexFind(pageKey);
    if (entry == nullptr) return reply;
    // A page whose texts exceed the bound is not kept at all.
    DWORD size = entry->requestLength + len;
    // The second test finds a sum that wrapped: 300 and 0xFFFFFFF0 add up to 284 in 32 bits, which
    // is less than the length.
    if (size > kMaxCacheBytes || size < len) {
        DropPage(pageKey);
        return reply;
    }
    // The new size is counted and room made before the file is written, and the entry is looked up
    // again because Reduce may have removed it.
    Touch(entry, size);
    Reduce();
    entry = IndexFind(pageKey);
    if (entry != nullptr && !StoreReply(entry, reply, len)) DropPage(pageKey);
    return reply;
}

char* CPageCache::ClientReply(char* text, DWORD* length, DWORD pageKey, DWORD* savedBytes,
                              DWORD* ratio) {
    DWORD len = *length;
    *savedBytes = 0;
    *ratio = 1;
    CCritSecLock cache(Locks().cache);
    // Compares the five letters without the NUL. It also ensures that the length is not 0 for the
    // division below: 29 bytes for 6 received give 23 saved and a ratio of 4.
    if (StartsWith(text, len, kMarker, 5)) {
        DWORD full = sizeof kNotModified - 1;
        char* reply = Copy(kNotModified, full);
        if (reply == nullptr) return nullptr;
        *savedBytes = full > len ? full - len : 0;
        *ratio = full / len;
        *length = full;
        PageCacheEntry* entry = IndexFind(pageKey);
        if (entry != nullptr) {
            // An unchanged page is an answer too, so from now on ClientRequest may send deltas for
            // it.
            entry->replyBack = 1;
            WriteFlags(*entry);
        }
        return reply;
    }
    if (StartsWith(text, len, kDeltaTag, 4)) {
        DeltaRecord record;
        if (!ParseRecord(text, len, &record)) return nullptr;
        PageCacheEntry* entry = IndexFind(record.key);
        if (entry == nullptr) return nullptr;
        char* stored = ReadReply(entry);
        uint32_t rebuiltLength = 0;
        char* rebuilt = stored == nullptr ? nullptr
                                          : DeltaDecode(stored, entry->replyLength, record.delta,
                                                        record.deltaLength, &rebuiltLength);
        std::free(stored);
        // A wrong checksum means that the stored reply is not the one the server used; the result
        // is thrown away and null returned.
        if (rebuilt != nullptr && Crc(rebuilt, rebuiltLength) != record.crc) {
            std::free(rebuilt);
            rebuilt = nullptr;
        }
        DWORD result = len;
        if (rebuilt != nullptr) {
            result = rebuiltLength;
            *savedBytes = result > len ? result - len : 0;
            *ratio = result / len;
            *length = result;
        }
        entry->replyBack = 1;
        Touch(entry, entry->requestLength + result);
        // May delete the entry, which is why nothing below reads it.
        Reduce();
        // The rebuilt reply is handed out but not stored. ServerReply does not store it either
        // when it sends a delta, so the next one has the same base.
        return rebuilt;
    }
    PageCacheEntry* entry = IndexFind(pageKey);
    if (entry == nullptr) return text;
    DWORD size = entry->requestLength + len;
    if (size > kMaxCacheBytes || size < len) {
        DropPage(pageKey);
        return text;
    }
    entry->replyBack = 1;
    Touch(entry, size);
    Reduce();
    entry = IndexFind(pageKey);
    // A failed write may leave the file half new, so the page goes; the caller still gets its
    // reply.
    if (entry != nullptr && !StoreReply(entry, text, len)) DropPage(pageKey);
    return text;
}
