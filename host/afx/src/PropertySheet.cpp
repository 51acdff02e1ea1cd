// CPropertySheet and CPropertyPage over the host's property sheets, and CTabCtrl.
//
// The sheet runs the host's PropertySheet with a record per page whose value is the page
// object; the host's callback, at PSCB_INITIALIZED, is where the sheet's window is subclassed
// (the sheet being run is the calling thread's). A page's procedure subclasses the page at its
// WM_INITDIALOG, whose lParam is the page's record, and hands the message on as a dialog's.
#include "afx/afxwin.h"
#include "afxos.h"

// Runs a set of page objects as one modal property sheet and ties the host's windows to them.
// DoModal turns the stored pages into host records and blocks while the sheet is up; during that
// time the callback attaches the sheet object and the page procedure attaches each page as its
// window is made. After that the sheet's notifications reach a page's OnNotify, which calls the
// matching virtual method and translates its answer for the host. Calls on the sheet work on
// stored settings while it has no window, and mostly send messages to it once it has one. The tab
// control class is a thin layer over the control's messages.
AFX_BEGIN_NAMESPACE

namespace {

// The sheet whose DoModal runs on this thread, for the host's callback.
thread_local CPropertySheet* t_sheetBeingMade = nullptr;

#ifdef UNICODE
inline INT_PTR RunSheet(const PROPSHEETHEADER* header) {
    return PropertySheetW(header);
}
#else
inline INT_PTR RunSheet(const PROPSHEETHEADER* header) {
    return PropertySheetA(header);
}
#endif

}  // namespace

INT_PTR CALLBACK AfxPropertyPageProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Other messages get FALSE, which leaves them to the host's default handling. Without a record
    // there is no page object to attach.
    if (message != WM_INITDIALOG || lParam == 0) return FALSE;
    const auto* record = reinterpret_cast<const PROPSHEETPAGE*>(lParam);
    auto* page = reinterpret_cast<CPropertyPage*>(record->lParam);
    // A window that already has a permanent object is not subclassed a second time.
    if (page == nullptr || CWnd::FromHandlePermanent(hwnd) != nullptr) return FALSE;
    if (!page->SubclassWindow(hwnd)) return FALSE;
    // This WM_INITDIALOG was already on its way when the window was subclassed, so the new window
    // procedure would not see it unless it is passed on here.
    return AfxWndProc(hwnd, message, wParam, lParam);
}

int CALLBACK AfxPropertySheetCallback(HWND hwnd, UINT message, LPARAM) {
    CPropertySheet* sheet = t_sheetBeingMade;
    if (message != PSCB_INITIALIZED || sheet == nullptr) return 0;
    // Cleared before any further code runs, so that a later PSCB_INITIALIZED on this thread cannot
    // take this sheet object for another window.
    t_sheetBeingMade = nullptr;
    if (sheet->SubclassWindow(hwnd)) sheet->OnInitDialog();
    return 0;
}

// ---- CPropertyPage

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() : CPropertyPage(0) {}

