// "Setup Complete": the last page of an installation, which offers the greeting page.
#include "ResultError.h"
#include "Setup.h"
#include "resource.h"

namespace {

constexpr DWORD SETUP_DIALOG_FAILED = MakeResultCode(RESULT_COMPONENT_SETUP, 2);

class CSetupCompleteDlg : public CResultError {
public:
    // Shows the dialog; whether the box was ticked is Ticked() afterwards.
    DWORD DoModal(HWND hwndParent) {
        // The error and the tick are cleared first, so that an object used for a second run cannot
        // report what the first one left behind.
        ClearError();
        m_fTicked = FALSE;
        // The object itself travels as the creation parameter to DlgProc, which has no other way
        // to reach it. The call is modal, so `this` outlives the window.
        INT_PTR result = DialogBoxParamW(g_hSetupInstance, MAKEINTRESOURCEW(IDD_SETUP_COMPLETE),
                                         hwndParent, DlgProc, reinterpret_cast<LPARAM>(this));
        if (result == -1) {
            m_fTicked = FALSE;
            SetFailure(SETUP_DIALOG_FAILED, GetLastError());
        }
        return GetResult();
    }
    BOOL Ticked() const { return m_fTicked; }

private:
    static INT_PTR CALLBACK DlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam) {
        if (uMsg == WM_INITDIALOG) {
            // Kept in the window before anything else, because the later WM_COMMAND finds its
            // object through DWLP_USER. Messages that arrive before WM_INITDIALOG read 0 there,
            // hence the null test below.
            SetWindowLongPtrW(hDlg, DWLP_USER, lParam);
            SetWindowTextW(hDlg, u"Setup Complete");
            // Full screen under the navigation bar, which shows its title.
            SHINITDLGINFO init = {};
            init.dwMask = SHIDIM_FLAGS;
            init.hDlg = hDlg;
            init.dwFlags = SHIDIF_SIPDOWN | SHIDIF_FULLSCREENNOMENUBAR;
            SHInitDialog(&init);
            CheckDlgButton(hDlg, IDC_GREETING, BST_UNCHECKED);
            return TRUE;
        }
        auto* self = reinterpret_cast<CSetupCompleteDlg*>(GetWindowLongPtrW(hDlg, DWLP_USER));
        if (uMsg == WM_COMMAND && LOWORD(wParam) == IDOK && self != nullptr) {
            // The box is read before EndDialog, while its window surely still exists.
            self->m_fTicked = IsDlgButtonChecked(hDlg, IDC_GREETING) == BST_CHECKED;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        return FALSE;
    }

    BOOL m_fTicked = FALSE;
};

}  // namespace

BOOL ShowSetupComplete(HWND hwndParent) {
    CSetupCompleteDlg dialog;
    // A failure is logged and not passed on: Ticked() is then FALSE, and the caller carries on as
    // with an unticked box.
    if (dialog.DoModal(hwndParent) != 0)
        SetupLog(u"Setup Complete dialog failed: 0x%08x (%u)", dialog.GetResult(),
                 dialog.GetError());
    return dialog.Ticked();
}
