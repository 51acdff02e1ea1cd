// CStatusDialog: the dialer's main window on template IDD_STATUS, whose menu bar (IDR_MAIN_MENU)
// the template carries. Only the window and its Exit command are built yet: connecting, the
// statistics, the tray icon and the other dialogs are not, and the window says so on standard
// error when it opens.
#pragma once

#include "afx/afxwin.h"

class CStatusDialog : public CDialog {
public:
    explicit CStatusDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

protected:
    // Escape and the close box never end the dialer: only Exit does.
    void OnCancel() override;
    void OnExit();

    DECLARE_MESSAGE_MAP()
};
