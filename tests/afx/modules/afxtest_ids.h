// Ids of AfxTest's resources, shared by its resource script, the tests and the test programs.
#pragma once

// These numbers tie the resource script to the C++ code that looks resources up, so both sides
// must be rebuilt after a change.
#define IDD_AFXFORM 300
#define IDD_AFXMAIN 310
#define IDC_NAME 1001
#define IDC_COUNT 1002
#define IDC_PORT 1003
#define IDC_ENABLED 1004
#define IDC_BASE 1010
#define IDC_FIRST 1100
#define IDC_SECOND 1101
#define IDC_THIRD 1102
#define IDC_LIST 1005
#define IDC_PICTURE 1006
#define IDB_GLYPH 500
#define IDS_FORMAT 400
#define IDS_GREETING 401
#define IDD_AFXBUTTONS 320
#define IDC_PICK 1200
#define IDC_SHOW 1201
#define IDC_NONE 1202
#define IDB_UP 510
#define IDB_DOWN 511
#define IDS_TIP 402
#define IDD_AFXPAGE_COUNT 330
#define IDD_AFXPAGE_PLAIN 331
#define IDS_PAGE_TITLE 403
#define IDC_PAGE_COUNT 1210
// One number serves the frame's own resources and the view's menu bar and tool bar.
#define IDR_AFXFRAME 340
#define IDD_AFXVIEW 341
#define IDC_VIEW_EDIT 1220
#define ID_FRAME_ONLY 32800
#define ID_VIEW_ONLY 32801
#define ID_BOTH 32802
// Neither message map in the frame test handles this.
#define ID_NOBODY 32803
#define ID_EXIT_FRAME 32885
