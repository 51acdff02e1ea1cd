// CRC-32 as the device identifier, the page cache and the control panel compute it: polynomial
// 0x04C11DB7 taken most significant bit first, register starting at all ones, result
// complemented (the "BZIP2" variant, not the reflected one of zip files).
#pragma once

#include "host/wintypes.h"

// A length of 0 or less, or no bytes, gives 0.
DWORD Crc32(const void* bytes, int length);

// The CRC of the text's 8-bit form (code page 1252, at most 260 bytes, terminator excluded).
// Null or empty text gives 0.
DWORD WideTextCrc32(LPCWSTR text);
