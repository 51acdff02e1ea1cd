// The one map from Linux errno numbers to the platform's errors: the Windows error a file or
// object call reports, and the Winsock error a socket call reports.
#pragma once

#include "host/wintypes.h"

namespace host {

// ERROR_* for an errno; ERROR_ACCESS_DENIED where the platform has no closer one.
DWORD WinErrorFromErrno(int err);
// WSAE* for an errno; WSAEINVAL where Winsock has no closer one.
int WsaErrorFromErrno(int err);

}  // namespace host
