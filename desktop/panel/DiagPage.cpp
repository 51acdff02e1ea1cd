// The diagnostics page.
#include "DiagPage.h"

#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// Edits two gateway texts of the client key by copying them from the registry into members, from
// there to the edit controls and back. Load must run before the dialog appears and before Save,
// because it fills both the members shown and the snapshots that Save compares with.
constexpr int kLanGateway = 1185;
constexpr int kMobileGateway = 1184;

}  // namespace

IMPLEMENT_DYNAMIC(CDiagPage, CPropertyPage)

CDiagPage::CDiagPage() : CPropertyPage(IDD) {}

BOOL CDiagPage::Load() {
    ReadClientString("DiagLanGateway", m_strDiagLanGateway);
    m_strDiagLanGateway.Trim();
    ReadClientString("DiagMobileGateway", m_strDiagMobileGateway);
    m_strDiagMobileGateway.Trim();
    // Taken after trimming, so blanks around a stored text do not count as a change and cause no
    // write by themselves.
    m_strDiagLanGatewaySnap = m_strDiagLanGateway;
    m_strDiagMobileGatewaySnap = m_strDiagMobileGateway;
    return TRUE;
}

BOOL CDiagPage::Save() {
    bool ok = true;
    if (m_strDiagLanGateway != m_strDiagLanGatewaySnap)
        ok = WriteClientString("DiagLanGateway", m_strDiagLanGateway) != 0;
    if (ok && m_strDiagMobileGateway != m_strDiagMobileGatewaySnap)
        ok = WriteClientString("DiagMobileGateway", m_strDiagMobileGateway) != 0;
    return ok ? TRUE : FALSE;
}

void CDiagPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kLanGateway, m_strDiagLanGateway);
    DDX_Text(dx, kMobileGateway, m_strDiagMobileGateway);
}

BOOL CDiagPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4648);
    SetControlText(this, 1301, 4649);
    SetBrandedControlText(this, 1302, 4650);
    SetControlText(this, 1303, 4651);
    SetControlText(this, 1304, 4652);
    return TRUE;
}
