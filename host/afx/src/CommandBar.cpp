// CCeCommandBar over the host's command bar.
#include <vector>

#include "afx/afxext.h"

// Creates a command bar window, attaches it to the object and fills it with menus, adornments and
// toolbar buttons. CreateEx has to succeed first, because the other methods work on m_hWnd.
// LoadToolBar turns a resource into button records, adds their images, then adds the buttons.
AFX_BEGIN_NAMESPACE

IMPLEMENT_DYNAMIC(CCeCommandBar, CWnd)

BOOL CCeCommandBar::CreateEx(CWnd* parent, DWORD style, UINT id) {
    // An object holds one window at a time, so a second call fails.
    if (parent == nullptr || m_hWnd != 0) return FALSE;
    HWND bar = CommandBar_Create(AfxGetResourceHandle(), parent->m_hWnd, static_cast<int>(id));
    if (bar == 0) return FALSE;
    SetWindowLongW(bar, GWL_STYLE, static_cast<LONG>(style | WS_CHILD | WS_VISIBLE));
    m_dwBarStyle = style & 0xFFFF;
    return Attach(bar);
}

BOOL CCeCommandBar::InsertMenuBar(UINT menuId, int button) {
    return CommandBar_InsertMenubar(m_hWnd, AfxGetResourceHandle(), static_cast<WORD>(menuId),
                                    static_cast<WORD>(button));
}

BOOL CCeCommandBar::AddAdornments(DWORD flags) {
    return CommandBar_AddAdornments(m_hWnd, flags, 0);
}

BOOL CCeCommandBar::LoadToolBar(UINT id) {
    return LoadToolBar(id, id);
}

BOOL CCeCommandBar::LoadToolBar(UINT id, UINT bitmapId) {
    // WORD version 1, image width, image height, count, then the commands (0: a separator).
    HINSTANCE module = AfxGetResourceHandle();
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(241));
    if (found == 0) return FALSE;
    const auto* words = static_cast<const WORD*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    // The header is four WORDs, or 8 bytes; three entries need 14 bytes in all.
    if (words == nullptr || size < 8 || words[0] != 1 || size < 8u + 2u * words[3]) return FALSE;
    std::vector<TBBUTTON> buttons;
    int images = 0;
    for (WORD i = 0; i < words[3]; ++i) {
        TBBUTTON b{};
        b.idCommand = words[4 + i];
        b.fsState = TBSTATE_ENABLED;
        if (b.idCommand == 0) {
            b.fsStyle = TBSTYLE_SEP;
        } else {
            // Separators use no image: commands 10, 0, 11 give images 0 and 1 to the two real
            // buttons.
            b.iBitmap = images++;
        }
        buttons.push_back(b);
    }
    if (images > 0) {
        int first = CommandBar_AddBitmap(m_hWnd, module, static_cast<int>(bitmapId), images,
                                         words[1], words[2]);
        if (first < 0) return FALSE;
        // The images were numbered from zero, but the bar may hold others already: with first at
        // 15, images 0 and 1 become 15 and 16. Separators stay as they are.
        for (TBBUTTON& b : buttons)
            if (b.idCommand != 0) b.iBitmap += first;
    }
    return CommandBar_AddButtons(m_hWnd, static_cast<UINT>(buttons.size()), buttons.data());
}

int CCeCommandBar::Height() const {
    return CommandBar_Height(m_hWnd);
}

BOOL CCeCommandBar::HideButton(UINT id, BOOL hide) {
    return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, id, MAKELPARAM(hide ? 1 : 0, 0)));
}

AFX_END_NAMESPACE
