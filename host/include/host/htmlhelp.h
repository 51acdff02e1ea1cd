// Help: HTML Help and WinHelp. No help viewer runs here: each call is recorded in the device's
// run/ui.log, as message boxes are, as
//     HtmlHelp pid=P tid=T owner=0xH file="..." command=N data=D
//     WinHelp pid=P tid=T owner=0xH file="..." command=N data=D
// HtmlHelp answers 0, the window handle of a viewer that was not opened; WinHelp answers TRUE,
// as it does once it has passed the request on to its viewer.
#pragma once

#include "wintypes.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_CONTEXT 0x000F
#define HH_CLOSE_ALL 0x0012

HOSTAPI HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData);

#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_CONTENTS 0x0003
#define HELP_FINDER 0x000B

HOSTAPI BOOL WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
HOSTAPI BOOL WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
