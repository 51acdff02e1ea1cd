// The device identifier that the login sends: the one the server assigned, else one derived
// from the device itself (an asset text of the maker, or the hardware's unique id), as a
// CRC-32.
#pragma once

#include "ClientSettings.h"
#include "ResultError.h"
#include "host/wintypes.h"

// Failures of the derivation, reported in the connection manager's pair.
inline constexpr DWORD DEVICEID_SEEK_FAILED = 0x200D0007;   // error: system error
inline constexpr DWORD DEVICEID_READ_FAILED = 0x200D0008;   // error: system error
inline constexpr DWORD DEVICEID_START_FAILED = 0x200D0009;  // error: system error

// How long the asset program may take to write its file.
inline constexpr DWORD kAssetProgramWaitMs = 10000;

// Sets `identifier` (0 when none can be had) and returns the pair's result word. The pair is
// not cleared: failures are added to it, first failure winning.
DWORD SetDeviceId(CClientSettings& settings, CResultError& pair, DWORD& identifier);
