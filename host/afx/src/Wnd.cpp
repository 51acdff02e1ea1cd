// CWnd: the handle map, subclassing, message routing through the message maps, and the window
// calls of the framework.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "afx/afxwin.h"
#include "afxos.h"

// Ties windows to CWnd objects and brings them their messages. SubclassWindow enters the object in
// a process-wide map and installs AfxWndProc, which finds the object for each message and calls
// its WindowProc. OnWndMsg looks for a handler, and what none takes goes on to the window's
// earlier procedure, kept in m_pfnSuper, or to the system's default. FromHandle gives windows
// without such an object a temporary one, private to the thread, that receives no messages.
// WM_NCDESTROY parts object and window.
AFX_BEGIN_NAMESPACE

namespace {

// The permanent objects: windows attached to an object of the program's.
struct HandleMap {
    std::mutex lock;
    std::unordered_map<HWND, CWnd*> windows;
};

HandleMap& Handles() {
    // Never destroyed, so CWnd objects with static lifetime can still look themselves up in their
    // destructors at exit.
    static auto* map = new HandleMap;
    return *map;
}

// The temporary objects of this thread, one per window looked up; a window's object is dropped
// once the window is gone (checked whenever another is added) or the thread ends.
thread_local std::unordered_map<HWND, std::unique_ptr<CWnd>> t_temporaries;

// The message being handled on this thread, for Default().
thread_local MSG t_current{};

void ReadText(HWND hwnd, CString& text) {
    // The length leaves out the terminator, which GetText's limit includes: 5 characters need
    // GetBuffer(5) and a limit of 6.
    int length = GetWindowTextLengthW(hwnd);
    afxos::GetText(hwnd, text.GetBuffer(length), length + 1);
    text.ReleaseBuffer();
}

}  // namespace

CWnd::CWnd() = default;

// These are position markers for SetWindowPos, not windows; the destructor destroys only a window
// the map records for the object.
const CWnd CWnd::wndTop(HWND_TOP);
const CWnd CWnd::wndBottom(HWND_BOTTOM);
const CWnd CWnd::wndTopMost(HWND_TOPMOST);
const CWnd CWnd::wndNoTopMost(HWND_NOTOPMOST);

CWnd::~CWnd() {
    // The window must not reach this object's handlers any more: it goes back to its own
    // procedure before it is destroyed.
    if (m_hWnd != 0 && FromHandlePermanent(m_hWnd) == this) {
        // Temporary objects do not get here, as the map does not list them, so dropping one leaves
        // its window alone. UnsubclassWindow also removes the map entry, so the destruction below
        // no longer calls this object's PostNcDestroy.
        HWND hwnd = UnsubclassWindow();
        if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
    }
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    // The lock covers the lookup only; it does not keep the returned object alive.
    std::lock_guard<std::mutex> guard(Handles().lock);
    auto it = Handles().windows.find(hwnd);
    return it == Handles().windows.end() ? nullptr : it->second;
}

CWnd* CWnd::FromHandle(HWND hwnd) {
    if (hwnd == 0) return nullptr;
    if (CWnd* permanent = FromHandlePermanent(hwnd)) return permanent;
    auto it = t_temporaries.find(hwnd);
    if (it != t_temporaries.end()) return it->second.get();
    // Runs only when a new object is needed, so repeated lookups of a live window give the same
    // pointer.
    for (auto dead = t_temporaries.begin(); dead != t_temporaries.end();)
        dead = IsWindow(dead->first) ? std::next(dead) : t_temporaries.erase(dead);
    auto temporary = std::make_unique<CWnd>();
    // Set directly rather than by Attach, which would enter the object in the permanent map.
    temporary->m_hWnd = hwnd;
    return t_temporaries.emplace(hwnd, std::move(temporary)).first->second.get();
}

BOOL CWnd::Attach(HWND hwnd) {
    if (hwnd == 0 || m_hWnd != 0) return FALSE;
    {
        std::lock_guard<std::mutex> guard(Handles().lock);
        // emplace does not replace an entry, so a window that already belongs to an object is
        // refused and keeps it.
        if (!Handles().windows.emplace(hwnd, this).second) return FALSE;
    }
    m_hWnd = hwnd;
    // From here FromHandle gives the permanent object; pointers to this thread's temporary one for
    // the window are no longer valid.
    t_temporaries.erase(hwnd);
    return TRUE;
}

