// The device's record of what the user interface was asked to show (run/ui.log), and the
// scripted answers that tests give in place of a person (HOST_ANSWERS). Defined in msgbox.cpp.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::win {

// Appends one line (without its newline) to run/ui.log in a single write, so that lines of
// several processes never interleave.
void AppendUiLog(const std::string& line);
// Text as a log field: in double quotes, UTF-8, with \n, \r, \" and \\ escaped.
std::string Quote(std::u16string_view text);
// The next scripted answer of HOST_ANSWERS (shared by every process of the device), blank and
// comment lines skipped; present tells whether HOST_ANSWERS is set. Nothing at the end of the
// file.
std::optional<std::string> NextAnswerLine(bool& present);

}  // namespace host::win
