// The command bars and tab pages of the Windows CE dialer's dialogs: each dialog makes its bar in
// its initialisation, and shows or hides the bar's buttons where the Windows dialog enables or
// disables the push button of the same work.
#pragma once

#ifdef DIALER_CE

#include <initializer_list>

#include "afx/afxext.h"
#include "afx/afxwin.h"

// The bar's window style (a visible child) and control id, and the bar styles added once the
// bar is complete.
inline constexpr DWORD kDialogBarStyle = 0x50002800;
inline constexpr UINT kDialogBarId = 0xE800;
inline constexpr DWORD kDialogBarDoneStyles = 0x32;

// Creates the dialog's bar from the current resource module: the menu bar `menuBar` first (0:
// none), then the standard adornments, then the buttons of the bar `buttons` (0: none) with the
// images of bitmap `images` (0: the bar's own). When all of that succeeded the bar style gets
// kDialogBarDoneStyles added and the answer is TRUE.
BOOL CreateDialogCommandBar(CCeCommandBar& bar, CWnd* dialog, UINT menuBar, UINT buttons,
                            UINT images = 0);

// Shows the bar's button of the command, or hides it; nothing without a bar.
void ShowBarButton(CCeCommandBar& bar, UINT command, BOOL show);

// A dialog's tab pages: selects tab `page` and shows the controls of that page (pages[n] the
// ids of page n), hiding the other pages' controls; the page's controls are brought above the
// tab control they sit on.
void ShowTabPage(CWnd& dialog, CTabCtrl& tabs, int page,
                 std::initializer_list<std::initializer_list<int>> pages);

#endif
