// CBitmapButton: an owner-drawn button showing the bitmap of its state, loaded from the current
// resource module.
#include <string>

#include "afx/afxctl.h"
#include "afxos.h"

// Keeps up to four bitmap handles, which the object owns, and copies one of them to the button at
// each draw request. Loading by number or by caption ends in the LoadBitmaps that takes names,
// which drops the old set before filling the new one. The up bitmap is the base: without it
// nothing is drawn or resized, and it stands in for any state that has no bitmap.
AFX_BEGIN_NAMESPACE

namespace {

// A bitmap of the resource module by name or number (MAKEINTRESOURCE); 0 for none asked.
HBITMAP Load(LPCTSTR name, bool& missing) {
    if (name == nullptr) return 0;
    HBITMAP bitmap;
    // A number travels in the pointer itself (a value below 65536), so it must not be read as
    // text.
    if (IS_INTRESOURCE(name)) {
        bitmap =
            LoadBitmapW(AfxGetResourceHandle(),
                        MAKEINTRESOURCEW(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name))));
    } else {
        std::u16string wide = afxos::Wide(name);
        bitmap = LoadBitmapW(AfxGetResourceHandle(), wide.c_str());
    }
    if (bitmap == 0) missing = true;
    return bitmap;
}

}  // namespace

CBitmapButton::CBitmapButton() = default;

CBitmapButton::~CBitmapButton() {
    Free();
}

void CBitmapButton::Free() {
    for (HBITMAP* b : {&m_bitmap, &m_bitmapSel, &m_bitmapFocus, &m_bitmapDisabled}) {
        if (*b != 0) DeleteObject(*b);
        *b = 0;
    }
}

BOOL CBitmapButton::LoadBitmaps(LPCTSTR up, LPCTSTR down, LPCTSTR focus, LPCTSTR disabled) {
    Free();
    bool missing = false;
    m_bitmap = Load(up, missing);
    // The other three handles are still 0 here, since Free cleared them.
    if (m_bitmap == 0) return FALSE;
    m_bitmapSel = Load(down, missing);
    m_bitmapFocus = Load(focus, missing);
    m_bitmapDisabled = Load(disabled, missing);
    return missing ? FALSE : TRUE;
}

BOOL CBitmapButton::LoadBitmaps(UINT up, UINT down, UINT focus, UINT disabled) {
    // Id 0 becomes null, which Load skips without counting it as missing.
    auto name = [](UINT id) { return id == 0 ? nullptr : MAKEINTRESOURCE(id); };
    return LoadBitmaps(name(up), name(down), name(focus), name(disabled));
}

// The caption gives the resource names: "OK" loads OKU, OKD, OKF and OKX. The control stays
// subclassed even when FALSE comes from a missing up bitmap.
BOOL CBitmapButton::AutoLoad(UINT id, CWnd* parent) {
    if (!SubclassDlgItem(id, parent)) return FALSE;
    CString text;
    GetWindowText(text);
    // The up bitmap is the one that must be there.
    LoadBitmaps(text + _T("U"), text + _T("D"), text + _T("F"), text + _T("X"));
    if (m_bitmap == 0) return FALSE;
    SizeToContent();
    return TRUE;
}

void CBitmapButton::SizeToContent() {
    BITMAP bm{};
    if (m_bitmap == 0 || GetObjectW(m_bitmap, sizeof bm, &bm) == 0) return;
    SetWindowPos(nullptr, 0, 0, bm.bmWidth, bm.bmHeight,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CBitmapButton::DrawItem(LPDRAWITEMSTRUCT item) {
    if (item == nullptr || m_bitmap == 0) return;
    HBITMAP bitmap = m_bitmap;
    // Order matters: a pressed button that also has the focus shows the down bitmap.
    if ((item->itemState & ODS_SELECTED) && m_bitmapSel != 0) {
        bitmap = m_bitmapSel;
    } else if ((item->itemState & ODS_FOCUS) && m_bitmapFocus != 0) {
        bitmap = m_bitmapFocus;
    } else if ((item->itemState & ODS_DISABLED) && m_bitmapDisabled != 0) {
        bitmap = m_bitmapDisabled;
    }
    HDC memory = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(memory, bitmap);
    const RECT& r = item->rcItem;
    BitBlt(item->hDC, r.left, r.top, r.right - r.left, r.bottom - r.top, memory, 0, 0, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so Free relies on this.
    SelectObject(memory, old);
    DeleteDC(memory);
}

AFX_END_NAMESPACE
