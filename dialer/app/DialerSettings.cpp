// The settings table. No row of this build is required, so a registry that cannot be written
// (HKEY_LOCAL_MACHINE for a plain user) never stops the dialer: those settings read 0.
#include "dialer/app/DialerSettings.h"

const DialerSettingRow kDialerSettings[SETTING_COUNT] = {
    {"AlertLog", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {"CallLog", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {"DisablePrecall", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"ExportSeparator", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {"Minimize", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"NoInstallWarn", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"PosX", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"PosY", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"PrecallDiags", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {"Resource", "", "", REG_SZ, 0, FALSE, FALSE, HKEY_LOCAL_MACHINE},
    {"Topmost", "", nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
};
