// The login-server key: its format test and the dialog in which the user types it.
#pragma once

#include "afx/afxwin.h"

// A key is eight groups of four hexadecimal digits, one of ".- " between groups; leading blanks
// and whatever follows the eighth group are ignored. 1 with the eight groups' values in
// `groups` when `text` holds a key, 0 otherwise (a null text, fewer than eight groups, a group
// with no hexadecimal digit). Reads nothing past the text's NUL.
int ParseServerKey(const char* text, WORD groups[8]);

class CServerKeyDlg : public CDialog {
    DECLARE_DYNAMIC(CServerKeyDlg)

public:
    enum { IDD = 183 };
    explicit CServerKeyDlg(CWnd* parent = nullptr);

    // The key typed, trimmed once OK accepted it.
    CString m_strKey;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};
