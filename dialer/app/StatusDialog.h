// CStatusDialog: the dialer's main window on template 177, whose menu bar (menu 136) the
// template carries. Only the window and its Exit command are built yet: connecting, the
// statistics, the tray icon and the other dialogs are not, and the window says so on standard
// error when it opens.
#pragma once

#include "afx/afxwin.h"

// Commands of the main menu and the tray menu that end the dialer.
inline constexpr UINT ID_DIALER_EXIT = 32797;
inline constexpr UINT ID_TRAY_EXIT = 32775;
inline constexpr UINT IDD_STATUS = 177;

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
