// CLockCodeDialog: asks for the modem's lock code (template 130) and unlocks the modem with it.
// A wrong code shows the warning and keeps the dialog; the third ends it with IDCANCEL.
#pragma once

#include "ModemAccess.h"
#include "afx/afxwin.h"

class CLockCodeDialog : public CDialog {
public:
    explicit CLockCodeDialog(CWnd* parent = nullptr);

    CString m_code;
    CEdit m_codeEdit;
    CStatic m_invalid;
    CModemAccess* m_modem = nullptr;
    int m_attempts = 0;

    // The wrong codes a user may give.
    static constexpr int kMaxAttempts = 3;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