CPropertyPage::CPropertyPage(UINT templateId, UINT captionId) : CDialog(templateId) {
    m_psp = {};
    m_psp.dwSize = sizeof m_psp;
    // The host accepts a numeric template id in place of a name when it is carried in the pointer
    // itself.
    m_psp.pszTemplate = reinterpret_cast<LPCTSTR>(static_cast<ULONG_PTR>(templateId));
    // The title flag is set only if the string loads; otherwise the host uses the caption in the
    // dialog template.
    if (captionId != 0 && caption_.LoadString(captionId)) {
        m_psp.dwFlags |= PSP_USETITLE;
        // The record points into caption_, so that string must stay unchanged for as long as the
        // record is in use.
        m_psp.pszTitle = caption_;
    }
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::SetModified(BOOL changed) {
    // The sheet is the page's parent window. A page with no window has no parent, and the call
    // then does nothing.
    HWND sheet = ::GetParent(m_hWnd);
    if (sheet != 0)
        ::SendMessageW(sheet, changed ? PSM_CHANGED : PSM_UNCHANGED, static_cast<WPARAM>(m_hWnd),
                       0);
}

void CPropertyPage::CancelToClose() {
    if (HWND sheet = ::GetParent(m_hWnd)) ::SendMessageW(sheet, PSM_CANCELTOCLOSE, 0, 0);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam) {
    HWND sheet = ::GetParent(m_hWnd);
    // The answer is 0 as well when there is no sheet to ask.
    return sheet != 0 ? ::SendMessageW(sheet, PSM_QUERYSIBLINGS, wParam, lParam) : 0;
}

BOOL CPropertyPage::OnSetActive() {
    // The first time, OnInitDialog has just filled the controls.
    if (firstSetActive_) {
        // DoModal sets the flag again for each run, so only the first activation in a run skips
        // the refill.
        firstSetActive_ = false;
        return TRUE;
    }
    // On later visits the controls are filled again, so a value that another page changed
    // meanwhile shows up.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    // A failed UpdateData gives FALSE, which OnNotify turns into an answer that keeps the user on
    // this page.
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply() {
    // The default is to accept. An override that returns FALSE makes OnNotify answer
    // PSNRET_INVALID.
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

void CPropertyPage::OnHelp() {
    // Help goes to the page's own window as an ordinary command, so it can be handled like a menu
    // or button command.
    SendMessage(WM_COMMAND, ID_HELP, 0);
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    const auto* head = reinterpret_cast<const NMHDR*>(lParam);
    // Only messages from the parent window are the sheet's. Those of the page's own controls go to
    // CDialog, whatever their code is. The null test must come first, as the sender is read
    // through the pointer.
    if (head == nullptr || head->hwndFrom != ::GetParent(m_hWnd))
        return CDialog::OnNotify(wParam, lParam, result);
    switch (head->code) {
        // The host takes 0 as consent and -1 as a refusal to show this page.
        case PSN_SETACTIVE:
            *result = OnSetActive() ? 0 : -1;
            return TRUE;
        // The sense is reversed here: the host reads TRUE as "stay on this page", while
        // OnKillActive returns TRUE to allow leaving.
        case PSN_KILLACTIVE:
            *result = OnKillActive() ? FALSE : TRUE;
            return TRUE;
        case PSN_APPLY:
            *result = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID;
            return TRUE;
        // Reset and help cannot be refused, so their answer is a plain 0.
        case PSN_RESET:
            OnReset();
            *result = 0;
            return TRUE;
        case PSN_HELP:
            OnHelp();
            *result = 0;
            return TRUE;
        default:
            return CDialog::OnNotify(wParam, lParam, result);
    }
}

// ---- CPropertySheet

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

CPropertySheet::CPropertySheet() {
    m_psh = {};
    m_psh.dwSize = sizeof m_psh;
}

CPropertySheet::CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage) : CPropertySheet() {
    // LoadString empties the caption when the id is not found.
    caption_.LoadString(captionId);
    m_pParentWnd = parent;
    m_psh.nStartPage = selectPage;
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage) : CPropertySheet() {
    caption_ = caption;
    m_pParentWnd = parent;
    m_psh.nStartPage = selectPage;
}

CPropertySheet::~CPropertySheet() {
    // The tab window belongs to the host's sheet, so the wrapper only lets go of it.
    tab_.Detach();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    // The sheet keeps the bare pointer and does not delete it, so the page must outlive its use
    // here. The order of adding is the order of the tabs.
    if (page != nullptr) pages_.push_back(page);
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    // A page that is not in the list gives index -1, which the other form ignores.
    RemovePage(GetPageIndex(page));
}

void CPropertySheet::RemovePage(int index) {
    if (index >= 0 && index < GetPageCount()) pages_.erase(pages_.begin() + index);
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(pages_.size());
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[index] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (pages_[i] == page) return i;
    return -1;
}

int CPropertySheet::GetActiveIndex() const {
    // With no window yet, the answer is the page the sheet would open on.
    if (m_hWnd == 0) return static_cast<int>(m_psh.nStartPage);
    HWND shown = static_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETCURRENTPAGEHWND, 0, 0));
    // The host reports a window, which is matched with the page objects. Pages that were never
    // shown have handle 0, so a shown handle of 0 must not count as a match.
    for (int i = 0; i < GetPageCount(); ++i)
        if (pages_[i]->m_hWnd == shown && shown != 0) return i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(GetActiveIndex());
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index < 0 || index >= GetPageCount()) return FALSE;
    if (m_hWnd == 0) {
        // DoModal copies this setting into its header, so a choice made beforehand decides the
        // first page.
        m_psh.nStartPage = static_cast<UINT>(index);
        return TRUE;
    }
    return static_cast<BOOL>(::SendMessageW(m_hWnd, PSM_SETCURSEL, index, 0));
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) {
    // An unknown page becomes -1 and the call returns FALSE.
    return SetActivePage(GetPageIndex(page));
}

CTabCtrl* CPropertySheet::GetTabControl() const {
    if (m_hWnd == 0) return nullptr;
    HWND tab = static_cast<HWND>(::SendMessageW(m_hWnd, PSM_GETTABCONTROL, 0, 0));
    // The wrapper is brought up to date on demand, even though the method is const.
    auto& control = const_cast<CTabCtrl&>(tab_);
    // It is attached again only when the host reports another window. The pointer returned is the
    // sheet's own member, and DoModal detaches it at the end.
    if (control.m_hWnd != tab) {
        control.Detach();
        control.Attach(tab);
    }
    return tab != 0 ? &control : nullptr;
}

void CPropertySheet::SetTitle(LPCTSTR text, UINT style) {
    // The text is kept even when no window exists, because DoModal takes its caption from here.
    caption_ = text;
    if (m_hWnd == 0) return;
#ifdef UNICODE
    ::SendMessageW(m_hWnd, PSM_SETTITLEW, style, reinterpret_cast<LPARAM>(text));
#else
    ::SendMessageA(m_hWnd, PSM_SETTITLEA, style, reinterpret_cast<LPARAM>(text));
#endif
}

