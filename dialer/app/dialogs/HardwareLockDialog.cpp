// The hardware lock dialog: the new code, twice, goes to the connection manager; a cleared box
// switches the lock off once the code is changed, and keeps it off at exit.
#include "dialer/app/dialogs/HardwareLockDialog.h"

#include "DialerDevice.h"
#include "DialogHelp.h"
#include "dialer/app/ConnectionManager.h"
#include "dialer/core/Resources.h"

CHardwareLockDialog::CHardwareLockDialog(CConnectionManager& manager, CWnd* parent)
    : CDialog(IDD_HARDWARE_LOCK, parent), m_manager(manager) {}

BEGIN_MESSAGE_MAP(CHardwareLockDialog, CDialog)
ON_MESSAGE(WM_HELP, OnHelpInfo)
#ifdef DIALER_CE
ON_COMMAND(ID_BAR_OK, OnOK)
ON_COMMAND(ID_BAR_CANCEL, OnCancel)
#endif
END_MESSAGE_MAP()

BOOL CHardwareLockDialog::OnInitDialog() {
    CDialog::OnInitDialog();
#ifdef DIALER_CE
    // Bitmap 187 is the main dialog's banner: the bar's images have their own.
    CreateDialogCommandBar(m_commandBar, this, 0, IDR_LOCK_BAR, IDB_LOCK_BAR);
#endif
    CheckDlgButton(IDC_ENABLE_LOCK, BST_CHECKED);
    GotoDlgCtrl(GetDlgItem(IDC_NEW_LOCK_CODE));
    return FALSE;
}

void CHardwareLockDialog::ShowError(UINT text) {
    CString message, caption;
    message.LoadString(text);
    caption.LoadString(IDS_LOCK_CODE_ERROR);
    MessageBox(message, caption, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_NEW_LOCK_CODE));
}

void CHardwareLockDialog::OnOK() {
    CString code, confirmation;
    GetDlgItemText(IDC_NEW_LOCK_CODE, code);
    GetDlgItemText(IDC_CONFIRM_LOCK_CODE, confirmation);
    if (m_deviceName.IsEmpty() || code.IsEmpty() || confirmation.IsEmpty() ||
        code != confirmation) {
        ShowError(IDS_LOCK_CODES_DIFFER);
        return;
    }
    const bool wanted = IsDlgButtonChecked(IDC_ENABLE_LOCK) == BST_CHECKED;
    {
        // The device takes its time to answer. (A lock prompt raised on the way shows the
        // pointer over itself.)
        CWaitCursor wait;
        if (m_manager.ChangeLockCode(m_deviceName, code) == 1) {
            // The box cleared: the lock goes off now and stays off at exit.
            if (CDialerDevice* device = m_manager.GetDevice(m_deviceName, FALSE)) {
                device->SetLockWanted(wanted);
                if (!wanted) device->SetLockEnabled(0, static_cast<LPCTSTR>(code));
            }
            EndDialog(IDOK);
            return;
        }
    }
    ShowError(IDS_LOCK_CODE_NOT_CHANGED);
}

LRESULT CHardwareLockDialog::OnHelpInfo(WPARAM, LPARAM) {
    ShowDialogHelp(m_hWnd, IDD_HARDWARE_LOCK);
    return TRUE;
}