HWND CWnd::Detach() {
    HWND hwnd = m_hWnd;
    if (hwnd == 0) return 0;
    {
        std::lock_guard<std::mutex> guard(Handles().lock);
        auto it = Handles().windows.find(hwnd);
        // The entry goes only if it is this object's own: detaching a temporary object must not
        // unregister the permanent one.
        if (it != Handles().windows.end() && it->second == this) Handles().windows.erase(it);
    }
    m_hWnd = 0;
    return hwnd;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
    // Attached before the procedure is exchanged, so that AfxWndProc finds the object from the
    // first message on.
    if (!IsWindow(hwnd) || !Attach(hwnd)) return FALSE;
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    // Saving AfxWndProc as its own predecessor would make DefWindowProc call back into it without
    // end. In that case m_pfnSuper stays null and the system's default is used.
    if (old != AfxWndProc) {
        m_pfnSuper = old;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
    }
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    if (parent == nullptr) return FALSE;
    return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    // The procedure is put back before Detach, which clears m_hWnd.
    if (m_hWnd != 0 && m_pfnSuper != nullptr)
        SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    return Detach();
}

BOOL CWnd::DestroyWindow() {
    return m_hWnd != 0 && ::DestroyWindow(m_hWnd);
}

LRESULT CALLBACK AfxWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
    if (wnd == nullptr) return afxos::DefProc(hwnd, message, wParam, lParam);
    // Handlers can cause further messages before they return. If a WM_COMMAND handler sets a text,
    // WM_SETTEXT becomes current for a while; restoring the outer message lets a later Default()
    // in the first handler pass on WM_COMMAND again.
    MSG outer = t_current;
    t_current = MSG{hwnd, message, wParam, lParam, 0, {0, 0}};
    LRESULT result = wnd->WindowProc(message, wParam, lParam);
    t_current = outer;
    // Must stay the last use of wnd, since PostNcDestroy may delete the object; the result is held
    // in a local.
    if (message == WM_NCDESTROY) wnd->OnNcDestroyed();
    return result;
}

void CWnd::OnNcDestroyed() {
    // The application's main window is gone: the program's loop ends.
    if (CWinApp* app = AfxGetApp(); app != nullptr && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        PostQuitMessage(0);
    }
    // The old procedure is forgotten without being put back, because the window is already going.
    m_pfnSuper = nullptr;
    Detach();
    // Comes last so that an override may delete the object.
    PostNcDestroy();
}

void CWnd::PostNcDestroy() {}

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM && lParam != 0) {
        // An owner-drawn control that has an object of its own draws itself.
        CWnd* control = FromHandlePermanent(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem);
        if (control != nullptr && control != this &&
            control->OnChildNotify(message, wParam, lParam, result))
            return TRUE;
    }
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC && lParam != 0) {
        // A control with an object of its own may choose its colours itself.
        CWnd* control = FromHandlePermanent(static_cast<HWND>(lParam));
        if (control != nullptr && control != this &&
            control->OnChildNotify(message, wParam, lParam, result))
            return TRUE;
    }
    // Commands and notifications are matched by control id and code, not by message alone, so each
    // has its own route. A FALSE from here on sends the message to DefWindowProc.
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY) {
        LRESULT answer = 0;
        if (!OnNotify(wParam, lParam, &answer)) return FALSE;
        *result = answer;
        return TRUE;
    }
    const AFX_MSGMAP_ENTRY* e = FindEntry(message, 0, 0);
    if (e == nullptr) return FALSE;
    // A handler may decline by returning FALSE; its answer is kept apart so that *result changes
    // only when the message was taken.
    LRESULT answer = 0;
    if (!e->pfn(this, wParam, lParam, &answer)) return FALSE;
    *result = answer;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The id is in the low word and the code in the high one: 0x00010066 with no control is
    // accelerator 0x66, and its code 1 becomes 0.
    UINT id = LOWORD(wParam);
    int code = HIWORD(wParam);
    // An accelerator's command (code 1 from no control) is routed as a menu command.
    if (code == 1 && lParam == 0) code = 0;
    return OnCmdMsg(id, code, wParam, lParam);
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header == nullptr) return FALSE;
    const AFX_MSGMAP_ENTRY* e =
        FindEntry(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom));
    // The handler receives the sender's id from the header in place of wParam.
    return e != nullptr && e->pfn(this, header->idFrom, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its built-in behaviour through this call, for example a button
    // that still draws and clicks.
    if (m_pfnSuper != nullptr) return afxos::CallProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return afxos::DefProc(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Passes on the message as it arrived, so changes a handler made to its own arguments have no
    // effect. Outside any message t_current is all zero, which is WM_NULL.
    return DefWindowProc(t_current.message, t_current.wParam, t_current.lParam);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    // Only the colour messages are answered here; for WM_DRAWITEM this returns FALSE, and the
    // parent goes on with its own handling.
    if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) return FALSE;
    // The whole range of colour messages shares one map entry, and the kind of control goes to the
    // handler as an offset in lParam: WM_CTLCOLORSTATIC (0x138) less WM_CTLCOLORMSGBOX (0x132)
    // gives 6.
    const AFX_MSGMAP_ENTRY* e = FindEntry(WM_REFLECT_BASE + WM_CTLCOLOR, 0, 0);
    return e != nullptr && e->pfn(this, wParam, message - WM_CTLCOLORMSGBOX, result);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    // FALSE lets CWinApp::Run ask the parents next and then dispatch the message.
    return FALSE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    // A failed exchange leaves DoDataExchange by exception, so the fields after it are not
    // visited. Nothing is rolled back, and exceptions of other types pass through to the caller.
    try {
        DoDataExchange(&dx);
    } catch (const afxos::DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

// This and the handlers below ignore their arguments and pass on the current message, so an
// override that calls its base version gets the window's normal behaviour.
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnSysCommand(UINT, LPARAM) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnActivate(UINT, CWnd*, BOOL) {
    Default();
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}

BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    // The default's answer must be returned: TRUE tells the system that the cursor has been set.
    return static_cast<BOOL>(Default());
}

LRESULT CWnd::OnNcHitTest(CPoint) {
    return Default();
}

void CWnd::OnMove(int, int) {
    Default();
}

void CWnd::OnContextMenu(CWnd*, CPoint) {
    Default();
}

// ---- Window calls

CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}
int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}
CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

