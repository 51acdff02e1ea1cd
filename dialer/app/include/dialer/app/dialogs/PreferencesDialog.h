// CPreferencesDialog: whether the status window stays on top, whether the pre-call check runs,
// how many calls and alerts the logs keep and which separator exported logs use. OK writes the
// dialer's settings and changes the log capacities through the application object.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxwin.h"
#include "dialer/app/dialogs/DialogCommandBar.h"

class CPreferencesDialog : public CDialog {
public:
    // The largest capacity either log takes.
    static constexpr int kMaxCapacity = 1000000;

    explicit CPreferencesDialog(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnCallLogDelta(NMHDR* header, LRESULT* result);
    void OnAlertLogDelta(NMHDR* header, LRESULT* result);
    void OnHelp();
    LRESULT OnHelpInfo(WPARAM, LPARAM);

private:
    // One arrow press on the capacity shown in `edit`: ten per step, kept within the range.
    void StepCapacity(int edit, int& capacity, const NMHDR* header, LRESULT* result);

    int m_bTopmost = 0;
    int m_bDisablePrecall = 0;
    int m_nSeparator = -1;
    int m_nCallLog = 0;
    int m_nAlertLog = 0;
    int m_nLoadedCallLog = 0;
    int m_nLoadedAlertLog = 0;
    CComboBox m_separators;
#ifdef DIALER_CE
    // Save and Delete, as Connection Settings has them; Delete hidden.
    CCeCommandBar m_commandBar;
#endif
};
