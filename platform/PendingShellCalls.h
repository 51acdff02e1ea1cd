// The Pocket PC shell's dialog calls, until the host offers them: each says on standard error
// that it is not there yet and succeeds, so the dialog still shows.
#pragma once

#include <cstdio>

#include "host/wintypes.h"

#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SIPF_OFF 0x00000000

typedef struct tagSHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

inline BOOL SHInitDialog(PSHINITDLGINFO) {
    std::fputs("platform: SHInitDialog is not in the host yet\n", stderr);
    return TRUE;
}
inline BOOL SHSipShowIM(DWORD) {
    std::fputs("platform: SHSipShowIM is not in the host yet\n", stderr);
    return TRUE;
}
inline BOOL SHSetNavBarText(HWND, LPCWSTR) {
    std::fputs("platform: SHSetNavBarText is not in the host yet\n", stderr);
    return TRUE;
}
