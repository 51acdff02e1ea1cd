// What Plat_Init sets up for the H/PC taskbar icon: the window its notices go to, the number of
// the registered message "WM_NOTIFYICON" they arrive as, and the three icons by state.
#pragma once

#include "host/window.h"

struct TaskbarIcons {
    HWND hMainWnd = 0;
    UINT uNotifyIconMsg = 0;
    HICON hLost = 0;    // icon 112
    HICON hActive = 0;  // icon 113
    HICON hIdle = 0;    // icon 114
};

// Filled by Plat_Init in the H/PC builds; empty in the Pocket PC build.
extern TaskbarIcons g_TaskbarIcons;
