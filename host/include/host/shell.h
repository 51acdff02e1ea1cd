// The shell: special folders and the handling of an application's user notifications.
#pragma once

#include "winerror.h"
#include "wintypes.h"

// ---- Special folders

#define CSIDL_PERSONAL 0x0005

// CSIDL_PERSONAL is "\My Documents", created when fCreate asks for it. lpszPath holds at least
// MAX_PATH characters. Other folders fail (FALSE).
HOSTAPI BOOL SHGetSpecialFolderPathW(HWND hwndOwner, LPWSTR lpszPath, int csidl, BOOL fCreate);
HOSTAPI BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);

// ---- User notifications

// Marks the user notifications registered for the program `pszAppName` (a device path) as
// handled. Nothing here is left for the program to show, so this always succeeds; the call is
// appended to run/notify.log as
//     CeHandleAppNotifications pid=P path="..."
HOSTAPI BOOL CeHandleAppNotifications(LPCWSTR pszAppName);
