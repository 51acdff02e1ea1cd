// The data log and network log pages: whether the desktop client logs the traffic of each kind,
// to a file, appending. Each page's own button stores its switches and tells the running client
// at once; the data log page also opens the panel's data log window when logging is on.
#pragma once

#include "afx/afxdlgs.h"

// The log settings changed: wParam 2 the data log's, 3 the network log's, 0 a page's own button
// stored its switches.
#define WM_LOG_SETTINGS 5043

// What makes one log page: its values in the client key, its controls, its texts and what it
// tells the client.
struct LogPageLayout {
    UINT templateId;
    LPCSTR enabledName, toFileName, appendName;
    int enabledBox, toFileBox, appendBox, storeButton;
    // The tab title, then the texts of the two labels, the three boxes and the button.
    UINT titleText;
    int labels[2];
    UINT texts[6];
    // wParam of WM_LOG_SETTINGS when the switches changed.
    WPARAM changed;
};

class CLogPage : public CPropertyPage {
    DECLARE_DYNAMIC(CLogPage)

public:
    explicit CLogPage(const LogPageLayout& layout);

    // Reads the three values (absent ones 0, 0, 1), takes the snapshot and, with a window,
    // applies the enable rule; 1.
    BOOL Load();
    // When any value differs from its snapshot, writes all three and then tells the client they
    // changed; then ApplySwitches; 1. The snapshot stays, so a second save in the same opening
    // tells the client again.
    BOOL Save();

    // The logging, to-file and append switches and their snapshots.
    int m_nEnabled = 0, m_nEnabledSnap = 0;
    int m_nToFile = 0, m_nToFileSnap = 0;
    int m_nAppend = 1, m_nAppendSnap = 1;

protected:
    // After each save: what the page does with the switches beyond storing them.
    virtual void ApplySwitches() {}
    // The button: saves, then tells the client the page stored its switches.
    virtual void OnStore();

    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // The to-file box is enabled only while logging is on; the append box only while logging
    // and file logging are both on.
    void ApplyEnableRule();

    const LogPageLayout& m_layout;
};

class CDataLogPage : public CLogPage {
    DECLARE_DYNAMIC(CDataLogPage)

public:
    enum { IDD = 265 };
    CDataLogPage();

protected:
    // The data log switch: opens the data log window while logging is on.
    void ApplySwitches() override;
};

class CNetLogPage : public CLogPage {
    DECLARE_DYNAMIC(CNetLogPage)

public:
    enum { IDD = 266 };
    CNetLogPage();

protected:
    // Also gives the focus back to the page.
    void OnStore() override;
};
