// rasapi32.so: the RAS functions under the names a program binds at run time, the A forms.
#include "host/ras.h"

namespace ras = host::ras;

// An extern "C" symbol carries no parameter types, so a caller that binds it by name gets no
// warning if this signature changes. Keep the order and widths of the arguments as they are. The
// ras:: qualifier keeps the call from resolving to this function itself.
HOSTAPI DWORD RasDialA(LPRASDIALEXTENSIONS e, LPCSTR book, LPRASDIALPARAMSA p, DWORD type,
                       LPVOID notifier, LPHRASCONN h) {
    return ras::RasDialA(e, book, p, type, notifier, h);
}
HOSTAPI DWORD RasHangUpA(HRASCONN h) {
    return ras::RasHangUpA(h);
}
HOSTAPI DWORD RasGetConnectStatusA(HRASCONN h, LPRASCONNSTATUSA status) {
    return ras::RasGetConnectStatusA(h, status);
}
HOSTAPI DWORD RasEnumConnectionsA(LPRASCONNA c, LPDWORD cb, LPDWORD n) {
    return ras::RasEnumConnectionsA(c, cb, n);
}
// rnaph.so forwards to the same implementation under the name without the A, so a change of its
// parameters has to be made there too. The same holds for the two entry-property calls and
// RasDeleteEntryA.
HOSTAPI DWORD RasEnumDevicesA(LPRASDEVINFOA d, LPDWORD cb, LPDWORD n) {
    return ras::RasEnumDevicesA(d, cb, n);
}
HOSTAPI DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR book, LPRASENTRYNAMEA e, LPDWORD cb,
                              LPDWORD n) {
    return ras::RasEnumEntriesA(reserved, book, e, cb, n);
}
HOSTAPI DWORD RasGetEntryPropertiesA(LPCSTR book, LPCSTR entry, LPRASENTRYA e, LPDWORD cb,
                                     LPBYTE dev, LPDWORD devcb) {
    return ras::RasGetEntryPropertiesA(book, entry, e, cb, dev, devcb);
}
// The two sizes are passed by value here, while RasGetEntryPropertiesA takes pointers to them.
HOSTAPI DWORD RasSetEntryPropertiesA(LPCSTR book, LPCSTR entry, LPRASENTRYA e, DWORD cb, LPBYTE dev,
                                     DWORD devcb) {
    return ras::RasSetEntryPropertiesA(book, entry, e, cb, dev, devcb);
}
HOSTAPI DWORD RasDeleteEntryA(LPCSTR book, LPCSTR entry) {
    return ras::RasDeleteEntryA(book, entry);
}
HOSTAPI DWORD RasGetEntryDialParamsA(LPCSTR book, LPRASDIALPARAMSA p, LPBOOL password) {
    return ras::RasGetEntryDialParamsA(book, p, password);
}
HOSTAPI DWORD RasSetEntryDialParamsA(LPCSTR book, LPRASDIALPARAMSA p, BOOL remove) {
    return ras::RasSetEntryDialParamsA(book, p, remove);
}
// Like the other calls here, it hands the result code back directly and does not itself touch the
// last-error slot.
HOSTAPI DWORD RasGetErrorStringA(UINT code, LPSTR text, DWORD size) {
    return ras::RasGetErrorStringA(code, text, size);
}
// One form only, as the system's: found under its plain name.
HOSTAPI DWORD RasGetConnectionStatistics(HRASCONN h, PRAS_STATS stats) {
    return ras::RasGetConnectionStatistics(h, stats);
}
