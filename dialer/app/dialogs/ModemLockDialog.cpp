// The modem lock dialog: the code as typed goes to the device, never anywhere else.
#include "dialer/app/dialogs/ModemLockDialog.h"

#include <cstdlib>

#include "DialerDevice.h"
#include "DialogHelp.h"
#include "dialer/core/Resources.h"

namespace {

constexpr int kMaxWrongCodes = 3;
constexpr long kLargestCode = 9999;

void Show(const CWnd& dialog, int id, bool show) {
    if (CWnd* item = dialog.GetDlgItem(id)) item->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

// The code as a decimal number; text that is no number reads as 0.
long CodeNumber(LPCTSTR text) {
    return std::strtol(ToAnsi(text).c_str(), nullptr, 10);
}

}  // namespace

CModemLockDialog::CModemLockDialog(CWnd* parent) : CDialog(IDD_MODEM_LOCK, parent) {}

BEGIN_MESSAGE_MAP(CModemLockDialog, CDialog)
ON_MESSAGE(WM_HELP, OnHelpInfo)
#ifdef DIALER_CE
ON_COMMAND(ID_BAR_OK, OnOK)
ON_COMMAND(ID_BAR_CANCEL, OnCancel)
#endif
END_MESSAGE_MAP()

BOOL CModemLockDialog::OnInitDialog() {
    CDialog::OnInitDialog();
#ifdef DIALER_CE
    // Bitmap 187 is the main dialog's banner: the bar's images have their own.
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_LOCK_BAR, IDB_LOCK_BAR);
#endif
    m_nWrongCodes = 0;
    GotoDlgCtrl(GetDlgItem(IDC_LOCK_CODE));
    return FALSE;
}

void CModemLockDialog::OnOK() {
    CString code;
    GetDlgItemText(IDC_LOCK_CODE, code);
    const long number = CodeNumber(code);
    if (number < 0 || number > kLargestCode) {
        // Out of range: said so, and not counted as a try.
        Show(*this, IDC_LOCK_INVALID, false);
        Show(*this, IDC_LOCK_RANGE, true);
        return;
    }
    const LPCTSTR typed = code;
    bool accepted = false;
    {
        // The device takes its time to answer.
        CWaitCursor wait;
        accepted = m_pDevice != nullptr && m_pDevice->Unlock(typed) == 1 &&
                   m_pDevice->SetLockEnabled(0, typed) == 1;
    }
    if (accepted) {
        EndDialog(IDOK);
        return;
    }
    ++m_nWrongCodes;
    Show(*this, IDC_LOCK_RANGE, false);
    Show(*this, IDC_LOCK_INVALID, true);
    if (m_nWrongCodes >= kMaxWrongCodes) EndDialog(IDCANCEL);
}

LRESULT CModemLockDialog::OnHelpInfo(WPARAM, LPARAM) {
    ShowDialogHelp(m_hWnd, IDD_MODEM_LOCK);
    return TRUE;
}
