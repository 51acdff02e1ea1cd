// Browser navigation and the browser's windows: opening a page, finding the browser and, on
// H/PC, closing it before its proxy setting changes (it reads the setting only when it starts).
#pragma once

#include "host/wintypes.h"

// Pocket PC: starts the browser with url (it hands the page to a browser that runs). H/PC:
// drives the open browser window to url, or starts the browser when none is open. 0, or the
// system error of a start that failed.
DWORD NavigateBrowser(LPCWSTR url);

// The browser's top-level window: titled "Internet Explorer" on Pocket PC, of class
// IE_WINCE_CLASS on H/PC.
HWND FindBrowserWindow();

// H/PC: closes the browser, up to 32 tries 100 ms apart; 1 when no browser window is left.
int CloseBrowser();
