// The Windows CE dialogs' command bars and tab pages.
#include "dialer/app/dialogs/DialogCommandBar.h"

#ifdef DIALER_CE

// Builds a Windows CE dialog's command bar step by step, giving up at the first step that fails,
// and afterwards shows or hides single buttons on it or switches a dialog between tab pages.
BOOL CreateDialogCommandBar(CCeCommandBar& bar, CWnd* dialog, UINT menuBar, UINT buttons,
                            UINT images) {
    if (!bar.CreateEx(dialog, kDialogBarStyle, kDialogBarId)) return FALSE;
    if (menuBar != 0 && !bar.InsertMenuBar(menuBar)) return FALSE;
    if (!bar.AddAdornments()) return FALSE;
    // With images 0 the toolbar's own id also names its bitmap.
    if (buttons != 0 && !bar.LoadToolBar(buttons, images != 0 ? images : buttons)) return FALSE;
    bar.SetBarStyle(bar.GetBarStyle() | kDialogBarDoneStyles);
    return TRUE;
}

void ShowBarButton(CCeCommandBar& bar, UINT command, BOOL show) {
    if (bar.m_hWnd != 0) bar.HideButton(command, show ? FALSE : TRUE);
}

void ShowTabPage(CWnd& dialog, CTabCtrl& tabs, int page,
                 std::initializer_list<std::initializer_list<int>> pages) {
    if (tabs.m_hWnd != 0) tabs.SetCurSel(page);
    int index = 0;
    for (const auto& ids : pages) {
        // For page 1 the first list compares 0 and the second 1, so only the second is shown.
        const bool shown = index++ == page;
        for (int id : ids) {
            CWnd* item = dialog.GetDlgItem(id);
            if (item == nullptr) continue;
            item->ShowWindow(shown ? SW_SHOW : SW_HIDE);
            // Each shown control goes on top in turn, so later ids end above earlier ones.
            if (shown)
                item->SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0,
                                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
    }
}

#endif
