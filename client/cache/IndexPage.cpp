// The process-wide page table under every bTree.
#include "IndexPage.h"

#include <cstdlib>
#include <cstring>

// Hands out 4096-byte pages by id and turns a page reference into an address. indexMalloc takes an
// id from the free chain, or else the next entry of the table; indexFree puts the id back at the
// head of that chain. Both address functions share one check of the id. The table, its count and
// the chain head are plain globals with no lock here, so callers must keep two threads from
// entering together.
IndexPage* g_indexPages = nullptr;
int g_indexPageCount = 0;
int g_firstAvailableIndexPage = -1;

// The table grows one entry at a time as far as anyone can see; its memory grows by doubling
// so that a large tree does not copy the table for every page.
static int s_tableCapacity = 0;
static IndexPageAllocator s_allocator = nullptr;

void SetIndexPageAllocator(IndexPageAllocator allocator) {
    s_allocator = allocator;
}

static void* AllocatePage() {
    return s_allocator != nullptr ? s_allocator(kIndexPageSize) : std::malloc(kIndexPageSize);
}

int indexMalloc(PageRef* ref) {
    int id = g_firstAvailableIndexPage;
    if (id < 0 && g_indexPageCount == s_tableCapacity) {
        int capacity = s_tableCapacity == 0 ? 64 : s_tableCapacity * 2;
        // realloc may move the table, so an IndexPage pointer must not be kept across indexMalloc.
        // The pages themselves stay where they are.
        void* grown = std::realloc(g_indexPages, sizeof(IndexPage) * capacity);
        if (grown == nullptr) return 3;
        g_indexPages = static_cast<IndexPage*>(grown);
        s_tableCapacity = capacity;
    }
    // The page is obtained before an id is taken, so a failure leaves the chain and the count as
    // they were.
    BYTE* memory = static_cast<BYTE*>(AllocatePage());
    if (memory == nullptr) return 3;
    if (id >= 0) {
        g_firstAvailableIndexPage = g_indexPages[id].sizeUsed;
    } else {
        id = g_indexPageCount++;
    }
    IndexPage& page = g_indexPages[id];
    std::memset(&page, 0, sizeof page);
    page.address = memory;
    page.sizeAllocated = kIndexPageSize;
    ref->pageId = id;
    ref->offset = 0;
    return 0;
}

int indexFree(int pageId) {
    if (pageId < 0 || pageId >= g_indexPageCount || g_indexPages[pageId].address == nullptr) {
        return 4;
    }
    IndexPage& page = g_indexPages[pageId];
    // The page goes to std::free whichever allocator supplied it, so a set allocator must return
    // memory that free accepts.
    std::free(page.address);
    std::memset(&page, 0, sizeof page);
    page.sizeUsed = g_firstAvailableIndexPage;
    g_firstAvailableIndexPage = pageId;
    return 0;
}

static int Address(PageRef ref, BYTE** address, bool write) {
    if (ref.pageId == -1) {
        *address = reinterpret_cast<BYTE*>(ref.offset);
        return 0;
    }
    if (ref.pageId < 0 || ref.pageId >= g_indexPageCount ||
        g_indexPages[ref.pageId].address == nullptr) {
        return 4;
    }
    IndexPage& page = g_indexPages[ref.pageId];
    if (write) page.rollOutRequired = 1;
    *address = page.address + ref.offset;
    return 0;
}

int addressForRead(PageRef ref, BYTE** address) {
    return Address(ref, address, false);
}

int addressForWrite(PageRef ref, BYTE** address) {
    return Address(ref, address, true);
}
