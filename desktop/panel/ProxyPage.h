// The proxy page: the upstream proxy the desktop client goes through.
#pragma once

#include "afx/afxdlgs.h"

class CProxyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CProxyPage)

public:
    enum { IDD = 180 };
    CProxyPage();

    // Reads the values (host and exclusions trimmed; a port absent, 0 or above 65535 stays
    // 8000) and takes the snapshot; 1.
    BOOL Load();
    // Writes what differs from the snapshot, in order, while the writes succeed; 1 when every
    // write made succeeded.
    BOOL Save();

    int m_nUseProxy = 0, m_nUseProxySnap = 0;
    CString m_strProxyHostName, m_strProxyHostNameSnap;
    UINT m_nProxyPort = 8000, m_nProxyPortSnap = 8000;
    CString m_strProxyExclusion, m_strProxyExclusionSnap;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    // The proxy's controls are enabled only while the use-proxy switch is on.
    void ApplyProxyRule();
    void OnUseProxy();

    DECLARE_MESSAGE_MAP()
};
