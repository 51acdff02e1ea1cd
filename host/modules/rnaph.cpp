// rnaph.so: the phonebook functions that the older dial-up networking kept in a library of their
// own, under their plain names (8-bit text). Only these four: the rest is found in rasapi32.so.
#include "host/ras.h"

namespace ras = host::ras;

HOSTAPI DWORD RasEnumDevices(LPRASDEVINFOA d, LPDWORD cb, LPDWORD n) {
    return ras::RasEnumDevicesA(d, cb, n);
}
HOSTAPI DWORD RasGetEntryProperties(LPCSTR book, LPCSTR entry, LPRASENTRYA e, LPDWORD cb,
                                    LPBYTE dev, LPDWORD devcb) {
    return ras::RasGetEntryPropertiesA(book, entry, e, cb, dev, devcb);
}
HOSTAPI DWORD RasSetEntryProperties(LPCSTR book, LPCSTR entry, LPRASENTRYA e, DWORD cb, LPBYTE dev,
                                    DWORD devcb) {
    return ras::RasSetEntryPropertiesA(book, entry, e, cb, dev, devcb);
}
HOSTAPI DWORD RasDeleteEntry(LPCSTR book, LPCSTR entry) {
    return ras::RasDeleteEntryA(book, entry);
}
