// The server page: how the desktop client reaches the optimisation server, and the button that
// empties the client's page cache. Whether its server values changed decides whether the sheet
// saves at all.
#pragma once

#include "afx/afxdlgs.h"

// Messages to the desktop client's window "hvclient".
#define WM_PURGE_CACHE 5039
#define WM_SERVER_CHANGED 5042

class CProtocolPage : public CPropertyPage {
    DECLARE_DYNAMIC(CProtocolPage)

public:
    enum { IDD = 179 };
    CProtocolPage();

    // Reads the values (the four texts trimmed), keeping the defaults of absent ones, and takes
    // the snapshot; 1.
    BOOL Load();
    // Writes what differs from the snapshot, in order, while the writes succeed; a changed
    // DNS name also empties the remembered addresses and tells the client, whatever came before.
    // 1 when every write made succeeded.
    BOOL Save();
    // Whether a value that concerns the server differs from its snapshot (the time-out does not).
    BOOL IsServerChanged() const;

    CString m_strLoginServer, m_strLoginServerSnap;
    CString m_strServerDNSName, m_strServerDNSNameSnap;
    CString m_strServerWINSName, m_strServerWINSNameSnap;
    CString m_strServerLastIP, m_strServerLastIPSnap;
    int m_nRequestTimeoutEnabled = 1, m_nRequestTimeoutEnabledSnap = 1;
    int m_nRequestTimeoutSeconds = 90, m_nRequestTimeoutSecondsSnap = 90;
    int m_nEnableRasAutodetect = 0, m_nEnableRasAutodetectSnap = 0;
    int m_nPromptProxySettings = 0, m_nPromptProxySettingsSnap = 0;
    int m_nPromptNonSupportedBrowser = 0, m_nPromptNonSupportedBrowserSnap = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    // Hides the engineering controls, or enables the time-out's while its switch is on.
    void ApplyEngineeringRule();
    void OnTimeoutSwitch();
    void OnProxyPrompt();
    void OnBrowserPrompt();
    void OnTimeoutStep(NMHDR* header, LRESULT* result);
    void OnPurge();

    DECLARE_MESSAGE_MAP()
};
