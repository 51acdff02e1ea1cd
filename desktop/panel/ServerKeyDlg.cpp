// The login-server key's format test and its entry dialog.
#include "ServerKeyDlg.h"

#include <cstdio>
#include <cstring>

#include "Branding.h"
#include "PageControls.h"

namespace {

// Control of template 183.
constexpr int kKey = 1099;
constexpr int kKeyLength = 39;

}  // namespace

int ParseServerKey(const char* text, WORD groups[8]) {
    if (text == nullptr) return 0;
    const char* at = text;
    while (*at == ' ') ++at;
    int read = 0;
    for (; read < 8 && *at != '\0'; ++read) {
        if (read > 0 && std::strchr(".- ", *at) != nullptr) ++at;
        unsigned short value = 0;
        if (std::sscanf(at, "%hX", &value) != 1) return 0;
        groups[read] = value;
        // A group takes four characters from where it was read; a short last group ends the text.
        at += strnlen(at, 4);
    }
    return read == 8 ? 1 : 0;
}

IMPLEMENT_DYNAMIC(CServerKeyDlg, CDialog)

CServerKeyDlg::CServerKeyDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CServerKeyDlg::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Text(dx, kKey, m_strKey);
}

BOOL CServerKeyDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(PanelText(4631));
    SetControlText(this, 1360, 4632);
    SetControlText(this, IDOK, 4543);
    SetControlText(this, IDCANCEL, 4555);
    SendDlgItemMessage(kKey, EM_LIMITTEXT, kKeyLength);
    return TRUE;
}

void CServerKeyDlg::OnOK() {
    if (!UpdateData(TRUE)) return;
    m_strKey.Trim();
    WORD groups[8];
    if (!m_strKey.IsEmpty() && ParseServerKey(m_strKey, groups)) {
        EndDialog(IDOK);
        return;
    }
    PanelMessageBoxId(2002, MB_ICONEXCLAMATION);
    FocusControl(this, kKey);
}
