// The security page.
#include "SecurityPage.h"

#include "Branding.h"
#include "PageControls.h"
#include "PanelRegistry.h"
#include "ServerKeyDlg.h"

namespace {

// Controls of template 182.
constexpr int kKey = 1095;
// OnKillActive puts the focus on this button when it refuses the key, since the button opens the
// dialog in which a valid one can be typed.
constexpr int kEnterKey = 1096;
constexpr int kResetWindow = 1100;

}  // namespace

IMPLEMENT_DYNAMIC(CSecurityPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CSecurityPage, CPropertyPage)
ON_BN_CLICKED(kEnterKey, OnEnterKey)
ON_BN_CLICKED(kResetWindow, OnResetWindow)
END_MESSAGE_MAP()

CSecurityPage::CSecurityPage() : CPropertyPage(IDD) {}

BOOL CSecurityPage::LoadFromRegistry() {
    OutputDebugStringA("CSecurityPage::LoadFromRegistry\n");
    // The snapshot is taken after the trim, so blanks around the stored text do not count as a
    // change when Save compares the two.
    ReadClientTrimmed("LoginServerKey", m_strLoginServerKey);
    m_strLoginServerKeySnap = m_strLoginServerKey;
    return TRUE;
}

BOOL CSecurityPage::Save() {
    ChangedValueWriter write;
    write.Text("LoginServerKey", m_strLoginServerKey, m_strLoginServerKeySnap);
    return write.Result();
}

void CSecurityPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, kKey, m_strLoginServerKey);
}

BOOL CSecurityPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    SetPageTitle(this, 4699);
    SetControlText(this, 1323, 4700);
    SetControlText(this, kEnterKey, 4701);
    for (int i = 0; i < 3; ++i) SetControlText(this, 1324 + i, 4702 + static_cast<UINT>(i));
    SetControlText(this, kResetWindow, 4705);
    return TRUE;
}

BOOL CSecurityPage::OnKillActive() {
    CWaitCursor wait;
    // The base call takes the control's text into m_strLoginServerKey, so trimming and testing
    // must come after it.
    if (!CPropertyPage::OnKillActive()) return FALSE;
    m_strLoginServerKey.Trim();
    WORD groups[8];
    // Only the answer of ParseServerKey matters here; the group values are dropped. An empty key
    // is refused like a malformed one, and FALSE keeps the page active.
    if (!m_strLoginServerKey.IsEmpty() && ParseServerKey(m_strLoginServerKey, groups)) return TRUE;
    PanelMessageBoxId(2002, MB_ICONEXCLAMATION);
    FocusControl(this, kEnterKey);
    return FALSE;
}

void CSecurityPage::OnEnterKey() {
    CServerKeyDlg dialog(this);
    if (dialog.DoModal() != IDOK) return;
    m_strLoginServerKey = dialog.m_strKey;
    // Shows the new key in the control. Without this the next UpdateData(TRUE), as in leaving the
    // page, would put the control's old text back into the member.
    UpdateData(FALSE);
}

void CSecurityPage::OnResetWindow() {
    // No is the default button, so a stray Enter deletes nothing. The deletion happens at once and
    // is not part of Save: cancelling the sheet does not bring the value back.
    if (PanelMessageBoxId(2208, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) return;
    // The client makes up its window state anew; it does not matter whether there was one.
    DeleteClientValue("Window");
    PanelMessageBoxId(2107, MB_ICONINFORMATION);
}
