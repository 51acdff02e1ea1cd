// The dial-up page: how the desktop client handles its dial-up call (high speed, recovery of
// dropped calls, optimisation, LAN use, idle disconnection), and the button that makes the two
// phonebook entries the client dials (see DialupEntries.h).
#pragma once

#include "afx/afxdlgs.h"

class CDialupPage : public CPropertyPage {
    DECLARE_DYNAMIC(CDialupPage)

public:
    enum { IDD = 231 };
    CDialupPage();

    // Every member to its default, then the nine numbers and `EntryName` read and the snapshot
    // taken; out-of-range numbers corrected without a message. When any of the nine was absent
    // the whole set is saved at once (with the range checks). 1.
    BOOL Load();
    // The range checks (each correction with its message), then the writes in order while they
    // succeed: what differs from the snapshot, or everything when `allValues`. 1 when every
    // write made succeeded.
    BOOL Save(BOOL allValues = FALSE);
    // The phonebook entries for a modem the user chooses: see DialupEntries.h.
    BOOL CreateDialupEntries();

    // The client key's values, each with its snapshot.
    int m_nLinkRecoveryEnabled = 1, m_nLinkRecoveryEnabledSnap = 1;
    int m_nConnectionOptimizationEnabled = 1, m_nConnectionOptimizationEnabledSnap = 1;
    int m_nLanEnabled = 0, m_nLanEnabledSnap = 0;
    int m_nReconnectDelay = 20, m_nReconnectDelaySnap = 20;      // seconds, 10..999
    int m_nReconnectInterval = 5, m_nReconnectIntervalSnap = 5;  // minutes, 1..99
    int m_nHighSpeedOn = 1, m_nHighSpeedOnSnap = 1;
    int m_nHighSpeedSlotMgmt = 0, m_nHighSpeedSlotMgmtSnap = 0;
    int m_nIdleDisconnect = 1, m_nIdleDisconnectSnap = 1;
    int m_nIdleDisconnectMinutes = 20, m_nIdleDisconnectMinutesSnap = 20;  // 1..30
    // `EntryName` of the Dialup key: shown, never written by the page.
    CString m_strEntryName, m_strEntryNameSnap;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

    // Hides the engineering controls, or enables the reconnect and idle controls while their
    // switches are on.
    void ApplyEngineeringRule();
    void OnLinkRecovery();
    void OnHighSpeed();
    void OnIdleDisconnect();
    void OnDelayStep(NMHDR* header, LRESULT* result);
    void OnIntervalStep(NMHDR* header, LRESULT* result);
    void OnIdleStep(NMHDR* header, LRESULT* result);
    // Button 1178: the entries, unless the operator's configuration forbids them.
    void OnCreateEntries();

    DECLARE_MESSAGE_MAP()
};
