// HTML Help. No help viewer runs here: each call is recorded in the device's run/ui.log, as
// message boxes are, as
//     HtmlHelp pid=P tid=T owner=0xH file="..." command=N data=D
// and answers 0, the window handle of a viewer that was not opened.
#pragma once

#include "wintypes.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

HOSTAPI HWND HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
HOSTAPI HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);
