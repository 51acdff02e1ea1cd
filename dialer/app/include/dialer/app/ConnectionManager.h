// CConnectionManager: the dialer's connection entries, modem devices and dial sessions. Only
// what start-up and shut-down call exists yet; each says on standard error that the entries
// and devices are not built.
#pragma once

#include "dialer/core/Text.h"

class CConnectionManager {
public:
    // Loads the entry, device and optimisation names once per process; the loaded flag (1).
    // Not built yet: no entry, device or plug-in is found.
    int Load(HINSTANCE resources);
    // Switches the modem lock on again, for one device or (null) for every device: 1 when a
    // device answered 1. Not built yet: there are no devices.
    int LockDevices(LPCTSTR device);

    int IsLoaded() const { return m_bLoaded; }

private:
    int m_bLoaded = 0;
};
