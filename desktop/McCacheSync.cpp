// HVCache's exports that keep the cache in step with the optimisation server: the window of
// page ids the client holds, reconciliation with the server's mask, request deltas and pages
// rebuilt from the server's deltas.
#include <cstdlib>
#include <cstring>

#include "CrcByte.h"
#include "DeltaCodec.h"
#include "McCacheStore.h"
#include "host/base.h"
#include "host/sync.h"

static bool Live(const McCacheEntry* entry) {
    return !(entry->wFlags & MC_FLAG_CLIENT_ONLY);
}

// The wrap constants differ between the steps on purpose: 65536 for the distances that follow a
// run of ids, 65534 for the clamp of the width, and 65535 for the reconciliation's window test.
void McIdWindow(WORD* outLo, WORD* outHi) {
    *outLo = *outHi = 0;
    McCacheLock lock;
    if (!lock.Held()) return;
    McCacheStore& store = McStore();
    const McCacheEntry* first = store.listHead;
    while (first != nullptr && !Live(first)) first = first->pListNext;
    const McCacheEntry* last = store.listTail;
    while (last != nullptr && !Live(last)) last = last->pListPrev;
    if (first == nullptr) return;
    long lo = first->wId, hi = last->wId;
    if (lo == hi) {
        if (store.listHead->wFlags & MC_FLAG_CLIENT_ONLY) return;
        *outLo = *outHi = static_cast<WORD>(lo);
        return;
    }
    // Follow runs of ids forward from the newest, one pass in list order.
    int counted = 0;
    for (const McCacheEntry* entry = store.listHead; entry != nullptr; entry = entry->pListNext) {
        if (!Live(entry)) continue;
        ++counted;
        if (((entry->wId - hi) & 0xFFFF) <= 10) hi = entry->wId;
    }
    if (counted == 0) return;
    if (counted == 1) {
        *outLo = *outHi = static_cast<WORD>(hi);
        return;
    }
    long h = hi < lo ? hi + 65534 : hi;
    if (h - lo > 32767) lo = h - 32767;
    for (const McCacheEntry* entry = store.listHead; entry != nullptr; entry = entry->pListNext) {
        if (!Live(entry)) continue;
        long id = entry->wId > lo ? long{entry->wId} - 65536 : long{entry->wId};
        if (lo - id <= 10) lo = entry->wId;
    }
    *outLo = static_cast<WORD>(lo);
    *outHi = static_cast<WORD>(hi);
}

HVCACHE_API int fnMcHurlRange(WORD* lo, WORD* hi) {
    WORD windowLo, windowHi;
    McIdWindow(&windowLo, &windowHi);
    if (lo != nullptr) *lo = windowLo;
    if (hi != nullptr) *hi = windowHi;
    return 0;
}

namespace {

struct ServerMask {
    const BYTE* bytes = nullptr;
    long firstId = 0;
    int count = -1;  // -1: no mask
    long base = 0;   // first id + the lowest set bit of the first byte; 0 when that byte is 0

    bool Holds(WORD id) const {
        if (bytes == nullptr || count == 0 || firstId == 0 || id == 0 || id == 0xFFFF) return false;
        long d = id < base ? long{id} + 65536 : long{id};
        if (d - base > 32767) return false;
        long index =
            (d - firstId) / 8;  // toward zero: ids 1 to 7 below the first id fall in byte 0
        if (index < 0 || index >= count) return false;
        return (bytes[index] >> (d % 8)) & 1;
    }
};

int Reconcile(const ServerMask& mask) {
    WORD lo, hi;
    McIdWindow(&lo, &hi);
    if (lo == 0 && hi == 0) return MC_OK;
    long limit = long{lo} + 32767;
    McCacheLock lock;
    if (!lock.Held()) return MC_OK;
    McCacheEntry* next = nullptr;
    for (McCacheEntry* entry = McStore().listHead; entry != nullptr; entry = next) {
        next = entry->pListNext;
        long d = entry->wId < lo ? long{entry->wId} + 65535 : long{entry->wId};
        if (d > limit) {
            McRemoveEntry(entry, true);
        } else if (mask.count != -1 && mask.Holds(entry->wId)) {
            continue;
        } else if (entry->dwBodySize != 0) {
            entry->wFlags |= MC_FLAG_CLIENT_ONLY;
        } else {
            McRemoveEntry(entry, true);
        }
    }
    return MC_OK;
}

}  // namespace

