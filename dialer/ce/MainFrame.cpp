// The Windows CE dialer's frame window and the status window it holds.
#include "dialer/ce/MainFrame.h"

#include "dialer/core/Resources.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_COMMAND(ID_EXIT, OnExit)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.lpszClass = AfxRegisterWndClass(0);
    return cs.lpszClass != nullptr;
}

int CMainFrame::OnCreate(LPCREATESTRUCT create) {
    if (CFrameWnd::OnCreate(create) == -1) return -1;
    if (!m_status.Create(IDD_STATUS, this)) return -1;
    // The template leaves it hidden: it is the frame's whole client area.
    SetActiveView(&m_status);
    m_status.ShowWindow(SW_SHOW);
    return 0;
}

void CMainFrame::OnSetFocus(CWnd*) {
    if (m_status.m_hWnd != 0) m_status.SetFocus();
}

// The frame's own close: it destroys the window, which ends the program's message loop.
void CMainFrame::OnExit() {
    SendMessage(WM_CLOSE);
}
