// The smallest host program: it starts, asks the host one thing and ends. Its time through
// "hostctl run" is what the host alone needs to start a program on the device.
#include "host/sync.h"

int main() {
    return GetCurrentProcessId() != 0 ? 0 : 1;
}