void CPropertySheet::PressButton(int button) {
    if (m_hWnd != 0) ::SendMessageW(m_hWnd, PSM_PRESSBUTTON, button, 0);
}

BOOL CPropertySheet::OnInitDialog() {
    return TRUE;
}

INT_PTR CPropertySheet::DoModal() {
    // An empty sheet, or one already on screen, is refused with -1.
    if (pages_.empty() || m_hWnd != 0) return -1;
    // The records as the host takes them: each page's own, with the current resource module,
    // the framework's procedure and the page object.
    std::vector<PROPSHEETPAGE> records;
    for (CPropertyPage* page : pages_) {
        // Working on a copy leaves the page's m_psp as its owner set it, while flags, template and
        // title carry over.
        PROPSHEETPAGE record = page->m_psp;
        record.dwSize = sizeof record;
        record.hInstance = AfxGetResourceHandle();
        record.pfnDlgProc = AfxPropertyPageProc;
        // This pointer is how AfxPropertyPageProc finds the page object again from the host's
        // record.
        record.lParam = reinterpret_cast<LPARAM>(page);
        records.push_back(record);
        page->firstSetActive_ = true;
    }
    PROPSHEETHEADER header = m_psh;
    header.dwSize = sizeof header;
    // The first flag makes the host read ppsp as an array of records, and the second makes it call
    // pfnCallback. Flags already in m_psh stay.
    header.dwFlags |= PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.hInstance = AfxGetResourceHandle();
    header.pszCaption = caption_;
    header.nPages = static_cast<UINT>(records.size());
    // The vector is complete by now and must not grow again before the sheet returns, or this
    // pointer would go stale.
    header.ppsp = records.data();
    header.pfnCallback = AfxPropertySheetCallback;
    HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : 0;
    // A missing parent, or one without a window, leads to the fallback owner.
    if (owner == 0) owner = afxos::ModalOwner(this);
    header.hwndParent = owner;
    // The earlier value is put back after the run. This also removes the pointer to this sheet if
    // the host failed before it reached the callback.
    CPropertySheet* outer = t_sheetBeingMade;
    t_sheetBeingMade = this;
    INT_PTR result = RunSheet(&header);
    t_sheetBeingMade = outer;
    // The host destroyed the window, which detached the sheet; the tab control went with it.
    tab_.Detach();
    return result;
}

// ---- CTabCtrl

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

LONG CTabCtrl::InsertItem(int item, LPCTSTR text) {
    // The text is converted so that the wide message serves both builds. The copy must live until
    // the message has been answered.
    std::u16string wide = afxos::Wide(text);
    TCITEMW record{};
    record.mask = TCIF_TEXT;
    record.pszText = wide.data();
    return static_cast<LONG>(
        ::SendMessageW(m_hWnd, TCM_INSERTITEMW, item, reinterpret_cast<LPARAM>(&record)));
}

#ifdef UNICODE
// TCITEM holds TCHAR text, so the message has to be the one for the same character width.
constexpr UINT kInsertItem = TCM_INSERTITEMW, kSetItem = TCM_SETITEMW, kGetItem = TCM_GETITEMW;
#else
constexpr UINT kInsertItem = TCM_INSERTITEMA, kSetItem = TCM_SETITEMA, kGetItem = TCM_GETITEMA;
#endif

LONG CTabCtrl::InsertItem(int item, TCITEM* tabItem) {
    return static_cast<LONG>(SendMessage(kInsertItem, item, reinterpret_cast<LPARAM>(tabItem)));
}

BOOL CTabCtrl::SetItem(int item, TCITEM* tabItem) {
    return static_cast<BOOL>(SendMessage(kSetItem, item, reinterpret_cast<LPARAM>(tabItem)));
}

BOOL CTabCtrl::GetItem(int item, TCITEM* tabItem) const {
    return static_cast<BOOL>(SendMessage(kGetItem, item, reinterpret_cast<LPARAM>(tabItem)));
}

int CTabCtrl::GetItemCount() const {
    return static_cast<int>(SendMessage(TCM_GETITEMCOUNT));
}

int CTabCtrl::GetCurSel() const {
    return static_cast<int>(SendMessage(TCM_GETCURSEL));
}

int CTabCtrl::SetCurSel(int item) {
    // The result is the item selected before. The control sends no TCN_SELCHANGE for this message,
    // so the caller has to update the shown content itself.
    return static_cast<int>(SendMessage(TCM_SETCURSEL, item));
}

BOOL CTabCtrl::DeleteItem(int item) {
    return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, item));
}

BOOL CTabCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS));
}

BOOL CTabCtrl::GetItemRect(int item, LPRECT rect) const {
    return static_cast<BOOL>(SendMessage(TCM_GETITEMRECT, item, reinterpret_cast<LPARAM>(rect)));
}

void CTabCtrl::AdjustRect(BOOL larger, LPRECT rect) {
    // With larger set, a display area is turned into the window size it needs; otherwise a window
    // area is turned into the display area inside it. The rectangle is changed in place.
    SendMessage(TCM_ADJUSTRECT, larger, reinterpret_cast<LPARAM>(rect));
}

AFX_END_NAMESPACE
