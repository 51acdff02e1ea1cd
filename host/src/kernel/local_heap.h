// The kernel's local heap as the host's own sources take blocks from it (the data protection
// calls hand their blobs out in it); programs only give blocks back, with LocalFree.
#pragma once

#include "host/crypt.h"

#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040

namespace host {

// A block of at least one byte (zeroed with LMEM_ZEROINIT); NULL with ERROR_NOT_ENOUGH_MEMORY.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);

}  // namespace host
