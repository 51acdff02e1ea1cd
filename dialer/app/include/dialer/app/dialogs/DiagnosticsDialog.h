// CDiagnosticsDialog: runs eight tests on a wireless device, shows a result per test, gathers
// the recommendations and writes every problem it finds to the alert log.
#pragma once

#include "afx/afxctl.h"
#include "afx/afxwin.h"
#include "dialer/app/DialerDeviceType.h"
#include "dialer/app/dialogs/DialogCommandBar.h"

class CAlertLogWriter;
class CConnectionManager;

class CDiagnosticsDialog : public CDialog {
public:
    // The pictures of a test's result.
    enum Image : int { kNotRun = 0, kSkipped = 1, kPassed = 2, kFailed = 3, kWarning = 4 };
    static constexpr int kTests = 8;

    // alerts: where problems are written (none: nowhere).
    CDiagnosticsDialog(CConnectionManager& manager, CAlertLogWriter* alerts,
                       CWnd* parent = nullptr);
    ~CDiagnosticsDialog() override;
    BOOL OnInitDialog() override;

    // The help context of a test in list order; 0 for none.
    static int HelpContext(int test);

protected:
    void OnRun();
    void OnMoreInfo();
    void OnItemChanged(NMHDR* header, LRESULT* result);
    void OnListClick(NMHDR* header, LRESULT* result);
    LRESULT OnHelpInfo(WPARAM, LPARAM);
#ifdef DIALER_CE
    void OnTabChange(NMHDR* header, LRESULT* result);

public:
    // Windows CE shows the test list on tab page 0 and the recommendations on page 1.
    void ShowPage(int page);

protected:
#endif
    DECLARE_MESSAGE_MAP()

private:
    void RunTests();
    // Sets a test's picture and result; appends the recommendation; writes an alert for a
    // problem.
    void SetResult(int test, int image, const CString& result, const CString& advice);
    void SetImage(int test, int image);
    void EnableMoreInfo();
    int SelectedTest() const;

    CConnectionManager& m_manager;
    CAlertLogWriter* m_pAlerts = nullptr;
    HINSTANCE m_hResources = 0;
    CComboBox m_deviceList;
    CListCtrl m_tests;
    HIMAGELIST m_hLargeImages = 0;
    HIMAGELIST m_hSmallImages = 0;
    CDialerDevice* m_pDevice = nullptr;
    CString m_deviceName;
    CString m_portName;
    CString m_recommendations;
    bool m_bAllPassed = false;
#ifdef DIALER_CE
    CCeCommandBar m_commandBar;
    CTabCtrl m_tabs;
#endif
};
