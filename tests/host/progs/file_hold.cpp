// file_hold DEVICE-PATH ACCESS SHARE: opens a file (ACCESS r, w or rw; SHARE a FILE_SHARE_*
// mask), prints "open <what it read>" or "error <n>", and holds the file until killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/win32.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    std::string access = argv[2];
    DWORD desired = (access.find('r') != std::string::npos ? GENERIC_READ : 0) |
                    (access.find('w') != std::string::npos ? GENERIC_WRITE : 0);
    HANDLE h = CreateFileA(argv[1], desired, static_cast<DWORD>(std::atoi(argv[3])), nullptr,
                           OPEN_ALWAYS, 0, 0);
    if (h == INVALID_HANDLE_VALUE) {
        std::printf("error %u\n", GetLastError());
        return 1;
    }
    std::string text;
    char buffer[256];
    DWORD got = 0;
    while ((desired & GENERIC_READ) && ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    std::printf("open %s\n", text.c_str());
    std::fflush(stdout);
    for (;;) pause();
}
