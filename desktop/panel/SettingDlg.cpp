// The settings sheet, still a placeholder: it shows nothing and changes nothing.
#include "SettingDlg.h"

CSettingDlg::CSettingDlg(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {}

INT_PTR CSettingDlg::DoModal() {
    OutputDebugStringA("CSettingDlg: placeholder\n");
    return IDCANCEL;
}
