// The proxy page.
#include "ProxyPage.h"

#include "Branding.h"
#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// Controls of template 180.
constexpr int kHost = 1000;
constexpr int kPort = 1001;
constexpr int kUseProxy = 1002;
constexpr int kExclusion = 1063;
// The labels and boxes that go with the proxy's values.
constexpr int kProxyControls[] = {1097, kHost, 1098, kPort, 1064, kExclusion, 1065};

// Used in place of a stored port that is 0 or too large, and must agree with the initial value of
// m_nProxyPort in the header.
constexpr UINT kDefaultPort = 8000;
constexpr UINT kMaxPort = 65535;

}  // namespace

IMPLEMENT_DYNAMIC(CProxyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CProxyPage, CPropertyPage)
ON_BN_CLICKED(kUseProxy, OnUseProxy)
END_MESSAGE_MAP()

CProxyPage::CProxyPage() : CPropertyPage(IDD) {}

BOOL CProxyPage::Load() {
    ReadClientInt("UseProxy", m_nUseProxy);
    ReadClientTrimmed("ProxyHostName", m_strProxyHostName);
    DWORD port = 0;
    // A stored 0 or 70000 becomes 8000, while 8080 is kept. A failed read leaves the member as it
    // was.
    if (ReadClientDword("ProxyPort", &port))
        m_nProxyPort = port == 0 || port > kMaxPort ? kDefaultPort : port;
    ReadClientTrimmed("ProxyExclusion", m_strProxyExclusion);

    m_nUseProxySnap = m_nUseProxy;
    m_strProxyHostNameSnap = m_strProxyHostName;
    // The snapshot takes the corrected port, so a stored 70000 stays in the registry until the
    // port is changed to something other than 8000.
    m_nProxyPortSnap = m_nProxyPort;
    m_strProxyExclusionSnap = m_strProxyExclusion;
    return TRUE;
}

BOOL CProxyPage::Save() {
    ChangedValueWriter write;
    write.Number("UseProxy", m_nUseProxy, m_nUseProxySnap);
    write.Text("ProxyHostName", m_strProxyHostName, m_strProxyHostNameSnap);
    write.Number("ProxyPort", static_cast<int>(m_nProxyPort), static_cast<int>(m_nProxyPortSnap));
    write.Text("ProxyExclusion", m_strProxyExclusion, m_strProxyExclusionSnap);
    return write.Result();
}

void CProxyPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, kUseProxy, m_nUseProxy);
    DDX_Text(dx, kHost, m_strProxyHostName);
    DDX_Text(dx, kPort, m_nProxyPort);
    DDX_Text(dx, kExclusion, m_strProxyExclusion);
}

BOOL CProxyPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4689);
    SetControlText(this, 1320, 4690);
    SetControlText(this, kUseProxy, 4691);
    SetControlText(this, 1097, 4692);
    SetControlText(this, 1098, 4693);
    SetControlText(this, 1064, 4694);
    SetControlText(this, 1065, 4695);
    SetControlText(this, 1321, 4696);
    char branded[256];
    LoadBrandedText(4697, branded, sizeof branded);
    SetDlgItemText(1322, branded);
    SetControlText(this, 1092, 4698);
    SetControlText(this, 1385, 8018);
    SendDlgItemMessage(kHost, EM_LIMITTEXT, 256);
    // Five digits still let 65536 to 99999 through, which is why OnKillActive checks the range.
    SendDlgItemMessage(kPort, EM_LIMITTEXT, 5);
    SendDlgItemMessage(kExclusion, EM_LIMITTEXT, 1024);
    ApplyProxyRule();
    return TRUE;
}

void CProxyPage::ApplyProxyRule() {
    // Works from the member, not the check box, so a caller reacting to a click must update
    // m_nUseProxy first.
    for (int control : kProxyControls) EnableControl(this, control, m_nUseProxy != 0);
}

BOOL CProxyPage::OnSetActive() {
    ApplyProxyRule();
    return CPropertyPage::OnSetActive();
}

void CProxyPage::OnUseProxy() {
    // Collects the typed values and the state of the box, so the flip below starts from what is
    // shown; CheckDlgButton then makes the box match the member.
    UpdateData(TRUE);
    m_nUseProxy = m_nUseProxy ? 0 : 1;
    CheckDlgButton(kUseProxy, static_cast<UINT>(m_nUseProxy));
    ApplyProxyRule();
}

BOOL CProxyPage::OnKillActive() {
    CWaitCursor wait;
    if (!CPropertyPage::OnKillActive()) return FALSE;
    // Trimming comes before the empty test, so a host made only of spaces counts as missing.
    m_strProxyHostName.Trim();
    m_strProxyExclusion.Trim();
    // With the proxy off, host and port are not checked, and the page can be left with an empty
    // host.
    if (!m_nUseProxy) return TRUE;
    if (m_strProxyHostName.IsEmpty()) {
        PanelMessageBoxId(2019, MB_ICONEXCLAMATION);
        FocusControl(this, kHost);
        // FALSE keeps the page active, and the focus has already been put on the field to correct.
        return FALSE;
    }
    // The upper limit itself is accepted: 65535 passes, while 0 and 65536 are refused. Unlike
    // Load, this does not substitute the default.
    if (m_nProxyPort < 1 || m_nProxyPort > kMaxPort) {
        PanelMessageBoxId(2020, MB_ICONEXCLAMATION);
        FocusControl(this, kPort);
        return FALSE;
    }
    return TRUE;
}
