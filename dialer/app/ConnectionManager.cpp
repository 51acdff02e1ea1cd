// The connection manager as far as start-up needs it: loading finds nothing, because the
// connection entries and devices are not built yet.
#include "dialer/app/ConnectionManager.h"

#include <cstdio>

int CConnectionManager::Load(HINSTANCE) {
    if (!m_bLoaded) {
        std::fprintf(stderr,
                     "dialer: connection entries and devices are not built yet: none loaded\n");
        m_bLoaded = 1;
    }
    return m_bLoaded;
}

int CConnectionManager::LockDevices(LPCTSTR) {
    std::fprintf(stderr, "dialer: devices are not built yet: no modem lock to switch on\n");
    return 0;
}