void CWnd::SetWindowText(LPCTSTR text) {
    afxos::SetText(m_hWnd, text);
}
int CWnd::GetWindowText(LPTSTR buffer, int max) const {
    return afxos::GetText(m_hWnd, buffer, max);
}
void CWnd::GetWindowText(CString& text) const {
    ReadText(m_hWnd, text);
}
int CWnd::GetWindowTextLength() const {
    // Reads the text and counts it, so the length is in the build's own characters.
    CString text;
    GetWindowText(text);
    return text.GetLength();
}
void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    afxos::SetText(::GetDlgItem(m_hWnd, id), text);
}
int CWnd::GetDlgItemText(int id, CString& text) const {
    ReadText(::GetDlgItem(m_hWnd, id), text);
    return text.GetLength();
}
void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    CString text;
    // The sign affects only how the same bits are printed: 0xFFFFFFFF gives "-1" when signed and
    // "4294967295" when not.
    text.Format(isSigned ? _T("%d") : _T("%u"), value);
    SetDlgItemText(id, text);
}
UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    CString text;
    GetDlgItemText(id, text);
    int signedValue = 0;
    UINT value = 0;
    bool ok = isSigned ? afxos::ParseInt(text, signedValue) : afxos::ParseUInt(text, value);
    // A negative number travels in the unsigned result: "-5" returns 4294967291, which is -5 again
    // when cast to int. As a failure returns 0, only *translated tells it from a real 0.
    if (isSigned) value = static_cast<UINT>(signedValue);
    if (translated != nullptr) *translated = ok;
    return ok ? value : 0;
}
void CWnd::CheckDlgButton(int id, UINT check) {
    ::CheckDlgButton(m_hWnd, id, check);
}
UINT CWnd::IsDlgButtonChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::ShowWindow(int cmdShow) {
    return ::ShowWindow(m_hWnd, cmdShow);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A null insertAfter means the top, so the window is raised unless flags holds SWP_NOZORDER.
    return ::SetWindowPos(m_hWnd, insertAfter != nullptr ? insertAfter->m_hWnd : HWND_TOP, x, y, cx,
                          cy, flags);
}
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::GetWindowRect(LPRECT rect) const {
    ::GetWindowRect(m_hWnd, rect);
}
void CWnd::GetClientRect(LPRECT rect) const {
    ::GetClientRect(m_hWnd, rect);
}
void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}
void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) {
    // With a null proc the timer arrives as WM_TIMER through the message map.
    return ::SetTimer(m_hWnd, id, elapse, proc);
}
BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return afxos::Send(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) const {
    return afxos::Post(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return afxos::Send(::GetDlgItem(m_hWnd, id), message, wParam, lParam);
}
int CWnd::MessageBox(LPCTSTR text, LPCTSTR caption, UINT type) {
    // Held in a local so that the text of AppCaption's temporary result lasts while the box is
    // open.
    std::basic_string<TCHAR> title = caption != nullptr ? caption : afxos::AppCaption();
    return afxos::Box(m_hWnd, text, title.c_str(), type);
}

AFX_END_NAMESPACE
