// Reading the program out of a command line, as the shell and WinExec do.
#pragma once

#include <string>
#include <string_view>

namespace host {

// The program of a command line: its first word when quoted (without the quotes), else
// everything up to ".exe" followed by a blank or the end, else up to the first blank. An
// unquoted path with blanks is never cut at a blank that lies before its ".exe".
std::u16string ProgramOfCommandLine(std::u16string_view command);

}  // namespace host
