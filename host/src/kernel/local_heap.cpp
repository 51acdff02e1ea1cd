// Stands in for the kernel's local heap: fixed blocks only, which is all the blobs of the data
// protection calls need.
#include <cstdlib>

#include "kernel/local_heap.h"

#include "host/base.h"
#include "host/winerror.h"

HLOCAL host::LocalAlloc(UINT uFlags, SIZE_T uBytes) {
    // At least one byte, so that a block of size 0 is still a block to free.
    void* block = (uFlags & LMEM_ZEROINIT) ? std::calloc(1, uBytes ? uBytes : 1)
                                           : std::malloc(uBytes ? uBytes : 1);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HOSTAPI HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return nullptr;
}
