// Control panel applets: a library that exports CPlApplet, which the Control Panel (the
// `control` tool) calls with the messages below, passing its own window (hidden) as hwndCPl.
//
// The Control Panel's order: CPL_INIT (0 refuses: the library is freed at once), CPL_GETCOUNT,
// for each applet CPL_NEWINQUIRE into a zeroed NEWCPLINFO (and CPL_INQUIRE when that left no
// name), then CPL_STARTWPARMS with the parameter text or CPL_DBLCLK with the applet's lData to
// open an applet, CPL_STOP for each applet, CPL_EXIT, and the library is freed.
#pragma once

#include "window.h"

#define CPL_DYNAMIC_RES 0
#define CPL_INIT 1          // 0 refuses
#define CPL_GETCOUNT 2      // the number of applets
#define CPL_INQUIRE 3       // lParam1 the applet, lParam2 a CPLINFO to fill
#define CPL_SELECT 4        // lParam1 the applet, lParam2 its lData
#define CPL_DBLCLK 5        // lParam1 the applet, lParam2 its lData: open it
#define CPL_STOP 6          // lParam1 the applet, lParam2 its lData
#define CPL_EXIT 7          // before the library is freed
#define CPL_NEWINQUIRE 8    // lParam1 the applet, lParam2 a NEWCPLINFO to fill
#define CPL_STARTWPARMSA 9  // lParam1 the applet, lParam2 the 8-bit parameter text
#define CPL_STARTWPARMS CPL_STARTWPARMSA

// Resource ids of the applet's icon and texts in its own module. lData is the applet's own
// value, pointer-sized: the record grows on a 64-bit build (16 bytes on the platform).
typedef struct tagCPLINFO {
    int idIcon;
    int idName;
    int idInfo;
    LONG_PTR lData;
} CPLINFO, *LPCPLINFO;

// The applet's icon and texts themselves (8-bit, cut to fit). 244 bytes on the platform;
// lData is pointer-sized, so the record grows on a 64-bit build, and the Control Panel takes
// whatever dwSize the applet puts in it.
typedef struct tagNEWCPLINFOA {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHelpContext;
    LONG_PTR lData;
    HICON hIcon;
    char szName[32];
    char szInfo[64];
    char szHelpFile[128];
} NEWCPLINFOA, *LPNEWCPLINFOA;
typedef NEWCPLINFOA NEWCPLINFO;
typedef LPNEWCPLINFOA LPNEWCPLINFO;

// The library's one export: extern "C" LONG CPlApplet(HWND, UINT, LPARAM, LPARAM).
typedef LONG(APIENTRY* APPLET_PROC)(HWND hwndCpl, UINT msg, LPARAM lParam1, LPARAM lParam2);
