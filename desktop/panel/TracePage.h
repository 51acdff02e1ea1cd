// The trace page: whether the desktop client traces to a file and to its console, under one
// master switch that is not stored.
#pragma once

#include "afx/afxdlgs.h"

class CTracePage : public CPropertyPage {
    DECLARE_DYNAMIC(CTracePage)

public:
    enum { IDD = 267 };
    CTracePage();

    // Reads both switches (absent ones 0); the master is on when either is; takes the snapshot
    // and, with a window, applies the enable rule; 1.
    BOOL Load();
    // When any of the three differs from its snapshot, writes TraceToConsole and then
    // TraceToFile, results ignored; 1.
    BOOL Save();

    // Check boxes 1211 (master), 1212 and 1213.
    int m_nTraceMaster = 0, m_nTraceMasterSnap = 0;
    int m_nTraceToFile = 0, m_nTraceToFileSnap = 0;
    int m_nTraceToConsole = 0, m_nTraceToConsoleSnap = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Leaving the page accepts without taking the boxes' values: the members keep what the
    // last click took.
    BOOL OnKillActive() override;

    // The two switches' boxes are enabled only while the master is on.
    void ApplyEnableRule();
    void OnMaster();
    void OnSwitch();

    DECLARE_MESSAGE_MAP()
};
