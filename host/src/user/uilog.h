// The device's record of what the user interface was asked to show (run/ui.log).
#pragma once

#include <string>
#include <string_view>

namespace host::win {

// Appends one line (without its newline) to run/ui.log in a single write, so that lines of
// several processes never interleave.
void AppendUiLog(const std::string& line);
// Text as a log field: in double quotes, UTF-8, with \n, \r, \" and \\ escaped.
std::string QuoteForLog(std::u16string_view text);

}  // namespace host::win
