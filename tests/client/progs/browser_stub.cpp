// Stands in for the device's browser: appends one line per start to "\browser.log", each
// argument in UTF-8 after "arg: ", so a test sees how often and with what it was opened.
#include <string>

#include "host/base.h"
#include "host/files.h"

int main(int argc, char** argv) {
    std::string line = "start";
    for (int i = 1; i < argc; ++i) line += std::string(" arg: ") + argv[i];
    line += "\n";
    HANDLE h = CreateFileW(u"\\browser.log", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return 1;
    SetFilePointer(h, 0, nullptr, FILE_END);
    DWORD written = 0;
    bool ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    return CloseHandle(h) && ok ? 0 : 1;
}
