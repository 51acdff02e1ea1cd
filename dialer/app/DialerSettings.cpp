// The settings table. No row of this build is required, so a registry that cannot be written
// (HKEY_LOCAL_MACHINE for a plain user) never stops the dialer: those settings read 0.
#include "dialer/app/DialerSettings.h"

const DialerSettingRow kDialerSettings[SETTING_COUNT] = {
    {_T("AlertLog"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {_T("CallLog"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {_T("DisablePrecall"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("ExportSeparator"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_LOCAL_MACHINE},
    {_T("Minimize"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("NoInstallWarn"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("PosX"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("PosY"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("PrecallDiags"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
    {_T("Resource"), _T(""), _T(""), REG_SZ, 0, FALSE, FALSE, HKEY_LOCAL_MACHINE},
    {_T("Topmost"), _T(""), nullptr, REG_DWORD, 0, TRUE, FALSE, HKEY_CURRENT_USER},
};
