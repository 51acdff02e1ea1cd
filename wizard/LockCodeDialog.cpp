/*
 * Tries the typed code on m_modem at each OK; the owner must set m_modem before showing the
 * dialog, since without it every code counts as wrong.
 */
#include "LockCodeDialog.h"

#include "WizardRes.h"

CLockCodeDialog::CLockCodeDialog(CWnd* parent) : CDialog(IDD_LOCK_CODE, parent) {}

void CLockCodeDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_LOCK_CODE, m_codeEdit);
    DDX_Control(dx, IDC_LOCK_INVALID, m_invalid);
    DDX_Text(dx, IDC_LOCK_CODE, m_code);
}

BOOL CLockCodeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    GotoDlgCtrl(&m_codeEdit);
    // FALSE keeps the focus set above; TRUE would let the dialog manager choose it.
    return FALSE;
}

void CLockCodeDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    if (m_modem != nullptr && m_modem->Unlock(m_code)) {
        EndDialog(IDOK);
        return;
    }
    ++m_attempts;
    m_invalid.ShowWindow(SW_SHOW);
    if (m_attempts >= kMaxAttempts) EndDialog(IDCANCEL);
}
