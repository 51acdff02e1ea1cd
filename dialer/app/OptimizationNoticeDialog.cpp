// The not-installed notice: three texts from the resource library and the don't-show box.
#include "OptimizationNoticeDialog.h"

#include "dialer/core/Resources.h"

COptimizationNoticeDialog::COptimizationNoticeDialog(CWnd* parent)
    : CDialog(IDD_OPTIMIZATION_NOTICE, parent) {}

BOOL COptimizationNoticeDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    static const struct {
        int control;
        UINT text;
    } kTexts[] = {
        {IDC_NOTICE_TEXT1, IDS_OPTIMIZATION_NOT_INSTALLED},
        {IDC_NOTICE_TEXT2, IDS_OPTIMIZATION_ADVICE},
        {IDC_NOTICE_TEXT3, IDS_OPTIMIZATION_REINSTALL},
    };
    for (const auto& t : kTexts) {
        CString text;
        text.LoadString(t.text);
        SetDlgItemText(t.control, text);
    }
    // TRUE leaves it to the dialog manager to put the focus on the first control.
    return TRUE;
}

void COptimizationNoticeDialog::OnOK() {
    // The tick is read before the base class ends the dialog, while the box still exists. Leaving
    // by Cancel does not come here, so the flag stays 0.
    m_bDontShowAgain = IsDlgButtonChecked(IDC_NOTICE_DONT_SHOW) == BST_CHECKED ? 1 : 0;
    CDialog::OnOK();
}
