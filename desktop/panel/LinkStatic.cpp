// The link control.
#include "LinkStatic.h"

#include <string>

#include "afx/afxmsg.h"

namespace {

// The hand cursor, copied once for the process from the help program's resources; tried once.
HCURSOR g_hHandCursor = 0;
bool g_bHandCursorTried = false;

constexpr WORD kHandCursor = 106;

// The tried flag is set before the first attempt, so a failure is remembered too: later calls
// return 0 at once and do not load the program again.
HCURSOR HandCursor() {
    if (g_bHandCursorTried) return g_hHandCursor;
    g_bHandCursorTried = true;
    char folder[MAX_PATH] = {};
    if (GetWindowsDirectoryA(folder, sizeof folder) == 0) return 0;
    const std::string file = std::string(folder) + "\\winhlp32.exe";
    HMODULE module = LoadLibraryA(file.c_str());
    if (module == 0) return 0;
    // The loaded cursor belongs to the module and goes with it. The copy is what stays valid after
    // FreeLibrary.
    if (HCURSOR cursor = LoadCursorA(module, MAKEINTRESOURCEA(kHandCursor)))
        g_hHandCursor = CopyCursor(cursor);
    FreeLibrary(module);
    return g_hHandCursor;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLinkStatic, CStatic)
ON_WM_CTLCOLOR_REFLECT()
ON_WM_SETCURSOR()
ON_WM_NCHITTEST()
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CLinkStatic::CLinkStatic(LPCSTR link, BOOL autoDelete)
    : m_link(link != nullptr ? link : ""), m_bAutoDelete(autoDelete) {}

// Answers the colour request reflected from the parent. Returning 0 for other kinds of static,
// such as icons, leaves them to the parent's own colours.
HBRUSH CLinkStatic::CtlColor(CDC* dc, UINT) {
    const LONG kind = GetWindowLongA(m_hWnd, GWL_STYLE) & SS_TYPEMASK;
    if (kind != SS_LEFT && kind != SS_CENTER && kind != SS_RIGHT) return 0;
    if (m_font.m_hObject == 0) {
        HFONT shown = static_cast<HFONT>(SendMessage(WM_GETFONT));
        LOGFONTA logical{};
        // WM_GETFONT gives 0 when the control was never given a font.
        if (shown == 0) shown = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        ::GetObjectA(shown, sizeof logical, &logical);
        logical.lfUnderline = TRUE;
        m_font.CreateFontIndirect(&logical);
    }
    dc->SelectObject(&m_font);
    dc->SetTextColor(m_colour);
    dc->SetBkMode(TRANSPARENT);
    return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
}

BOOL CLinkStatic::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message) {
    HCURSOR hand = HandCursor();
    if (hand == 0) return CStatic::OnSetCursor(wnd, hitTest, message);
    ::SetCursor(hand);
    return TRUE;
}

// A static without SS_NOTIFY reports itself transparent, and the mouse messages then go to the
// window beneath. HTCLIENT is what lets the cursor and click handlers here run.
LRESULT CLinkStatic::OnNcHitTest(CPoint) {
    return HTCLIENT;
}

void CLinkStatic::OnLButtonDown(UINT, CPoint) {
    // The window text is kept as the address from the first click on, so a later change of the
    // text does not change what is opened.
    if (m_link.IsEmpty()) GetWindowText(m_link);
    if (m_link.IsEmpty()) return;
    HINSTANCE result = ShellExecuteA(0, "open", m_link, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecute reports success by a value above 32. On failure the link keeps its colour.
    if (static_cast<INT_PTR>(result) <= 32) {
        MessageBeep(0);
        return;
    }
    m_colour = LINK_VISITED_COLOUR;
    Invalidate();
}

// The deletion comes last because no member may be touched after it. With m_bAutoDelete set, the
// object must have been made with new.
void CLinkStatic::PostNcDestroy() {
    CStatic::PostNcDestroy();
    if (m_bAutoDelete) delete this;
}
