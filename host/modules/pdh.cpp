// pdh.so: the performance-data calls a program binds at run time (see host/ras.h).
#include "host/ras.h"

namespace pdh = host::pdh;

// The pdh:: qualifier matters in each forwarder here: without it the call would name the exported
// function itself and recurse without end.
HOSTAPI PDH_STATUS PdhOpenQuery(LPCSTR source, DWORD_PTR data, PDH_HQUERY* query) {
    return pdh::PdhOpenQuery(source, data, query);
}
// Same target as the plain name above, so a program may bind either one and gets the same 8-bit
// text behaviour.
HOSTAPI PDH_STATUS PdhOpenQueryA(LPCSTR source, DWORD_PTR data, PDH_HQUERY* query) {
    return pdh::PdhOpenQuery(source, data, query);
}
HOSTAPI PDH_STATUS PdhAddCounterA(PDH_HQUERY query, LPCSTR path, DWORD_PTR data,
                                  PDH_HCOUNTER* counter) {
    return pdh::PdhAddCounterA(query, path, data, counter);
}
HOSTAPI PDH_STATUS PdhCollectQueryData(PDH_HQUERY query) {
    return pdh::PdhCollectQueryData(query);
}
// The status goes back as the return value, unchanged.
HOSTAPI PDH_STATUS PdhGetFormattedCounterValue(PDH_HCOUNTER counter, DWORD format, LPDWORD type,
                                               PPDH_FMT_COUNTERVALUE value) {
    return pdh::PdhGetFormattedCounterValue(counter, format, type, value);
}
HOSTAPI PDH_STATUS PdhCloseQuery(PDH_HQUERY query) {
    return pdh::PdhCloseQuery(query);
}
