// The settings sheet.
#pragma once

#include "afx/afxdlgs.h"

class CSettingDlg : public CPropertySheet {
public:
    CSettingDlg(LPCTSTR caption, CWnd* parent, UINT selectPage);
    // Not built yet: says so and answers IDCANCEL without showing anything.
    INT_PTR DoModal() override;
};
