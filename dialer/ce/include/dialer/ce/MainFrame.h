// CMainFrame: the Windows CE dialer's main window. It holds the status window (template
// IDD_STATUS) as a modeless child that fills it, takes its focus and handles the commands of the
// command bar's menu; Exit closes the frame, which ends the program.
#pragma once

#include "afx/afxwin.h"
#include "dialer/app/StatusDialog.h"

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)

public:
    CMainFrame();
    ~CMainFrame() override;

    CStatusDialog& GetStatusDialog() { return m_status; }

protected:
    // A window class of style 0 with the default cursor, brush and icon.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    // The frame, then the status window in it; -1 when either cannot be made.
    int OnCreate(LPCREATESTRUCT create);
    void OnSetFocus(CWnd* oldFocus);
    void OnExit();

    CStatusDialog m_status;

    DECLARE_MESSAGE_MAP()
};
