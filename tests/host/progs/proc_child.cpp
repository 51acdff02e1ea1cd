// A program that the process tests start through CreateProcess.
//   proc_child write FILE TEXT CODE   writes TEXT into the device file FILE (relative paths
//                                     resolve against the start folder) and exits with CODE
//   proc_child report FILE ARGS...    writes its module file name, its current directory and
//                                     each ARG, one per line (UTF-8), into FILE; exits 0
//   proc_child wait                   waits to be killed
//   proc_child sleep MS               sleeps MS ms, then waits MS ms more on an event that never
//                                     comes; exits 0 when its clock says that 2 * MS ms passed
// argv[0] is the program's device path and is not an argument.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "host/sync.h"
#include "host/text.h"

namespace {

bool WriteDeviceFile(const std::string& file, const std::string& text) {
    std::u16string name = host::Utf8ToWide(file);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
              written == text.size();
    return CloseHandle(h) && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 5) {
        return WriteDeviceFile(argv[2], argv[3]) ? std::atoi(argv[4]) : 100;
    }
    if (mode == "report" && argc >= 3) {
        WCHAR module[MAX_PATH], folder[MAX_PATH];
        if (GetModuleFileNameW(0, module, MAX_PATH) == 0) return 101;
        if (GetCurrentDirectoryW(MAX_PATH, folder) == 0) return 102;
        std::string text = host::WideToUtf8(module) + "\n" + host::WideToUtf8(folder) + "\n";
        for (int i = 3; i < argc; ++i) text += std::string(argv[i]) + "\n";
        return WriteDeviceFile(argv[2], text) ? 0 : 103;
    }
    if (mode == "sleep" && argc == 3) {
        const DWORD ms = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
        const DWORD start = GetTickCount();
        Sleep(ms);
        HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (WaitForSingleObject(never, ms) != WAIT_TIMEOUT) return 104;
        CloseHandle(never);
        return GetTickCount() - start >= 2 * ms ? 0 : 105;
    }
    if (mode == "wait") {
        for (;;) pause();
    }
    return 99;
}
