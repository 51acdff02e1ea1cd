// Property sheets: a modal dialog of pages behind a row of tabs, with OK, Cancel and, unless
// the caller drops or leaves them out, Apply and Help.
//
// PropertySheet runs the sheet and answers IDOK or IDCANCEL (-1 when it could not be made).
// The pages are child dialogs made from their templates (as DS_CONTROL children with
// WS_EX_CONTROLPARENT, whatever frame the template asks for) when each is first shown; the
// dialog procedure's WM_INITDIALOG gets the page's record. A tab shows the page's title
// (PSP_USETITLE) or its template's caption until the page changes it. Tab and Shift-Tab run
// over the tabs, the shown page's controls and the buttons; Enter is OK, Escape is Cancel.
//
// The pages hear WM_NOTIFY with a PSHNOTIFY from the sheet: PSN_SETACTIVE when shown;
// PSN_KILLACTIVE before another tab is chosen, before OK and before Apply, where a non-zero
// answer (the procedure's DWLP_MSGRESULT, or a subclassing procedure's result) keeps the page;
// PSN_APPLY to every page made so far after OK (lParam TRUE) or Apply (lParam FALSE), where
// PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE keeps the sheet open; PSN_RESET to every page
// made on Cancel, Escape and the close box; PSN_HELP to the shown page on Help, which does
// nothing else. Other commands sent to the sheet go to the shown page.
//
// Not built: modeless sheets (PSH_MODELESS), wizards, pages from templates in memory, icons,
// and adding or removing pages while the sheet runs.
//
// The records hold pointers, so they grow on a 64-bit build; dwSize is the caller's record
// size, checked to hold at least the fields up to the last one read.
#pragma once

#include "dialog.h"

#ifndef IDHELP
#define IDHELP 9
#endif

struct _PSP;
typedef struct _PSP* HPROPSHEETPAGE;

// ---- Pages

#define PSP_DEFAULT 0x00000000
#define PSP_USETITLE 0x00000008

typedef struct _PROPSHEETPAGEA {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCSTR pszTemplate;
    HICON hIcon;
    LPCSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
} PROPSHEETPAGEA, *LPPROPSHEETPAGEA;
typedef const PROPSHEETPAGEA* LPCPROPSHEETPAGEA;

typedef struct _PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPCWSTR pszTemplate;
    HICON hIcon;
    LPCWSTR pszTitle;
    DLGPROC pfnDlgProc;
    LPARAM lParam;
} PROPSHEETPAGEW, *LPPROPSHEETPAGEW;
typedef const PROPSHEETPAGEW* LPCPROPSHEETPAGEW;

// A page made from a record (copied, with any bytes the caller's dwSize adds past it), for a
// header without PSH_PROPSHEETPAGE. PropertySheet destroys the pages it was given.
HOSTAPI HPROPSHEETPAGE CreatePropertySheetPageA(LPCPROPSHEETPAGEA constPropSheetPagePointer);
HOSTAPI HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer);
HOSTAPI BOOL DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage);

// ---- The sheet

#define PSH_DEFAULT 0x00000000
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100
#define PSH_HASHELP 0x00000200
#define PSH_USEPSTARTPAGE 0x00000800

// PSH_USECALLBACK: called with PSCB_INITIALIZED once the sheet's window and buttons are made,
// before the first page is.
typedef int(CALLBACK* PFNPROPSHEETCALLBACK)(HWND, UINT, LPARAM);
#define PSCB_INITIALIZED 1

typedef struct _PROPSHEETHEADERA {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    HICON hIcon;
    LPCSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCSTR pStartPage;  // PSH_USEPSTARTPAGE: the title of the page to start on
    };
    union {
        LPCPROPSHEETPAGEA ppsp;  // PSH_PROPSHEETPAGE: nPages records, each dwSize long
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERA, *LPPROPSHEETHEADERA;
typedef const PROPSHEETHEADERA* LPCPROPSHEETHEADERA;

typedef struct _PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    HICON hIcon;
    LPCWSTR pszCaption;
    UINT nPages;
    union {
        UINT nStartPage;
        LPCWSTR pStartPage;
    };
    union {
        LPCPROPSHEETPAGEW ppsp;
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;
} PROPSHEETHEADERW, *LPPROPSHEETHEADERW;
typedef const PROPSHEETHEADERW* LPCPROPSHEETHEADERW;

// Modal: IDOK or IDCANCEL; -1 (with the error) for a bad header or a page that cannot be made.
HOSTAPI INT_PTR PropertySheetA(LPCPROPSHEETHEADERA lppsph);
HOSTAPI INT_PTR PropertySheetW(LPCPROPSHEETHEADERW lppsph);

// The sheet's own controls.
#define IDC_PROPSHEET_TAB 0x3020
#define IDC_PROPSHEET_APPLY 0x3021

// ---- Notifications to the pages

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_HELP (PSN_FIRST - 5)

#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

// Holds NMHDR (pointer-sized id): grows on a 64-bit build.
typedef struct _PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;
} PSHNOTIFY, *LPPSHNOTIFY;

// ---- Messages to the sheet

#define PSM_SETCURSEL (WM_USER + 101)  // wParam index, or lParam the page's handle
#define PSM_CHANGED (WM_USER + 104)    // wParam the page: Apply becomes available
#define PSM_CANCELTOCLOSE (WM_USER + 107)
#define PSM_QUERYSIBLINGS (WM_USER + 108)  // to every page made until one answers non-zero
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)  // as Apply; TRUE when every page took it
#define PSM_SETTITLEA (WM_USER + 111)
#define PSM_PRESSBUTTON (WM_USER + 113)  // posted as the button's command
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
#define PSM_SETTITLEW (WM_USER + 120)

#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

#define PropSheet_SetCurSel(d, hpage, index) \
    SendMessageW(d, PSM_SETCURSEL, (WPARAM)(index), (LPARAM)(hpage))
#define PropSheet_Changed(d, page) SendMessageW(d, PSM_CHANGED, (WPARAM)(page), 0)
#define PropSheet_UnChanged(d, page) SendMessageW(d, PSM_UNCHANGED, (WPARAM)(page), 0)
#define PropSheet_CancelToClose(d) SendMessageW(d, PSM_CANCELTOCLOSE, 0, 0)
#define PropSheet_QuerySiblings(d, wp, lp) SendMessageW(d, PSM_QUERYSIBLINGS, wp, lp)
#define PropSheet_Apply(d) SendMessageW(d, PSM_APPLY, 0, 0)
#define PropSheet_SetTitleW(d, flags, text) SendMessageW(d, PSM_SETTITLEW, flags, (LPARAM)(text))
#define PropSheet_SetTitleA(d, flags, text) SendMessageA(d, PSM_SETTITLEA, flags, (LPARAM)(text))
#define PropSheet_PressButton(d, button) SendMessageW(d, PSM_PRESSBUTTON, (WPARAM)(button), 0)
#define PropSheet_GetTabControl(d) ((HWND)SendMessageW(d, PSM_GETTABCONTROL, 0, 0))
#define PropSheet_GetCurrentPageHwnd(d) ((HWND)SendMessageW(d, PSM_GETCURRENTPAGEHWND, 0, 0))
