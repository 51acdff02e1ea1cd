// Stands in for the kernel's global heap: each block is a buffer of the process named by a
// small number, with its lock count.
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/base.h"
#include "host/memory.h"
#include "host/winerror.h"

namespace {

struct Block {
    std::vector<unsigned char> bytes;
    SIZE_T size = 0;
    unsigned locks = 0;
};

struct Heap {
    std::mutex lock;
    std::unordered_map<HGLOBAL, Block> blocks;
    HGLOBAL next = 0x00400004;  // apart from the other handle numbers, multiples of 4
};

Heap& H() {
    static Heap* heap = new Heap;
    return *heap;
}

// The block the handle names, the heap's lock held; null (ERROR_INVALID_HANDLE) for none.
Block* Find(HGLOBAL h) {
    auto it = H().blocks.find(h);
    if (it != H().blocks.end()) return &it->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

}  // namespace

HOSTAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    (void)uFlags;  // every block is zero-filled; none ever moves
    Block block;
    try {
        block.bytes.assign(dwBytes ? dwBytes : 1, 0);
    } catch (const std::exception&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    block.size = dwBytes;
    std::lock_guard<std::mutex> guard(H().lock);
    HGLOBAL h = H().next;
    H().next += 4;
    if (H().next == 0) H().next = 4;
    H().blocks.emplace(h, std::move(block));
    return h;
}

HOSTAPI LPVOID GlobalLock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(H().lock);
    Block* block = Find(hMem);
    if (block == nullptr) return nullptr;
    ++block->locks;
    return block->bytes.data();
}

HOSTAPI BOOL GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(H().lock);
    Block* block = Find(hMem);
    if (block == nullptr) return FALSE;
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

HOSTAPI SIZE_T GlobalSize(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(H().lock);
    Block* block = Find(hMem);
    return block == nullptr ? 0 : block->size;
}

HOSTAPI HGLOBAL GlobalFree(HGLOBAL hMem) {
    std::lock_guard<std::mutex> guard(H().lock);
    if (H().blocks.erase(hMem) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return 0;
}
