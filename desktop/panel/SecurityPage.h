// The security page: the key with which the desktop client logs in to the login server, and
// the button that makes the client forget its saved window state.
#pragma once

#include "afx/afxdlgs.h"

class CSecurityPage : public CPropertyPage {
    DECLARE_DYNAMIC(CSecurityPage)

public:
    enum { IDD = 182 };
    CSecurityPage();

    // Reads the key (trimmed) and takes the snapshot; 1.
    BOOL LoadFromRegistry();
    // Writes the key as text when it changed; 1 unless that write failed.
    BOOL Save();

    CString m_strLoginServerKey, m_strLoginServerKeySnap;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    // Button 1096: the key dialog.
    void OnEnterKey();
    // Button 1100: forget the client's window state.
    void OnResetWindow();

    DECLARE_MESSAGE_MAP()
};
