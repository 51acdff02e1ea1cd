// CDeviceInterface: what a device plug-in supplies for a modem, and what CModemDevice answers
// in its place when there is no plug-in. Lock results are 1 for success. Texts are in the
// build's TCHAR, as the dialer and its plug-ins are built alike.
#pragma once

#include <string>

#include "host/tchar.h"

class CDeviceInterface {
public:
    using Text = std::basic_string<TCHAR>;

    virtual ~CDeviceInterface() = default;
    virtual int Close() = 0;
    virtual int Reserved2(void* argument) = 0;
    virtual int GetFirmwareVersion(Text& text) = 0;
    virtual int Reserved4(void* argument) = 0;
    virtual int Reserved5(void* argument) = 0;
    virtual int Reserved6() = 0;
    virtual int IsLockSupported() = 0;
    virtual int IsLocked() = 0;
    virtual int Reserved9() = 0;
    virtual int Reserved10(void* argument) = 0;
    virtual int Reserved11(void* argument) = 0;
    virtual int ChangeLockCode(const Text& oldCode, const Text& newCode) = 0;
    virtual int Unlock(const Text& code) = 0;
    virtual int SetLockEnabled(int enable, const Text& code) = 0;
    // Whether the plug-in takes the device: 0 refuses it.
    virtual int Open() = 0;
};

// The plug-in library's exports.
using GetInterfaceProc = CDeviceInterface* (*)();
using ReleaseInterfaceProc = void (*)(CDeviceInterface*);
