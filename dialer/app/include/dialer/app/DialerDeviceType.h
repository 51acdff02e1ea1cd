// CDialerDevice: the modem device class of the build. The Windows CE dialer drives the devices of
// the later device plug-in interface (ce::CModemDevice), the Windows dialer its own.
#pragma once

#ifdef DIALER_CE
namespace ce {
class CModemDevice;
}
using CDialerDevice = ce::CModemDevice;
#else
class CModemDevice;
using CDialerDevice = CModemDevice;
#endif
