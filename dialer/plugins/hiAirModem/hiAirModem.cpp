// hiAirModem, the Windows CE dialer's device plug-in for the AirCard 510: its two exports, which
// the dialer binds by name.
#include <new>

#include "AirCardDevice.h"

#define AIRMODEM_API extern "C" __attribute__((visibility("default")))

AIRMODEM_API ce::CDeviceInterface* GetInterface() {
    return new (std::nothrow) CAirCardDevice;
}

AIRMODEM_API void ReleaseInterface(ce::CDeviceInterface* device) {
    delete device;
}
