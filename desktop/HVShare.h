// HVShare, the run-time modes that the desktop optimiser's processes share: five 32-bit
// integers in the named section "HVSHARE_MEM", each read and write under the named mutex
// "HVSHARE_MEM_MUTEX". Loaded by name; every export has C linkage.
#pragma once

#include "host/wintypes.h"

#ifdef HVSHARE_BUILD
#define HVSHARE_API extern "C" __attribute__((visibility("default")))
#else
#define HVSHARE_API extern "C"
#endif

// Operating modes, as the control panel names them.
enum {
    EOM_BYPASS_DISCONNECT = 0,
    EOM_DATA_OPTIMIZED = 1,
    EOM_FULLY_OPTIMIZED = 2,
    EOM_BYPASS_CONNECTED = 3,
    EOM_LAN_CONNECTED = 4,
};

// The 20 bytes of the section, little-endian.
typedef struct SharedModeRecord {
    int32_t ConnectMode;
    int32_t OperatingMode;
    int32_t Reserved;
    int32_t ClientMode;  // 1 while the desktop client runs
    int32_t ReReadDNS;   // the client is to read its name-server settings again
} SharedModeRecord;
static_assert(sizeof(SharedModeRecord) == 20, "the section holds exactly these 20 bytes");

// 0, or the system error of creating or mapping the section.
HVSHARE_API int HVShare_Init(void);
// Setters answer whether the mutex was released; getters the value read.
HVSHARE_API BOOL HVShare_SetConnectMode(int mode);
HVSHARE_API int HVShare_GetConnectMode(void);
HVSHARE_API BOOL HVShare_SetOperatingMode(int mode);
HVSHARE_API int HVShare_GetOperatingMode(void);
HVSHARE_API BOOL HVShare_SetClientMode(int mode);
HVSHARE_API int HVShare_GetClientMode(void);
HVSHARE_API BOOL HVShare_SetReReadDNS(int flag);
HVSHARE_API int HVShare_GetReReadDNS(void);
