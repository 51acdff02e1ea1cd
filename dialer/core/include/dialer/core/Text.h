// The dialer's text: TCHAR, 8-bit in the Windows build and UTF-16 in the Windows CE build
// (DIALER_CE, UNICODE), and what stays 8-bit in both (the log files' records, the modem's
// AT exchanges), converted through the code page at the edges.
#pragma once

#include <string>
#include <string_view>

#include "host/tchar.h"

using tstring = std::basic_string<TCHAR>;
using tstring_view = std::basic_string_view<TCHAR>;

// The 8-bit build passes the text through; the UTF-16 build converts with the code page, a
// character it cannot hold becoming '?'.
std::string ToAnsi(tstring_view text);
tstring FromAnsi(std::string_view text);
