// A program that the shell tests open: it writes each of its arguments, followed by a NUL
// byte, into the device file named by its own module path with ".args" appended
// ("\windows\iexplore.exe" writes "\windows\iexplore.exe.args"), and exits 0 (1 when it could
// not write). argv[0] is the program's device path and is not an argument.
#include <string>

#include "host/files.h"
#include "host/process.h"
#include "host/text.h"

int main(int argc, char** argv) {
    WCHAR module[MAX_PATH];
    if (GetModuleFileNameW(0, module, MAX_PATH) == 0) return 1;
    std::u16string name = std::u16string(module) + u".args";
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string(argv[i]) + '\0';
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    return CloseHandle(h) && ok ? 0 : 1;
}
