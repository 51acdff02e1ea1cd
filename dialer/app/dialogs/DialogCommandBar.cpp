// The Windows CE dialogs' command bars.
#include "dialer/app/dialogs/DialogCommandBar.h"

#ifdef DIALER_CE

BOOL CreateDialogCommandBar(CCeCommandBar& bar, CWnd* dialog, UINT menuBar, UINT buttons,
                            UINT images) {
    if (!bar.CreateEx(dialog, kDialogBarStyle, kDialogBarId)) return FALSE;
    if (menuBar != 0 && !bar.InsertMenuBar(menuBar)) return FALSE;
    if (!bar.AddAdornments()) return FALSE;
    if (buttons != 0 && !bar.LoadToolBar(buttons, images != 0 ? images : buttons)) return FALSE;
    bar.SetBarStyle(bar.GetBarStyle() | kDialogBarDoneStyles);
    return TRUE;
}

void ShowBarButton(CCeCommandBar& bar, UINT command, BOOL show) {
    if (bar.m_hWnd != 0) bar.HideButton(command, show ? FALSE : TRUE);
}

#endif
