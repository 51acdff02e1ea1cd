// The process-wide page table under every bTree: 4096-byte pages named by their index in a
// growable table, with a free chain through the entries of pages given back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/wintypes.h"

constexpr int kIndexPageSize = 4096;

// A record's place: a page id and the byte offset of the record's key in that page. With page
// id -1 the offset is itself an address, so it is address-sized (on this 64-bit build the
// reference is 16 bytes, not the 8 of a 32-bit one).
struct PageRef {
    int32_t pageId;
    intptr_t offset;
};

// One entry of the page table. The transaction id, use count and roll-in flag are never set;
// the dump shows them. A free entry is zeroed and its sizeUsed holds the next free id.
struct IndexPage {
    BYTE* address;
    int32_t sizeAllocated;
    int32_t sizeUsed;
    int32_t transactionId;
    int32_t useCount;
    BYTE rollInRequired;
    BYTE rollOutRequired;
};

// The table itself, shown by the dump.
extern IndexPage* g_indexPages;
extern int g_indexPageCount;
extern int g_firstAvailableIndexPage;

// Gives a zeroed entry with a fresh page: {id, 0}. 3 when no memory.
int indexMalloc(PageRef* ref);
// Frees the page and puts its entry at the head of the free chain. 4 for an id not in use.
int indexFree(int pageId);
// The address a reference names; 4 for an id outside the table or a page not in use. Writing
// access marks the page for roll-out.
int addressForRead(PageRef ref, BYTE** address);
int addressForWrite(PageRef ref, BYTE** address);

// Where page memory comes from; null restores malloc. Tests make it fail on purpose.
using IndexPageAllocator = void* (*)(size_t size);
void SetIndexPageAllocator(IndexPageAllocator allocator);