HVCACHE_API int fnMcMaskCache(const BYTE* mask, WORD firstId, int maskBytes) {
    ServerMask server;
    server.bytes = mask;
    server.firstId = firstId;
    server.count = maskBytes;
    // The first byte is read only when there is one.
    if (maskBytes > 0 && mask != nullptr && mask[0] != 0) {
        int bit = 0;
        while (!((mask[0] >> bit) & 1)) ++bit;
        server.base = long{firstId} + bit;
    }
    return Reconcile(server);
}

HVCACHE_API int fnMcMaskMarkAll(void) {
    return Reconcile(ServerMask{});
}

// A text that ends in LF, as the server stores requests: a copy with one added when it lacks it.
static bool CompleteLine(const char* text, int length, std::string& out) {
    out.assign(text, static_cast<size_t>(length));
    if (out.empty() || out.back() != '\n') out.push_back('\n');
    return true;
}

// The delta is made without the cache lock: a long request takes long to encode, and lookups
// must not wait for it. Under the lock the handle is checked and the base's request copied.
HVCACHE_API int fnMcCreateReqDelta(const char* request, int length, const McCacheEntry* base,
                                   BYTE* outCrc, char** outDelta, int* outLength) {
    if (request == nullptr || length < 0) length = 0;
    std::string newText, oldText;
    BYTE baseCrc = 0;
    {
        McCacheLock lock;
        if (!lock.Held() || !McIsLive(base)) return MC_NO_ENTRY;
        CompleteLine(base->pszKey, static_cast<int>(base->dwKeyLength), oldText);
        baseCrc = CrcByte(base->pszKey, base->dwKeyLength, CrcSpan::WholeText);
    }
    *outCrc = CrcByte(request, static_cast<uint32_t>(length), CrcSpan::WholeText);
    CompleteLine(request, length, newText);
    uint32_t deltaLength = 0;
    char* delta = DeltaEncode(8, 50, oldText.data(), static_cast<uint32_t>(oldText.size()),
                              newText.data(), static_cast<uint32_t>(newText.size()), &deltaLength);
    if (delta == nullptr) return MC_NO_MEMORY;
    if (deltaLength == 0) {
        std::free(delta);
        *outLength = 0;
        return MC_OK;
    }
    char* withCrc = static_cast<char*>(std::realloc(delta, size_t{deltaLength} + 2));
    if (withCrc == nullptr) {
        std::free(delta);
        return MC_NO_MEMORY;
    }
    withCrc[deltaLength] = static_cast<char>(baseCrc);
    withCrc[deltaLength + 1] = '\0';
    *outDelta = withCrc;
    *outLength = static_cast<int>(deltaLength + 1);
    return MC_OK;
}

HVCACHE_API int fnMcCreateDeltaCRCReq(const char* request, int length, const McCacheEntry* entry,
                                      BYTE* outCrc, char** outCopy, int* outLength) {
    if (request == nullptr || length < 0) length = 0;
    {
        McCacheLock lock;
        if (!lock.Held() || !McIsLive(entry)) return MC_NO_ENTRY;
        *outCrc = entry->bCrc;
    }
    char* copy = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (copy == nullptr) return MC_NO_MEMORY;
    if (length != 0) std::memcpy(copy, request, static_cast<size_t>(length));
    *outCopy = copy;
    *outLength = length;
    return MC_OK;
}

// The entry's whole body in a new buffer with a NUL after it.
static int ReadWholeBody(const McCacheEntry* entry, char** out) {
    char* body = static_cast<char*>(std::malloc(size_t{entry->dwBodySize} + 1));
    if (body == nullptr) return MC_NO_MEMORY;
    if (!McReadBody(entry->wId, body, entry->dwBodySize)) {
        std::free(body);
        return MC_FILE_ERROR;
    }
    body[entry->dwBodySize] = '\0';
    *out = body;
    return MC_OK;
}

