// The connection entry's clear, copy and compare.
#include "dialer/core/Connectoid.h"

#include <cstring>

void Connectoid::Clear() {
    std::memset(this, 0, sizeof *this);
    dwControl = static_cast<DWORD>(-1);
    nAdapterSlot = -1;
}

void Connectoid::ClearPartial() {
    char name[sizeof szName], loaded[sizeof szLoadedName];
    std::memcpy(name, szName, sizeof name);
    std::memcpy(loaded, szLoadedName, sizeof loaded);
    Clear();
    std::memcpy(szName, name, sizeof name);
    std::memcpy(szLoadedName, loaded, sizeof loaded);
}

void Connectoid::CopyFrom(const Connectoid& other) {
    if (&other == this) return;
    char type[sizeof szDeviceType];
    std::memcpy(type, szDeviceType, sizeof type);
    std::memcpy(this, &other, sizeof *this);
    std::memcpy(szDeviceType, type, sizeof type);
}

bool Connectoid::IsEqual(const Connectoid& other) const {
    return std::strcmp(szName, other.szName) == 0 && std::strcmp(szDevice, other.szDevice) == 0 &&
           std::strcmp(szDisplayPhone, other.szDisplayPhone) == 0 &&
           std::strcmp(szPhoneNumber, other.szPhoneNumber) == 0 &&
           std::strcmp(szOptimization, other.szOptimization) == 0 &&
           std::strcmp(szUserName, other.szUserName) == 0 &&
           std::strcmp(szPassword, other.szPassword) == 0 &&
           std::strcmp(szDomain, other.szDomain) == 0 && dwControl == other.dwControl &&
           std::strcmp(szLoadedName, other.szLoadedName) == 0;
}
