// The Windows CE dialer's main window at start-up.
#include "dialer/ce/CeDialerApp.h"

#include "dialer/ce/MainFrame.h"
#include "dialer/core/Resources.h"

BOOL CCeDialerApp::CreateMainWindow() {
    auto* frame = new CMainFrame;
    // A frame whose window could not be made has deleted itself with it.
    if (!frame->LoadFrame(IDR_MAIN_MENU, FWS_ADDTOTITLE)) return FALSE;
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}
