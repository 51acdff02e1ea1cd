// The global heap: blocks named by a handle that a program locks to reach its bytes. Every
// block here stays where it is, so a movable block is simply one whose address is handed out
// by GlobalLock; the lock count is kept all the same (GlobalUnlock answers whether the block
// is still locked).
#pragma once

#include "host/wintypes.h"

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// A block of uBytes (zero-filled with GMEM_ZEROINIT, at least one byte); NULL with
// ERROR_NOT_ENOUGH_MEMORY.
HOSTAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's first byte, counting one lock more; NULL with ERROR_INVALID_HANDLE for a handle
// that names no block.
HOSTAPI LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while the block stays locked; FALSE when this was its last lock (error NO_ERROR), or
// when it was not locked (ERROR_NOT_LOCKED) or is no block (ERROR_INVALID_HANDLE).
HOSTAPI BOOL GlobalUnlock(HGLOBAL hMem);
// The block's size in bytes as asked for; 0 for a handle that names no block.
HOSTAPI SIZE_T GlobalSize(HGLOBAL hMem);
// NULL when freed; the handle itself (ERROR_INVALID_HANDLE) when it names no block.
HOSTAPI HGLOBAL GlobalFree(HGLOBAL hMem);
