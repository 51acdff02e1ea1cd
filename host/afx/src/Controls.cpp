// The control classes. Messages that carry text go as W messages with UTF-16 text in both
// builds (see afxos::Wide).
#include <string>

#include "afx/afxctl.h"
#include "afxos.h"

// Turns method calls on controls into window messages and casts the answers back. The state lives
// in the control, not in these objects, so getters ask the window each time. Text and list-view
// records are built in local buffers, which works because SendMessageW returns only after the
// control has processed the message. Failures mostly come back as the control's own answer, often
// -1 or zero, so callers have to check it.
AFX_BEGIN_NAMESPACE

namespace {

LRESULT SendW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageW(hwnd, message, wParam, lParam);
}

// The converted text dies on return, so this suits only messages whose text the control copies or
// reads during the call.
LRESULT SendText(HWND hwnd, UINT message, WPARAM wParam, LPCTSTR text) {
    std::u16string wide = afxos::Wide(text);
    return SendW(hwnd, message, wParam, reinterpret_cast<LPARAM>(wide.c_str()));
}

// The list view's item and column records in their full current layouts (the control may read
// any field its mask names; these hold them all, zeroed). They hold pointers (they grow on a
// 64-bit build).
struct ListItem {
    // The control reads this record by offset, so the order and types of the fields have to match
    // LVITEMW; reordering them would corrupt every item call.
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
    int iGroupId;
    UINT cColumns;
    UINT* puColumns;
    int* piColFmt;
    int iGroup;
};

struct ListColumn {
    // Bound in the same way to the layout of LVCOLUMNW.
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
    int iImage;
    int iOrder;
    int cxMin;
    int cxDefault;
    int cxIdeal;
};

}  // namespace

// ---- CStatic

HBITMAP CStatic::SetBitmap(HBITMAP bitmap) {
    // The answer is the bitmap that was replaced. Nothing here deletes either one, so their
    // lifetime stays with the caller.
    return static_cast<HBITMAP>(SendW(m_hWnd, STM_SETIMAGE, IMAGE_BITMAP, bitmap));
}
HBITMAP CStatic::GetBitmap() const {
    return static_cast<HBITMAP>(SendW(m_hWnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
}
HICON CStatic::SetIcon(HICON icon) {
    return static_cast<HICON>(SendW(m_hWnd, STM_SETICON, icon, 0));
}
HICON CStatic::GetIcon() const {
    return static_cast<HICON>(SendW(m_hWnd, STM_GETICON, 0, 0));
}

// ---- CButton

int CButton::GetCheck() const {
    return static_cast<int>(SendW(m_hWnd, BM_GETCHECK, 0, 0));
}
void CButton::SetCheck(int check) {
    SendW(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}
UINT CButton::GetState() const {
    return static_cast<UINT>(SendW(m_hWnd, BM_GETSTATE, 0, 0));
}
void CButton::SetState(BOOL highlight) {
    SendW(m_hWnd, BM_SETSTATE, static_cast<WPARAM>(highlight), 0);
}
UINT CButton::GetButtonStyle() const {
    // The low word holds the button's own style bits; the high word, with general bits such as
    // WS_CHILD, is masked off.
    return static_cast<UINT>(GetWindowLongW(m_hWnd, GWL_STYLE)) & 0xFFFF;
}
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    SendW(m_hWnd, BM_SETSTYLE, style, redraw);
}
HICON CButton::SetIcon(HICON icon) {
    return static_cast<HICON>(SendW(m_hWnd, BM_SETIMAGE, IMAGE_ICON, icon));
}
HICON CButton::GetIcon() const {
    return static_cast<HICON>(SendW(m_hWnd, BM_GETIMAGE, IMAGE_ICON, 0));
}
// Draws nothing by itself: an owner-drawn button needs a derived class that paints it.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}
BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // The parent receives WM_DRAWITEM and offers it back to the button here; other notifications
    // keep the base handling. The TRUE in the result tells the sender that the item was drawn.
    if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, result);
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *result = TRUE;
    return TRUE;
}

// ---- CEdit

