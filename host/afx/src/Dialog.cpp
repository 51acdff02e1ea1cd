// CDialog over the host's dialog manager.
//
// The dialog manager makes the window from the template and calls AfxDlgProc; at
// WM_INITDIALOG (whose lParam is the CDialog) the window is subclassed, so from then on every
// message reaches the object's WindowProc first, and what the message map leaves goes on to
// the dialog manager's own procedure: the default dialog behaviour (Enter, Escape, Tab, the
// close box). The modal loop is the dialog manager's, which serves the thread's sent and posted
// messages and timers meanwhile.
#include <string>

#include "afx/afxwin.h"
#include "afxos.h"

AFX_BEGIN_NAMESPACE

INT_PTR CALLBACK AfxDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG) return FALSE;
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    // Once attached, WM_INITDIALOG came here through the object's own default processing.
    if (dialog == nullptr || CWnd::FromHandlePermanent(hwnd) != nullptr) return FALSE;
    if (!dialog->SubclassWindow(hwnd)) return FALSE;
    return AfxWndProc(hwnd, message, wParam, lParam);
}

CDialog::CDialog() = default;

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId), m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog() = default;

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

INT_PTR CDialog::DoModal() {
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : 0;
    if (owner == 0) owner = afxos::ModalOwner(this);
    INT_PTR result = afxos::DialogBox(AfxGetResourceHandle(), m_nIDTemplate, owner, AfxDlgProc,
                                      reinterpret_cast<LPARAM>(this));
    // The dialog manager destroyed the window, which detached it; a window made but refused
    // before it was shown is detached the same way.
    return result;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_nIDTemplate = templateId;
    if (m_nIDHelp == 0) m_nIDHelp = templateId;
    m_pParentWnd = parent;
    HWND hwnd = afxos::CreateDialog(AfxGetResourceHandle(), templateId,
                                    parent != nullptr ? parent->m_hWnd : 0, AfxDlgProc,
                                    reinterpret_cast<LPARAM>(this));
    return hwnd != 0;
}

LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    ExecuteDlgInit();
    return OnInitDialog();
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

void CDialog::EndDialog(int result) {
    ::EndDialog(m_hWnd, result);
}

void CDialog::GotoDlgCtrl(CWnd* control) {
    if (control != nullptr) SendMessage(WM_NEXTDLGCTL, control->m_hWnd, TRUE);
}

void CDialog::NextDlgCtrl() const {
    SendMessage(WM_NEXTDLGCTL, 0, 0);
}

void CDialog::PrevDlgCtrl() const {
    SendMessage(WM_NEXTDLGCTL, 1, 0);
}

void CDialog::SetDefID(UINT id) {
    SendMessage(DM_SETDEFID, id, 0);
}

DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(SendMessage(DM_GETDEFID, 0, 0));
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCmdMsg(nID, nCode, wParam, lParam)) return TRUE;
    // The view of a frame: what it leaves goes to the frame (its menu's commands).
    CWnd* parent = FromHandlePermanent(::GetParent(m_hWnd));
    if (parent != nullptr && parent->IsKindOf(RUNTIME_CLASS(CFrameWnd))) {
        auto* frame = static_cast<CFrameWnd*>(parent);
        if (frame->GetActiveView() == this) {
            if (frame->OnViewCmdMsg(nID, nCode, wParam, lParam)) return TRUE;
        }
    }
    // Commands the dialog does not handle go on to the application (ID_HELP).
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, wParam, lParam);
}

BOOL CDialog::PreTranslateMessage(MSG* msg) {
    // The keys of a modeless dialog in the application's loop; a modal one has the dialog
    // manager's loop, which does this itself.
    constexpr UINT kKeyLast = 0x0109;
    if (m_hWnd == 0 || msg->message < WM_KEYDOWN || msg->message > kKeyLast) return FALSE;
    return IsDialogMessageW(m_hWnd, msg);
}

// The template's initial control data (a DLGINIT resource of the same id): records of control
// id, message and byte count, ended by a zero id. The messages are those of the 16-bit list and
// combo boxes, which the framework always translated: 0x0401 adds to a list box, 0x0403 to a
// combo box. The texts are 8-bit with their NUL. A record that runs past the data ends the list.
void CDialog::ExecuteDlgInit() {
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(m_nIDTemplate), MAKEINTRESOURCEW(240));
    if (found == 0) return;
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    DWORD size = SizeofResource(module, found);
    if (data == nullptr) return;
    auto word = [&](DWORD at) { return static_cast<WORD>(data[at] | data[at + 1] << 8); };
    DWORD at = 0;
    while (at + 2 <= size) {
        WORD id = word(at);
        if (id == 0 || at + 8 > size) break;
        WORD message = word(at + 2);
        DWORD length = word(at + 4) | static_cast<DWORD>(word(at + 6)) << 16;
        at += 8;
        if (length > size - at) break;
        std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
        UINT translated = message == 0x0403 ? CB_ADDSTRING : message == 0x0401 ? LB_ADDSTRING : 0;
        if (translated == 0) continue;
        std::u16string wide = afxos::Wide(CString(text.c_str()));
        SendDlgItemMessageW(m_hWnd, id, translated, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
}

AFX_END_NAMESPACE
