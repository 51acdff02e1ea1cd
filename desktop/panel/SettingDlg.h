// The settings sheet: one object of every page, the set of pages the user sees, the load of every
// page before the sheet opens and the one rule by which OK writes the pages' changes back.
#pragma once

#include "AboutPage.h"
#include "ConfigPage.h"
#include "DiagPage.h"
#include "DialupPage.h"
#include "LogPages.h"
#include "MailPage.h"
#include "ProtocolPage.h"
#include "ProxyPage.h"
#include "SecurityPage.h"
#include "StatusPage.h"
#include "TracePage.h"
#include "afx/afxdlgs.h"

class CSettingDlg : public CPropertySheet {
    DECLARE_DYNAMIC(CSettingDlg)

public:
    CSettingDlg(LPCTSTR caption, CWnd* parent, UINT selectPage);

    // The pages the settings show, in the order of their tabs.
    void AddPages();
    // Each page's load (or save), server page first, up to the first that fails; 1 when all
    // succeeded.
    BOOL LoadAll();
    BOOL SaveAll();
    // Loads, runs the sheet, and saves every page when OK ends it, a server value changed and
    // the user agrees: IDOK, or IDCANCEL when it was cancelled, refused or could not save.
    INT_PTR DoModal() override;

    // The pages, in this order.
    CProtocolPage m_protocolPage;
    CProxyPage m_proxyPage;
    CMailPage m_mailPage;
    CSecurityPage m_securityPage;
    CDialupPage m_dialupPage;
    CDiagPage m_diagPage;
    CStatusPage m_statusPage;
    CDataLogPage m_dataLogPage;
    CNetLogPage m_netLogPage;
    CTracePage m_tracePage;
    CConfigPage m_configPage;
    CAboutPage m_aboutPage;

protected:
    // Command 1003: the import of a file the user chooses, as the configuration page's button.
    void OnImport();

    DECLARE_MESSAGE_MAP()
};

// The About page alone, in a sheet without Apply, made by its run-time class.
class CTrayAboutDlg : public CPropertySheet {
    DECLARE_DYNCREATE(CTrayAboutDlg)

public:
    CTrayAboutDlg();
    INT_PTR DoModal() override;

    CAboutPage m_aboutPage;
};