HVCACHE_API int fnCheckFullZeroToken(WORD id, const char* reply, int replyLength, char** outBody,
                                     int* outLength) {
    // A reply shorter than the token is no token.
    if (reply == nullptr || replyLength < 4 || std::memcmp(reply, "HVF0", 4) != 0) {
        *outBody = nullptr;
        return MC_OK;
    }
    McCacheLock lock;
    if (!lock.Held()) return MC_LOCK_FAILED;
    McCacheEntry* entry = McFindById(id);
    if (entry == nullptr) return MC_NO_ENTRY;
    int result = ReadWholeBody(entry, outBody);
    if (result == MC_OK) *outLength = static_cast<int>(entry->dwBodySize);
    return result;
}

static HANDLE g_diffLock = 0;

HVCACHE_API int fnMcDiffInit(void) {
    if (g_diffLock != 0) CloseHandle(g_diffLock);
    g_diffLock = CreateMutexA(nullptr, FALSE, nullptr);
    return g_diffLock != 0 ? MC_OK : MC_LOCK_UNMADE;
}

HVCACHE_API int fnMcDiffShutdown(void) {
    if (g_diffLock != 0) CloseHandle(g_diffLock);
    g_diffLock = 0;
    return MC_OK;
}

// The page that the diff rebuilds from entry id, under the cache lock.
static int RebuildPage(WORD id, McPageDiff* diff, char** outPage, unsigned* outLength) {
    McCacheLock lock;
    if (!lock.Held()) return MC_LOCK_FAILED;
    McCacheEntry* entry = McFindById(id);
    if (entry == nullptr) return MC_NO_ENTRY;
    BYTE baseCrc = 0;
    if (diff->dwLength > 0) {
        // The last byte checks the cached body the delta starts from; it is cut off the
        // caller's diff itself.
        baseCrc = static_cast<BYTE>(diff->pDiff[diff->dwLength - 1]);
        diff->pDiff[diff->dwLength - 1] = '\0';
        --diff->dwLength;
    }
    BYTE wanted = diff->dwLength == 0 ? diff->bExpectedCrc : baseCrc;
    if (entry->bCrc != wanted) return MC_NO_ENTRY;
    char* body = nullptr;
    int result = ReadWholeBody(entry, &body);
    if (result != MC_OK) return result;
    if (diff->dwLength == 0) {
        *outPage = body;
        *outLength = entry->dwBodySize;
        return MC_OK;
    }
    uint32_t length = 0;
    char* page = DeltaDecode(body, entry->dwBodySize, diff->pDiff, diff->dwLength, &length);
    std::free(body);
    if (page == nullptr) return MC_NO_MEMORY;
    if (CrcByte(page, length, CrcSpan::HttpBody) != diff->bExpectedCrc) {
        std::free(page);
        return MC_NO_ENTRY;
    }
    *outPage = page;
    *outLength = length;
    return MC_OK;
}

HVCACHE_API int fnMcGenPageFromDiff(int, WORD id, int, McPageDiff* diff, char** outPage,
                                    unsigned* outLength, int* outIs304, const char* text) {
    if (g_diffLock == 0 || WaitForSingleObject(g_diffLock, INFINITE) == WAIT_FAILED)
        return MC_LOCK_FAILED;
    int result = MC_OK;
    *outIs304 = 0;
    if (diff == nullptr || (diff->pDiff == nullptr && diff->dwLength != 0)) {
        result = MC_NO_ENTRY;
    } else if (diff->dwLength == 5 && std::memcmp(diff->pDiff, "M304", 5) == 0) {
        // Not modified: the page is the caller's own text.
        *outIs304 = 1;
        size_t length = text != nullptr ? std::strlen(text) : 0;
        char* page = static_cast<char*>(std::malloc(length + 1));
        if (page == nullptr) {
            *outLength = 0;
            result = MC_NO_MEMORY;
        } else {
            if (length != 0) std::memcpy(page, text, length);
            page[length] = '\0';
            *outPage = page;
            *outLength = static_cast<unsigned>(length);
        }
    } else {
        result = RebuildPage(id, diff, outPage, outLength);
        if (result != MC_OK) {
            *outPage = nullptr;
            *outLength = 0;
        }
    }
    ReleaseMutex(g_diffLock);
    return result;
}
