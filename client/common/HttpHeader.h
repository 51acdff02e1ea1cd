// Finding the blank line that ends an HTTP header. A line feed ends a line; carriage returns
// are ignored, so both CR LF CR LF and LF LF end a header.
#pragma once

#include "host/wintypes.h"

// The position just past the blank line that ends the header within [start, start + length),
// or null when the range holds none. When blankLine is given it receives the start of that
// blank line (null when there is none).
const BYTE* FindHttpHeaderEnd(const BYTE* start, DWORD length, const BYTE** blankLine = nullptr);
const char* FindHttpHeaderEnd(const char* start, DWORD length, const char** blankLine = nullptr);

// The start of the blank line that ends the header, where a further header line can be
// inserted, or null.
const BYTE* GetHttpHeaderEnd(const BYTE* start, DWORD length);
const char* GetHttpHeaderEnd(const char* start, DWORD length);
