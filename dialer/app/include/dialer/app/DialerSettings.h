// The dialer's eleven settings, kept directly under DialerRoot: their rows, addressed by index.
#pragma once

#include "dialer/core/Text.h"

enum DialerSetting : int {
    SETTING_ALERT_LOG = 0,         // HKLM capacity of the alert log, 0 = none
    SETTING_CALL_LOG = 1,          // HKLM capacity of the call log, 0 = none
    SETTING_DISABLE_PRECALL = 2,   // HKCU nonzero skips the pre-call check
    SETTING_EXPORT_SEPARATOR = 3,  // HKLM 0 TAB, 1 ",", 2 ";", else a space
    SETTING_MINIMIZE = 4,          // HKCU 1: the status window hides itself when it opens
    SETTING_NO_INSTALL_WARN = 5,   // HKCU created only
    SETTING_POS_X = 6,             // HKCU status window position
    SETTING_POS_Y = 7,
    SETTING_PRECALL_DIAGS = 8,  // HKCU created only
    SETTING_RESOURCE = 9,       // HKLM REG_SZ, opened only
    SETTING_TOPMOST = 10,       // HKCU nonzero keeps the status window above others
    SETTING_COUNT = 11,
};

struct DialerSettingRow {
    LPCTSTR name;
    LPCTSTR keySuffix;    // appended to DialerRoot
    LPCTSTR defaultText;  // string rows
    DWORD type;
    DWORD defaultNumber;
    BOOL create;    // write the default when the value is missing
    BOOL required;  // start-up fails when the value cannot be opened
    HKEY hive;
};

extern const DialerSettingRow kDialerSettings[SETTING_COUNT];
