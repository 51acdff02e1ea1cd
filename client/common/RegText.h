// Reading a registry value as text into a fixed buffer.
#pragma once

#include "host/wintypes.h"

// Reads the value into szText (cchText characters, terminator included) by QueryRegValue with
// a size of cchText characters. The stored bytes need not end in a terminator; one is always
// added. A value that needs more room, terminator included, is refused with ERROR_MORE_DATA.
// On any failure szText holds the empty text. Returns the registry's error code.
LONG QueryRegText(HKEY key, LPCWSTR name, LPWSTR szText, DWORD cchText);
