// The status page: the client identifier, the client's operating mode as HVShare reports it and
// this computer's address. It edits nothing and writes nothing.
#pragma once

#include "afx/afxdlgs.h"

// The text of the client's operating mode, in a buffer of 50 characters that the next call
// reuses; each call writes "GetOpModeStr = <mode>" on the debugger output.
LPCSTR GetOpModeStr();
// This computer's first IPv4 address, dotted; false when either look-up fails.
bool GetLocalAddress(CString& address);

class CStatusPage : public CPropertyPage {
    DECLARE_DYNAMIC(CStatusPage)

public:
    enum { IDD = 263 };
    CStatusPage();

    // Bound to controls 1197, 1196, 1195, 1193, 1201, 1202, 1203, 1198, 1194, 1199, 1200, 1246.
    CString m_str1197, m_str1196, m_strAddress, m_strClientId, m_str1201, m_str1202, m_str1203,
        m_str1198, m_strOpMode, m_str1199, m_str1200, m_str1246;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
