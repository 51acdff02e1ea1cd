// Message numbers and notification records of the controls the framework's control classes
// wrap (combo box, list view, progress bar, up-down), by their standard values and layouts.
// Each group stands only where the host's own headers have not declared it, and goes once
// they do.
#pragma once

#include "host/win32.h"

#ifndef NM_CLICK
// Every notification record starts with this header, so an ON_NOTIFY handler receives lParam as an
// NMHDR*, checks code and casts to the larger record. The guard tests a macro because the
// preprocessor cannot see typedefs.
typedef struct tagNMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
} NMHDR, *LPNMHDR;
// Unsigned arithmetic wraps to match the UINT code field: NM_CLICK is 0 - 2, or 0xFFFFFFFE.
#define NM_FIRST (0U - 0U)
#define NM_CLICK (NM_FIRST - 2U)
#define NM_DBLCLK (NM_FIRST - 3U)
#endif

#ifndef CB_ADDSTRING
#define CB_ERR (-1)
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SETCURSEL 0x014E
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_FINDSTRINGEXACT 0x0158
// These codes arrive in the high word of WM_COMMAND's wParam, unlike the CB_ messages, which are
// sent to the control.
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#endif
#ifndef LB_ADDSTRING
#define LB_ADDSTRING 0x0180
#endif
#ifndef BM_SETIMAGE
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#endif
#ifndef EM_REPLACESEL
#define EM_REPLACESEL 0x00C2
#endif

#ifndef PBM_SETRANGE
// Numbers from WM_USER up belong to the window class, so these mean something else to any other
// kind of control.
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_GETPOS (WM_USER + 8)
#endif

#ifndef UDN_DELTAPOS
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1U)
typedef struct tagNMUPDOWN {
    // Must stay first, since the NMHDR* a handler gets is cast to this record.
    NMHDR hdr;
    // The position before the change; with iPos 5 and iDelta 1 the control is about to move to 6,
    // unless the handler sets a nonzero result.
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN;
#endif

#ifndef LVN_ITEMCHANGED
#define LVM_FIRST 0x1000
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
// The A and W numbers differ (0x1005 here, 0x104B for W) and tell the control the width of the
// record's text, so message and structure must match.
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_SORTITEMS (LVM_FIRST + 48)
#define LVM_GETITEMW (LVM_FIRST + 75)
#define LVM_SETITEMW (LVM_FIRST + 76)
#define LVM_INSERTITEMW (LVM_FIRST + 77)
#define LVM_INSERTCOLUMNW (LVM_FIRST + 97)
#define LVM_GETITEMTEXTW (LVM_FIRST + 115)
#define LVM_SETITEMTEXTW (LVM_FIRST + 116)
#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVN_FIRST (0U - 100U)
#define LVN_ITEMCHANGED (LVN_FIRST - 1U)
#define LVN_COLUMNCLICK (LVN_FIRST - 8U)
// The first two arguments are the lParam values of two items, not their indexes; the third is the
// value passed with the sort. A negative answer puts the first item ahead.
typedef int(CALLBACK* PFNLVCOMPARE)(LPARAM, LPARAM, LPARAM);
// Holds an LPARAM (grows on a 64-bit build).
typedef struct tagNMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    // An item has just become selected when LVIS_SELECTED is set here and clear in uOldState.
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
} NMLISTVIEW, *LPNMLISTVIEW;
#endif
