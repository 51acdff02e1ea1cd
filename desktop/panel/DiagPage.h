// The diagnostics page: the two gateway addresses the desktop client tests its connection with.
#pragma once

#include "afx/afxdlgs.h"

class CDiagPage : public CPropertyPage {
    DECLARE_DYNAMIC(CDiagPage)

public:
    enum { IDD = 232 };
    CDiagPage();

    // Reads both gateways, trimmed at both ends, and takes the snapshot; 1.
    BOOL Load();
    // Writes the LAN gateway, then the mobile one, each only when changed and the second only
    // while the first write (when made) succeeded; 1 when every write made succeeded.
    BOOL Save();

    // Edits 1185 and 1184; the import sets them too.
    CString m_strDiagLanGateway, m_strDiagLanGatewaySnap;
    CString m_strDiagMobileGateway, m_strDiagMobileGatewaySnap;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
};
