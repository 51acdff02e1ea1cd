// The serial ports behind "\\.\COMn" and "COMn:": what the file functions need of them.
#pragma once

#include "host/wintypes.h"

namespace host {

// Whether a name passed to CreateFile names a serial port.
bool IsCommPortName(LPCWSTR name);
// CreateFile of a serial port: the mapped device, exclusive, raw; INVALID_HANDLE_VALUE with the
// last error set on failure.
HANDLE OpenCommPort(LPCWSTR name, DWORD desiredAccess, DWORD creationDisposition);

}  // namespace host