void CEdit::LimitText(int max) {
    SendW(m_hWnd, EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
}
UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(SendW(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}
void CEdit::SetSel(int start, int end, BOOL) {
    // A start of 0 with an end of -1 selects the whole text; a start of -1 removes the selection.
    SendW(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
}
void CEdit::GetSel(int& start, int& end) const {
    DWORD from = 0, to = 0;
    // Both positions come through pointers because the message's return value has only 16 bits for
    // each, too few for positions past 65535.
    SendW(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    start = static_cast<int>(from);
    end = static_cast<int>(to);
}
void CEdit::ReplaceSel(LPCTSTR text, BOOL canUndo) {
    SendText(m_hWnd, EM_REPLACESEL, static_cast<WPARAM>(canUndo), text);
}
BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(SendW(m_hWnd, EM_SETREADONLY, static_cast<WPARAM>(readOnly), 0));
}
void CEdit::SetPasswordChar(TCHAR ch) {
    // The character goes through a terminated string so that an 8-bit build converts it as it does
    // other text. A zero ch gives an empty string and sends 0, which makes the edit show its text
    // plainly again.
    TCHAR one[2] = {ch, 0};
    std::u16string wide = afxos::Wide(one);
    SendW(m_hWnd, EM_SETPASSWORDCHAR, wide.empty() ? 0 : wide[0], 0);
}

// ---- CComboBox

int CComboBox::AddString(LPCTSTR text) {
    return static_cast<int>(SendText(m_hWnd, CB_ADDSTRING, 0, text));
}
int CComboBox::InsertString(int index, LPCTSTR text) {
    // An index of -1 appends the text at the end, and unlike CB_ADDSTRING this message does not
    // sort.
    return static_cast<int>(SendText(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index), text));
}
int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(SendW(m_hWnd, CB_DELETESTRING, index, 0));
}
void CComboBox::ResetContent() {
    SendW(m_hWnd, CB_RESETCONTENT, 0, 0);
}
int CComboBox::FindStringExact(int startAfter, LPCTSTR text) const {
    // The search starts after the given index and wraps round; -1 searches from the top.
    return static_cast<int>(
        SendText(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), text));
}
int CComboBox::GetCount() const {
    return static_cast<int>(SendW(m_hWnd, CB_GETCOUNT, 0, 0));
}
int CComboBox::GetCurSel() const {
    return static_cast<int>(SendW(m_hWnd, CB_GETCURSEL, 0, 0));
}
int CComboBox::SetCurSel(int index) {
    // An index of -1 clears the selection, and the control then answers -1 as well, so that answer
    // is not a failure in this case.
    return static_cast<int>(SendW(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}
int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(SendW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}
void CComboBox::GetLBText(int index, CString& text) const {
    // Emptied first, so a bad index leaves an empty string and not the caller's old text.
    text.Empty();
    int length = static_cast<int>(SendW(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
    if (length < 0) return;
    // The length leaves out the terminator, which the control writes too: five characters need a
    // buffer of six.
    std::u16string wide(static_cast<size_t>(length) + 1, u'\0');
    LRESULT n = SendW(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index),
                      reinterpret_cast<LPARAM>(wide.data()));
    if (n < 0) return;
    // The smaller of the two counts keeps the terminator, and anything beyond the announced
    // length, out of the text.
    wide.resize(std::min(static_cast<size_t>(n), static_cast<size_t>(length)));
    text = wide.c_str();
}
DWORD_PTR CComboBox::GetItemData(int index) const {
    // A failure answers -1, which can't be told from a stored value of -1.
    return static_cast<DWORD_PTR>(SendW(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}
int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(
        SendW(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}
BOOL CComboBox::SetEditSel(int start, int end) {
    // Start goes into the low word and end into the high word, so each has 16 bits; an end of -1
    // selects up to the end of the text.
    return static_cast<BOOL>(SendW(m_hWnd, CB_SETEDITSEL, 0, MAKELPARAM(start, end)));
}
BOOL CComboBox::LimitText(int max) {
    return static_cast<BOOL>(SendW(m_hWnd, CB_LIMITTEXT, static_cast<WPARAM>(max), 0));
}

// ---- CListCtrl

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int format, int width, int subItem) {
    std::u16string text = afxos::Wide(heading);
    ListColumn c{};
    // A width or subItem of -1 means not given. Its mask bit is left out, so the control ignores
    // the -1 that is still copied into the record.
    c.mask =
        LVCF_FMT | LVCF_TEXT | (width != -1 ? LVCF_WIDTH : 0) | (subItem != -1 ? LVCF_SUBITEM : 0);
    c.fmt = format;
    c.cx = width;
    c.pszText = text.data();
    c.iSubItem = subItem;
    return static_cast<int>(SendW(m_hWnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                  reinterpret_cast<LPARAM>(&c)));
}
BOOL CListCtrl::SetColumnWidth(int column, int width) {
    return static_cast<BOOL>(
        SendW(m_hWnd, LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), MAKELPARAM(width, 0)));
}
int CListCtrl::InsertItem(int item, LPCTSTR text) {
    std::u16string wide = afxos::Wide(text);
    ListItem i{};
    i.mask = LVIF_TEXT;
    i.iItem = item;
    i.pszText = wide.data();
    // The answer is the index the item really got, which in a sorted list can differ from the one
    // asked for. Use it for later calls on the item.
    return static_cast<int>(SendW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&i)));
}
BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text) {
    std::u16string wide = afxos::Wide(text);
    ListItem i{};
    // This message takes the item index in wParam and needs no mask, so only the column and the
    // text are filled in.
    i.iSubItem = subItem;
    i.pszText = wide.data();
    return static_cast<BOOL>(
        SendW(m_hWnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}
CString CListCtrl::GetItemText(int item, int subItem) const {
    // The control copies what fits and answers the count copied: grow until it fits.
    for (size_t room = 64;; room *= 4) {
        std::u16string wide(room, u'\0');
        ListItem i{};
        i.iSubItem = subItem;
        i.pszText = wide.data();
        i.cchTextMax = static_cast<int>(room);
        LRESULT n = SendW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(item),
                          reinterpret_cast<LPARAM>(&i));
        if (n < 0) return CString();
        // A full buffer may mean that text was cut off. With room for 64, a count of 62 is
        // accepted, while 63 leads to another try with 256. At the limit the text is taken as it
        // is, cut or not.
        if (static_cast<size_t>(n) + 1 < room || room >= (1u << 20)) {
            wide.resize(std::min(static_cast<size_t>(n), room - 1));
            return CString(wide.c_str());
        }
    }
}
BOOL CListCtrl::SetItemData(int item, DWORD_PTR data) {
    ListItem i{};
    // Only the data is named in the mask, so the item's text, image and state stay unchanged.
    i.mask = LVIF_PARAM;
    i.iItem = item;
    i.lParam = static_cast<LPARAM>(data);
    return static_cast<BOOL>(SendW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&i)));
}
DWORD_PTR CListCtrl::GetItemData(int item) const {
    ListItem i{};
    i.mask = LVIF_PARAM;
    i.iItem = item;
    // Zero stands for a failed look-up as well as for an item whose data is zero.
    if (!SendW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&i))) return 0;
    return static_cast<DWORD_PTR>(i.lParam);
}
BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask) {
    ListItem i{};
    i.state = state;
    i.stateMask = mask;
    // Only the bits set in mask change, and an item of -1 applies the change to all items.
    return static_cast<BOOL>(
        SendW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&i)));
}
int CListCtrl::GetNextItem(int item, int flags) const {
    // Start with -1 and pass each answer back in to visit every match; -1 comes back when none is
    // left.
    return static_cast<int>(
        SendW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(item), MAKELPARAM(flags, 0)));
}
int CListCtrl::GetItemCount() const {
    return static_cast<int>(SendW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}
BOOL CListCtrl::DeleteItem(int item) {
    return static_cast<BOOL>(SendW(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(item), 0));
}
BOOL CListCtrl::DeleteAllItems() {
    return static_cast<BOOL>(SendW(m_hWnd, LVM_DELETEALLITEMS, 0, 0));
}
BOOL CListCtrl::SortItems(PFNLVCOMPARE compare, DWORD_PTR data) {
    // The compare function receives the values stored by SetItemData, not the item indexes, so set
    // the data before sorting.
    return static_cast<BOOL>(SendW(m_hWnd, LVM_SORTITEMS, data, reinterpret_cast<LPARAM>(compare)));
}

// ---- CProgressCtrl

void CProgressCtrl::SetRange(short lower, short upper) {
    SendW(m_hWnd, PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
}
int CProgressCtrl::SetPos(int pos) {
    // Answers the position before the change, as OffsetPos and StepIt do.
    return static_cast<int>(SendW(m_hWnd, PBM_SETPOS, static_cast<WPARAM>(pos), 0));
}
int CProgressCtrl::GetPos() const {
    return static_cast<int>(SendW(m_hWnd, PBM_GETPOS, 0, 0));
}
int CProgressCtrl::OffsetPos(int delta) {
    return static_cast<int>(SendW(m_hWnd, PBM_DELTAPOS, static_cast<WPARAM>(delta), 0));
}
int CProgressCtrl::SetStep(int step) {
    return static_cast<int>(SendW(m_hWnd, PBM_SETSTEP, static_cast<WPARAM>(step), 0));
}
int CProgressCtrl::StepIt() {
    // Advances by the amount from SetStep; past the upper end the bar starts again from the lower
    // one.
    return static_cast<int>(SendW(m_hWnd, PBM_STEPIT, 0, 0));
}

// ---- CSpinButtonCtrl

void CSpinButtonCtrl::SetRange(short lower, short upper) {
    // The spin button wants upper in the low word, the reverse of the progress bar: a range of 0
    // to 100 sends 100 low and 0 high. GetRange unpacks it in the same order.
    SendW(m_hWnd, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    LRESULT r = SendW(m_hWnd, UDM_GETRANGE, 0, 0);
    // Going through short brings back the sign: 0xFFFB becomes -5, not 65531.
    lower = static_cast<short>(HIWORD(r));
    upper = static_cast<short>(LOWORD(r));
}
int CSpinButtonCtrl::SetPos(int pos) {
    return static_cast<short>(
        LOWORD(SendW(m_hWnd, UDM_SETPOS, 0, MAKELPARAM(static_cast<short>(pos), 0))));
}
int CSpinButtonCtrl::GetPos() const {
    return static_cast<int>(SendW(m_hWnd, UDM_GETPOS, 0, 0));
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    HWND previous =
        static_cast<HWND>(SendW(m_hWnd, UDM_SETBUDDY, buddy != nullptr ? buddy->m_hWnd : 0, 0));
    return CWnd::FromHandle(previous);
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
    return CWnd::FromHandle(static_cast<HWND>(SendW(m_hWnd, UDM_GETBUDDY, 0, 0)));
}

AFX_END_NAMESPACE
