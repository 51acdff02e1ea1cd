// ConnectionStats: the byte counts, rates and connect time of one connection, as the dial engine
// measures them and the status window shows them.
#pragma once

#include <cstring>

#include "dialer/core/Text.h"

struct ConnectionStats {
    TCHAR szName[256];
    DWORD dwBytesReceived;
    DWORD dwBytesSent;
    // In the engine's units; the status window takes them as 0 to 100 bar positions.
    DWORD dwReceiveRate;
    DWORD dwSendRate;
    DWORD dwElapsed;  // seconds

    void Clear() { std::memset(this, 0, sizeof *this); }
    void ClearCounters() {
        dwBytesReceived = dwBytesSent = dwReceiveRate = dwSendRate = dwElapsed = 0;
    }
    void CopyFrom(const ConnectionStats& other) {
        if (&other != this) std::memcpy(this, &other, sizeof *this);
    }
};
