// The settings sheet and the About sheet.
#include "SettingDlg.h"

#include "Branding.h"
#include "PageControls.h"
#include "PanelRegistry.h"
#include "PanelState.h"

IMPLEMENT_DYNAMIC(CSettingDlg, CPropertySheet)

BEGIN_MESSAGE_MAP(CSettingDlg, CPropertySheet)
ON_COMMAND(1003, OnImport)
END_MESSAGE_MAP()

CSettingDlg::CSettingDlg(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {}

// Adds to the tabs the sheet already has, so it is to run once per object. The sheet keeps
// pointers to the pages, which live as long as it does because they are its members.
void CSettingDlg::AddPages() {
    DWORD operatorConfig = 0;
    ReadClientDword("OperatorConfig", &operatorConfig);
    // Bit 0 of OperatorConfig hides the dial-up page here and the diagnostics page below; a value
    // of 3 hides both, a value of 2 neither.
    if (!(operatorConfig & 0x01)) AddPage(&m_dialupPage);
    AddPage(&m_protocolPage);
    AddPage(&m_aboutPage);
    operatorConfig = 0;
    ReadClientDword("OperatorConfig", &operatorConfig);
    if (!(operatorConfig & 0x01)) AddPage(&m_diagPage);
    if (g_dwEMailOptimizationEnabled != 0) AddPage(&m_mailPage);
    DWORD engineering = 0;
    ReadClientDword("EngineeringOptionsActive", &engineering);
    // Bit 7 alone decides on the seven further pages: 0x80 or 0xFF shows them, 0x7F does not.
    if (engineering & 0x80) {
        for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{
                 &m_statusPage, &m_proxyPage, &m_configPage, &m_securityPage, &m_tracePage,
                 &m_dataLogPage, &m_netLogPage})
            AddPage(page);
    }
    m_configPage.m_pSheet = this;
}

BOOL CSettingDlg::LoadAll() {
    CWaitCursor wait;
    // Pages without a tab are loaded too, because SaveAll goes through the same nine pages and
    // compares their members with what was loaded.
    return m_protocolPage.Load() && m_proxyPage.Load() && m_mailPage.Load() &&
           m_securityPage.LoadFromRegistry() && m_dialupPage.Load() && m_diagPage.Load() &&
           m_dataLogPage.Load() && m_netLogPage.Load() && m_tracePage.Load();
}

BOOL CSettingDlg::SaveAll() {
    CWaitCursor wait;
    // The chain stops at the first failure, and what earlier pages wrote stays written.
    return m_protocolPage.Save() && m_proxyPage.Save() && m_mailPage.Save() &&
           m_securityPage.Save() && m_dialupPage.Save() && m_diagPage.Save() &&
           m_dataLogPage.Save() && m_netLogPage.Save() && m_tracePage.Save();
}

INT_PTR CSettingDlg::DoModal() {
    // The flags and the pages must be in place before the base DoModal, which builds the sheet
    // from them.
    m_psh.dwFlags |= PSH_NOAPPLYNOW | PSH_HASHELP;
    AddPages();
    // A failed load is only reported: the sheet still opens, and the pages after the failing one
    // keep the values they were constructed with.
    if (!LoadAll()) PanelMessageBoxId(2036, MB_ICONEXCLAMATION);
    if (CPropertySheet::DoModal() != IDOK) return IDCANCEL;
    // Only a change of the server's values is worth asking about; the other pages' changes
    // go with it or not at all.
    if (!m_protocolPage.IsServerChanged()) return IDOK;
    // Refusing returns IDCANCEL, as if the sheet itself had been cancelled, and nothing is
    // written.
    if (PanelMessageBoxId(4614, MB_YESNO | MB_ICONQUESTION) != IDYES) return IDCANCEL;
    if (SaveAll()) return IDOK;
    PanelMessageBoxId(2037, MB_ICONEXCLAMATION);
    return IDCANCEL;
}

void CSettingDlg::OnImport() {
    ImportSettingsFromFile(this);
}

// Creation through the run-time class needs a constructor without arguments, so the caption is
// loaded there instead of being passed in.
IMPLEMENT_DYNCREATE(CTrayAboutDlg, CPropertySheet)

CTrayAboutDlg::CTrayAboutDlg() : CPropertySheet(PanelText(2307, 50)) {}

INT_PTR CTrayAboutDlg::DoModal() {
    AddPage(&m_aboutPage);
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    return CPropertySheet::DoModal();
}
