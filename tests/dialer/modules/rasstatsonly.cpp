// A rasapi32 that dials at once and answers the connection statistics that the test last set
// (SetStatistics): the dial engine's rates from samples the test times itself.
#include "host/ras.h"

namespace {

RAS_STATS g_stats{};

}  // namespace

extern "C" __attribute__((visibility("default"))) void SetStatistics(DWORD durationMs,
                                                                     DWORD received, DWORD sent) {
    g_stats.dwConnectDuration = durationMs;
    g_stats.dwBytesRcved = received;
    g_stats.dwBytesXmited = sent;
}

HOSTAPI DWORD RasGetConnectionStatistics(HRASCONN, PRAS_STATS stats) {
    const DWORD size = stats->dwSize;
    *stats = g_stats;
    stats->dwSize = size;
    return 0;
}

extern "C" __attribute__((visibility("default"))) DWORD RasGetEntryDialParamsA(LPCSTR,
                                                                               LPRASDIALPARAMSA,
                                                                               LPBOOL password) {
    *password = FALSE;
    return 0;
}

extern "C" __attribute__((visibility("default"))) DWORD RasDialA(LPRASDIALEXTENSIONS, LPCSTR,
                                                                 LPRASDIALPARAMSA, DWORD, LPVOID,
                                                                 LPHRASCONN handle) {
    *handle = 7;
    return 0;
}
