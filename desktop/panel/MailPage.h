// The mail page: the mail servers whose traffic the desktop client optimises.
#pragma once

#include "afx/afxdlgs.h"

class CMailPage : public CPropertyPage {
    DECLARE_DYNAMIC(CMailPage)

public:
    enum { IDD = 181 };
    CMailPage();

    // Reads the values and takes the snapshot; 1.
    BOOL Load();
    // Writes what differs from the snapshot, in order, while the writes succeed; 1 when every
    // write made succeeded.
    BOOL Save();

    CString m_strMailPop3Server, m_strMailPop3ServerSnap;
    CString m_strMailSmtpServer, m_strMailSmtpServerSnap;
    int m_nDisableMailOnLAN = 0, m_nDisableMailOnLANSnap = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
};
