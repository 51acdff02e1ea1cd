// The modem device of the build (CDialerDevice, ConnectionManager.h): the Windows dialer's, or on
// Windows CE the one of the later device plug-in interface. Both give the device result numbers
// of dialer/device/ModemDevice.h.
#pragma once

#include "dialer/device/ModemDevice.h"
#ifdef DIALER_CE
#include "dialer/ce/ModemDevice.h"
#endif
