// CToolTipCtrl over the host's tool tip control. Texts go as UTF-16 in both builds.
#include <string>

#include "afx/afxctl.h"
#include "afxos.h"

// Creates a tool tip control and manages its tools by messages. The calls that add, change, read
// or delete a tool first build its record with ToolOf, and the control finds the tool again by the
// window and id in it. Later calls must therefore name the same window and id as AddTool did.
AFX_BEGIN_NAMESPACE

namespace {

// The record naming a tool: a whole control (no rectangle and no id: the control is the tool,
// kept for its parent) or an id within a window.
TOOLINFOW ToolOf(CWnd* wnd, LPCRECT rect, UINT_PTR toolId) {
    TOOLINFOW info{};
    info.cbSize = sizeof info;
    HWND hwnd = wnd != nullptr ? wnd->m_hWnd : 0;
    if (rect == nullptr && toolId == 0) {
        info.uFlags = TTF_IDISHWND;
        info.hwnd = ::GetParent(hwnd);
        info.uId = hwnd;
    } else {
        info.hwnd = hwnd;
        info.uId = toolId;
        if (rect != nullptr) info.rect = *rect;
    }
    info.hinst = AfxGetResourceHandle();
    return info;
}

}  // namespace

BOOL CToolTipCtrl::Create(CWnd* parent, DWORD style) {
    HWND hwnd =
        CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | style, 0, 0, 0, 0,
                        parent != nullptr ? parent->m_hWnd : 0, 0, AfxGetInstanceHandle(), nullptr);
    if (hwnd == 0) return FALSE;
    // Attach refuses when this object already holds a window; the new control is then destroyed,
    // as no object would own it.
    if (!Attach(hwnd)) {
        ::DestroyWindow(hwnd);
        return FALSE;
    }
    return TRUE;
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, LPCTSTR text, LPCRECT rect, UINT_PTR toolId) {
    TOOLINFOW info = ToolOf(wnd, rect, toolId);
    // The control subclasses the tool's window and sees its mouse messages itself, so these tools
    // need no RelayEvent.
    info.uFlags |= TTF_SUBCLASS;
    // Declared outside the branch because lpszText points into it until SendMessageW returns.
    std::u16string wide;
    // The callback value is a marker, not a string: it is compared as a pointer and must not reach
    // Wide.
    if (text == LPSTR_TEXTCALLBACK) {
        info.lpszText = LPSTR_TEXTCALLBACKW;
    } else if (text != nullptr) {
        wide = afxos::Wide(text);
        info.lpszText = wide.data();
    }
    return static_cast<BOOL>(
        SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

BOOL CToolTipCtrl::AddTool(CWnd* wnd, UINT textId, LPCRECT rect, UINT_PTR toolId) {
    TOOLINFOW info = ToolOf(wnd, rect, toolId);
    info.uFlags |= TTF_SUBCLASS;
    // The control loads the string itself, from the module that ToolOf put in hinst.
    info.lpszText = MAKEINTRESOURCEW(textId);
    return static_cast<BOOL>(
        SendMessageW(m_hWnd, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)));
}

void CToolTipCtrl::DelTool(CWnd* wnd, UINT_PTR toolId) {
    TOOLINFOW info = ToolOf(wnd, nullptr, toolId);
    SendMessageW(m_hWnd, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId) {
    TOOLINFOW info = ToolOf(wnd, nullptr, toolId);
    std::u16string wide = afxos::Wide(text);
    info.lpszText = wide.data();
    SendMessageW(m_hWnd, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&info));
}

void CToolTipCtrl::GetText(CString& text, CWnd* wnd, UINT_PTR toolId) const {
    TOOLINFOW info = ToolOf(wnd, nullptr, toolId);
    // The control copies at most 79 characters and the terminator.
    char16_t buffer[80] = {};
    info.lpszText = buffer;
    SendMessageW(m_hWnd, TTM_GETTEXTW, 0, reinterpret_cast<LPARAM>(&info));
    // The buffer starts zeroed, so the text is empty if the control writes nothing.
    text = buffer;
}

int CToolTipCtrl::GetToolCount() const {
    return static_cast<int>(SendMessageW(m_hWnd, TTM_GETTOOLCOUNT, 0, 0));
}

void CToolTipCtrl::Activate(BOOL activate) {
    SendMessageW(m_hWnd, TTM_ACTIVATE, static_cast<WPARAM>(activate), 0);
}

void CToolTipCtrl::RelayEvent(LPMSG msg) {
    SendMessageW(m_hWnd, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(msg));
}

AFX_END_NAMESPACE
