// UTF-16 <-> UTF-8 for the host's own use (file names, database text, object names), and the
// case folding by which names on the device compare equal.
#pragma once

#include <string>
#include <string_view>

#include "host/text.h"

namespace host {

// UTF-8 <-> UTF-16 are host::Utf8ToWide and host::WideToUtf8 of host/text.h, defined in
// utf.cpp: unpaired surrogates and invalid UTF-8 bytes become U+FFFD.

// Upper-case form used to compare names ignoring case, as Windows does: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters.
char16_t FoldChar(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);
// The lower-case partner of FoldChar's upper case (same letters).
char16_t LowerChar(char16_t c);

}  // namespace host
