// Holds the named mutex of the Windows CE dialer, as a running dialer does, until it is killed:
// prints "held" once it has it.
#include <unistd.h>

#include <cstdio>

#include "host/win32.h"

int main() {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, u"Mutex4TOLVceDialer#3_010101!");
    if (mutex == 0) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) pause();
}
