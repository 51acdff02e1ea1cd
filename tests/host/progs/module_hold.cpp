// module_hold DEVICE-PATH EVENT: loads the module, reports "loaded", waits for the named event
// of the device, frees the module, reports "freed", and stays until killed. Reports
// "error N" when the module does not load.
#include <unistd.h>

#include <cstdio>

#include "host/win32.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HMODULE module = LoadLibraryA(argv[1]);
    if (module == 0) {
        std::printf("error %u\n", GetLastError());
        return 1;
    }
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, argv[2]);
    std::printf("loaded\n");
    std::fflush(stdout);
    WaitForSingleObject(event, INFINITE);
    FreeLibrary(module);
    std::printf("freed\n");
    std::fflush(stdout);
    for (;;) pause();
}
