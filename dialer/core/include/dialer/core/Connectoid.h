// Connectoid: one connection entry as the dialer keeps it in memory, read from its registry key
// or from the system's phonebook, and the record the dial engine fills and dials.
#pragma once

#include "dialer/core/Text.h"

struct Connectoid {
    // Texts are zero-terminated strings of these capacities, terminator included.
    TCHAR szName[256];
    TCHAR szDevice[256];      // a name of the device list: a RAS device or a modem's friendly name
    TCHAR szDeviceType[128];  // the RAS device type, filled only for phonebook entries
    TCHAR szDisplayPhone[64];
    TCHAR szPhoneNumber[64];
    TCHAR szOptimization[128];  // the optimisation plug-in's name; empty for none
    TCHAR szUserName[256];
    TCHAR szPassword[64];
    TCHAR szDomain[256];
    DWORD dwControl;       // edit-permission bits; bit 0 allows renaming
    DWORD bValid;          // the dial engine found the entry in the phonebook
    DWORD bFromPhonebook;  // no registry key: read from the RAS phonebook
    DWORD bActive;         // a dial session exists for the entry
    TCHAR szPortName[64];  // the device's port, filled when the entry is dialled
    LONG nAdapterSlot;     // -1 none, else 1 or 2
    DWORD bAlreadyConnected;
    DWORD dwPreCallResult;    // 0 or a device result 300 to 320
    TCHAR szLoadedName[256];  // the name under which the entry was last read
    LONG nOptimizationResult;

    // All zero, control and adapter slot -1.
    void Clear();
    // The same, with the name and the loaded name kept.
    void ClearPartial();
    // Every field but the device type.
    void CopyFrom(const Connectoid& other);
    // Whether the fields the user can change are equal, case counting.
    bool IsEqual(const Connectoid& other) const;
};
