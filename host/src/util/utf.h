// UTF-16 <-> UTF-8 for the host's own use (file names, database text, object names), and the
// case folding by which names on the device compare equal.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// Invalid UTF-8 bytes become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// Upper-case form used to compare names ignoring case, as Windows does: ASCII, Latin-1, Latin
// Extended-A, Greek and Cyrillic letters.
char16_t FoldChar(char16_t c);
std::u16string FoldCase(std::u16string_view text);
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace host
