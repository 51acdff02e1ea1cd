// The mail page.
#include "MailPage.h"

#include "PageControls.h"
#include "PanelRegistry.h"

namespace {

// Controls of template 181.
constexpr int kPop3Server = 1008;
constexpr int kSmtpServer = 1027;
constexpr int kDisableOnLan = 1194;

}  // namespace

IMPLEMENT_DYNAMIC(CMailPage, CPropertyPage)

CMailPage::CMailPage() : CPropertyPage(IDD) {}

// OnInitDialog does not call this, so it has to run before the page's window is made for the boxes
// to show the stored values. The snapshots are taken after the reads, so Save compares against
// what was loaded.
BOOL CMailPage::Load() {
    ReadClientString("MailPop3Server", m_strMailPop3Server);
    ReadClientString("MailSmtpServer", m_strMailSmtpServer);
    ReadClientInt("DisableMailOnLAN", m_nDisableMailOnLAN);

    m_strMailPop3ServerSnap = m_strMailPop3Server;
    m_strMailSmtpServerSnap = m_strMailSmtpServer;
    m_nDisableMailOnLANSnap = m_nDisableMailOnLAN;
    return TRUE;
}

// Saves the members as the last data exchange left them; text still only in the boxes is not seen.
BOOL CMailPage::Save() {
    ChangedValueWriter write;
    write.Text("MailPop3Server", m_strMailPop3Server, m_strMailPop3ServerSnap);
    write.Text("MailSmtpServer", m_strMailSmtpServer, m_strMailSmtpServerSnap);
    write.Number("DisableMailOnLAN", m_nDisableMailOnLAN, m_nDisableMailOnLANSnap);
    return write.Result();
}

void CMailPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kPop3Server, m_strMailPop3Server);
    DDX_Text(dx, kSmtpServer, m_strMailSmtpServer);
    DDX_Check(dx, kDisableOnLan, m_nDisableMailOnLAN);
}

BOOL CMailPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4671);
    // Labels 1310 to 1312 take the texts 4672 to 4674.
    for (int i = 0; i < 3; ++i) SetControlText(this, 1310 + i, 4672 + static_cast<UINT>(i));
    SetControlText(this, kDisableOnLan, 4675);
    SetControlText(this, 1313, 4676);
    // The limit holds for what the user types; a longer text set by the program is still shown
    // whole.
    SendDlgItemMessage(kPop3Server, EM_LIMITTEXT, 256);
    SendDlgItemMessage(kSmtpServer, EM_LIMITTEXT, 256);
    return TRUE;
}

// The base class call runs the data exchange, and its result decides whether the page may be left.
BOOL CMailPage::OnKillActive() {
    CWaitCursor wait;
    return CPropertyPage::OnKillActive();
}
