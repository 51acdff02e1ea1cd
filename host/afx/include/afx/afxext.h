// CCeCommandBar: a Windows CE command bar as the framework's dialogs and frames build it, over
// the host's CommandBar_ calls: its menu, the adornments, and the buttons of a bar resource
// (the TOOLBAR of a resource script with the bitmap of the same id).
#pragma once

#include "afx/afxwin.h"

// Bar styles (kept by the object, as the framework's bars keep them).
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L

AFX_BEGIN_NAMESPACE

class CCeCommandBar : public CWnd {
    DECLARE_DYNAMIC(CCeCommandBar)

public:
    // The bar of the parent with the control id; `style` is the bar's window style (it stays a
    // visible child) and its low word its first bar style. The bar's images and menu come from
    // the resource handle.
    BOOL CreateEx(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = AFX_IDW_TOOLBAR);
    BOOL InsertMenuBar(UINT menuId, int button = 0);
    BOOL AddAdornments(DWORD flags = 0);
    // The buttons of the bar resource `id`, after those already there: a separator for each 0,
    // the images of bitmap `id` in order for the rest. FALSE when either resource is missing
    // or they disagree.
    BOOL LoadToolBar(UINT id);
    // The same with the images of bitmap `bitmapId`.
    BOOL LoadToolBar(UINT id, UINT bitmapId);
    DWORD GetBarStyle() const { return m_dwBarStyle; }
    void SetBarStyle(DWORD style) { m_dwBarStyle = style; }
    int Height() const;
    // Shows or hides the button of a command (TB_HIDEBUTTON).
    BOOL HideButton(UINT id, BOOL hide = TRUE);

private:
    DWORD m_dwBarStyle = 0;
};

AFX_END_NAMESPACE
