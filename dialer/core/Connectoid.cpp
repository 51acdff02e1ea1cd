// The connection entry's clear, copy and compare.
#include "dialer/core/Connectoid.h"

#include <cstring>
#include <iterator>

namespace {

// Compares the characters up to the terminator, so leftovers behind it in a buffer don't count.
bool Same(const TCHAR* a, const TCHAR* b) {
    return tstring_view(a) == tstring_view(b);
}

}  // namespace

void Connectoid::Clear() {
    // Zeroing the raw bytes works only while the class holds plain data, with no owning members or
    // virtual functions.
    std::memset(this, 0, sizeof *this);
    // Set after the zeroing, which would otherwise leave both fields at 0 instead of -1.
    dwControl = static_cast<DWORD>(-1);
    nAdapterSlot = -1;
}

void Connectoid::ClearPartial() {
    TCHAR name[std::size(szName)], loaded[std::size(szLoadedName)];
    std::memcpy(name, szName, sizeof name);
    std::memcpy(loaded, szLoadedName, sizeof loaded);
    Clear();
    std::memcpy(szName, name, sizeof name);
    std::memcpy(szLoadedName, loaded, sizeof loaded);
}

void Connectoid::CopyFrom(const Connectoid& other) {
    // memcpy must not be given overlapping ranges, so a self-copy ends here.
    if (&other == this) return;
    TCHAR type[std::size(szDeviceType)];
    std::memcpy(type, szDeviceType, sizeof type);
    std::memcpy(this, &other, sizeof *this);
    std::memcpy(szDeviceType, type, sizeof type);
}

// szDeviceType, which CopyFrom keeps from the target, is not compared, so a fresh copy equals its
// source.
bool Connectoid::IsEqual(const Connectoid& other) const {
    return Same(szName, other.szName) && Same(szDevice, other.szDevice) &&
           Same(szDisplayPhone, other.szDisplayPhone) && Same(szPhoneNumber, other.szPhoneNumber) &&
           Same(szOptimization, other.szOptimization) && Same(szUserName, other.szUserName) &&
           Same(szPassword, other.szPassword) && Same(szDomain, other.szDomain) &&
           dwControl == other.dwControl && Same(szLoadedName, other.szLoadedName);
}
