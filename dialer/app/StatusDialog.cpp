// The status window as far as it is built: the template with its menu, ended by Exit.
#include "StatusDialog.h"

#include <cstdio>

#include "dialer/core/Resources.h"

CStatusDialog::CStatusDialog(CWnd* parent) : CDialog(IDD_STATUS, parent) {}

BEGIN_MESSAGE_MAP(CStatusDialog, CDialog)
ON_COMMAND(ID_EXIT, OnExit)
#ifndef DIALER_CE
// The Windows CE dialer has no tray menu.
ON_COMMAND(ID_TRAY_EXIT, OnExit)
#endif
END_MESSAGE_MAP()

BOOL CStatusDialog::OnInitDialog() {
    std::fprintf(stderr,
                 "dialer: the status window is not built yet: template 177 and menu 136 only\n");
    return CDialog::OnInitDialog();
}

void CStatusDialog::OnCancel() {
    std::fprintf(stderr, "dialer: cancelling a call is not built yet\n");
}

void CStatusDialog::OnExit() {
    OnOK();
}
