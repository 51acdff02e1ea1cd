// The brand indicator: the small image that shows whether optimisation is active and opens the
// client's settings dialog when tapped. On Pocket PC a window of ours in the browser's menu bar,
// placed by a thread that watches for the browser; on H/PC a taskbar icon.
#pragma once

#include "host/wintypes.h"

// Connection-state bits the indicator reads (the client's word, low 16 bits).
inline constexpr DWORD BRAND_TCONN_OPTIMIZE = 0x0001;
inline constexpr DWORD BRAND_TCONN_CONNECT = 0x0002;
inline constexpr DWORD BRAND_TCONN_SERVER = 0x0004;
inline constexpr DWORD BRAND_TCONN_SERVER_LOST = 0x0008;
inline constexpr DWORD BRAND_TCONN_NEED_LOGIN = 0x0080;

// The image for a connection state: plain, active (logged in, or waiting for a login) or lost.
// Pocket PC bitmaps 124, 123, 122; H/PC icons 114, 113, 112.
UINT BrandImageFor(DWORD dwConnectState);

// hLibrary holds the images; the tap notice goes to hMainWnd. Returns what the export returns.
int BrandStart(HINSTANCE hLibrary, HINSTANCE hClient, HWND hMainWnd, UINT* puNotifyMsg);
int BrandStop();
int BrandUpdate(DWORD dwConnectState);

// The H/PC taskbar icon of the window Plat_Init was given; *puNotifyMsg gets the number of
// "WM_NOTIFYICON".
int BrandTrayStart(UINT* puNotifyMsg);
int BrandTrayStop();
int BrandTrayUpdate(DWORD dwConnectState);
