// CFrameWnd, and the window classes through which the framework takes over the windows it makes.
//
// A window made by Create belongs to its object from its first message on: the class's procedure
// attaches the object that this thread is making (WM_NCCREATE and WM_CREATE already reach its
// message map) and hands the window on to AfxWndProc for good.
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "afx/afxwin.h"
#include "afxos.h"

AFX_BEGIN_NAMESPACE

namespace {

// The object whose window this thread is making.
thread_local CWnd* t_making = nullptr;

LRESULT CALLBACK TakeOverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* making = t_making;
    if (making != nullptr && CWnd::FromHandlePermanent(hwnd) == nullptr) {
        t_making = nullptr;
        making->Attach(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc));
        return AfxWndProc(hwnd, message, wParam, lParam);
    }
    return afxos::DefProc(hwnd, message, wParam, lParam);
}

struct ClassNames {
    std::mutex lock;
    std::map<std::u16string, std::basic_string<TCHAR>> byName;  // node-based: names stay put
};

ClassNames& Classes() {
    static auto* classes = new ClassNames;
    return *classes;
}

}  // namespace

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    char name[80];
    std::snprintf(name, sizeof name, "Afx:%x:%x:%x:%x", classStyle, static_cast<unsigned>(cursor),
                  static_cast<unsigned>(background), static_cast<unsigned>(icon));
    std::u16string wide(name, name + std::strlen(name));
    std::lock_guard<std::mutex> guard(Classes().lock);
    auto found = Classes().byName.find(wide);
    if (found != Classes().byName.end()) return found->second.c_str();
    // The class, like the window, is of the build's text width: its messages come so.
    const std::basic_string<TCHAR> className = afxos::FromWide(wide);
#ifdef UNICODE
    WNDCLASSW wc{};
#else
    WNDCLASSA wc{};
#endif
    wc.style = classStyle;
    wc.lpfnWndProc = TakeOverProc;
    wc.hInstance = AfxGetInstanceHandle();
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = className.c_str();
#ifdef UNICODE
    if (RegisterClassW(&wc) == 0) return nullptr;
#else
    if (RegisterClassA(&wc) == 0) return nullptr;
#endif
    return Classes().byName.emplace(wide, afxos::FromWide(wide)).first->second.c_str();
}

// ---- CWnd's part

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}

// ---- CFrameWnd

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_SETFOCUS()
ON_WM_SIZE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() = default;

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD defaultStyle, CWnd* parent, void*) {
    m_nIDHelp = nIDResource;
    m_dwFrameStyle = defaultStyle & (FWS_ADDTOTITLE | FWS_PREFIXTITLE | FWS_SNAPTOBARS);
    CString title;
    title.LoadString(nIDResource);
    int line = title.Find(_T('\n'));
    m_strTitle = line < 0 ? title : title.Left(line);
    if (!Create(nullptr, m_strTitle, defaultStyle & ~m_dwFrameStyle, nullptr, parent)) return FALSE;
    OnUpdateFrameTitle((m_dwFrameStyle & FWS_ADDTOTITLE) != 0);
    return TRUE;
}

BOOL CFrameWnd::Create(LPCTSTR className, LPCTSTR title, DWORD style, const RECT* rect,
                       CWnd* parent, DWORD exStyle) {
    if (m_hWnd != 0) return FALSE;
    CREATESTRUCT cs{};
    cs.hInstance = AfxGetInstanceHandle();
    cs.hwndParent = parent != nullptr ? parent->m_hWnd : 0;
    cs.style = static_cast<LONG>(style);
    cs.dwExStyle = exStyle;
    cs.lpszName = title;
    cs.lpszClass = className;
    cs.x = cs.cx = CW_USEDEFAULT;
    if (rect != nullptr) {
        cs.x = rect->left;
        cs.y = rect->top;
        cs.cx = rect->right - rect->left;
        cs.cy = rect->bottom - rect->top;
    }
    if (!PreCreateWindow(cs)) return FALSE;
    if (m_strTitle.IsEmpty() && cs.lpszName != nullptr) m_strTitle = cs.lpszName;
    t_making = this;
#ifdef UNICODE
    HWND hwnd = CreateWindowExW(
#else
    HWND hwnd = CreateWindowExA(
#endif
        cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
        cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    t_making = nullptr;
    // A class that is not the framework's leaves the window unattached: it is not the frame's.
    if (hwnd != 0 && m_hWnd != hwnd) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    return hwnd != 0;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.lpszClass == nullptr)
        cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, 0, GetSysColorBrush(COLOR_WINDOW), 0);
    return cs.lpszClass != nullptr;
}

int CFrameWnd::OnCreate(LPCREATESTRUCT create) {
    return CWnd::OnCreate(create);
}

void CFrameWnd::SetActiveView(CWnd* view) {
    m_pViewActive = view;
    if (view != nullptr && m_hWnd != 0) RecalcLayout();
}

CWnd* CFrameWnd::GetActiveView() const {
    return m_pViewActive;
}

void CFrameWnd::RecalcLayout() {
    if (m_pViewActive == nullptr || m_pViewActive->m_hWnd == 0) return;
    RECT rc;
    GetClientRect(&rc);
    m_pViewActive->MoveWindow(0, 0, rc.right, rc.bottom);
}

void CFrameWnd::SetTitle(LPCTSTR title) {
    m_strTitle = title != nullptr ? title : _T("");
}

CString CFrameWnd::GetTitle() const {
    return m_strTitle;
}

void CFrameWnd::OnUpdateFrameTitle(BOOL) {
    if (m_hWnd != 0) SetWindowText(m_strTitle);
}

void CFrameWnd::OnSetFocus(CWnd* oldFocus) {
    if (m_pViewActive != nullptr && m_pViewActive->m_hWnd != 0) {
        m_pViewActive->SetFocus();
        return;
    }
    CWnd::OnSetFocus(oldFocus);
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    RecalcLayout();
}

void CFrameWnd::OnClose() {
    DestroyWindow();
}

void CFrameWnd::PostNcDestroy() {
    delete this;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) {
    if (CWnd::OnCmdMsg(nID, nCode, wParam, lParam)) return TRUE;
    if (m_pViewActive != nullptr && !m_inView) {
        m_inView = true;
        BOOL done = m_pViewActive->OnCmdMsg(nID, nCode, wParam, lParam);
        m_inView = false;
        if (done) return TRUE;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, wParam, lParam);
}

BOOL CFrameWnd::OnViewCmdMsg(UINT nID, int nCode, WPARAM wParam, LPARAM lParam) {
    // The frame handed the command to the view itself: it goes on from there.
    if (m_inView) return FALSE;
    if (CWnd::OnCmdMsg(nID, nCode, wParam, lParam)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->OnCmdMsg(nID, nCode, wParam, lParam);
}

AFX_END_NAMESPACE
