// The control operations of the settings pages.
#include "PageControls.h"

#include <cstdio>
#include <vector>

#include "Branding.h"
#include "PanelRegistry.h"
#include "PanelState.h"

namespace {

// Moves the focus on when `control` has it, as the dialog manager does for Tab.
void PassFocusOn(CWnd* dialog, CWnd* control) {
    // The comparison is between CWnd pointers, which works because MFC hands back the same wrapper
    // object for a handle it already has in its map.
    if (CWnd::GetFocus() != control) return;
    if (auto* page = dynamic_cast<CDialog*>(dialog)) page->NextDlgCtrl();
}

}  // namespace

void EnableControl(CWnd* dialog, int control, BOOL enable) {
    CWnd* item = dialog != nullptr ? dialog->GetDlgItem(control) : nullptr;
    if (item == nullptr) return;
    // The focus has to leave before the control is disabled: a disabled window that still holds it
    // leaves the keyboard with nowhere to go in the page.
    if (!enable) PassFocusOn(dialog, item);
    item->EnableWindow(enable);
}

void HideControl(CWnd* dialog, int control) {
    CWnd* item = dialog != nullptr ? dialog->GetDlgItem(control) : nullptr;
    if (item == nullptr) return;
    PassFocusOn(dialog, item);
    item->ShowWindow(SW_HIDE);
}

void FocusControl(CWnd* dialog, int control) {
    auto* page = dynamic_cast<CDialog*>(dialog);
    CWnd* item = dialog != nullptr ? dialog->GetDlgItem(control) : nullptr;
    // GotoDlgCtrl goes through the dialog manager, so the default button follows the focus and an
    // edit's text is selected, which a bare SetFocus would not do.
    if (page != nullptr && item != nullptr) page->GotoDlgCtrl(item);
}

CString PanelText(UINT id, int size) {
    // A size of 0 or less still gets one zeroed byte: LoadPanelText then returns without touching
    // the buffer, and the result is the empty text.
    std::vector<char> text(static_cast<size_t>(size > 0 ? size : 1), '\0');
    LoadPanelText(id, text.data(), size);
    return CString(text.data());
}

void SetPageTitle(CPropertyPage* page, UINT id) {
    // Null when the parent has no permanent wrapper or is not a property sheet; the tab is then
    // left alone.
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(::GetParent(*page)));
    if (sheet == nullptr) return;
    CTabCtrl* tab = sheet->GetTabControl();
    const int index = sheet->GetPageIndex(page);
    if (tab == nullptr || index < 0) return;
    // The item below only points at this string's characters, so it must live until SetItem has
    // returned.
    CString title = PanelText(id);
    TCITEM item{};
    item.mask = TCIF_TEXT;
    item.pszText = const_cast<LPTSTR>(static_cast<LPCTSTR>(title));
    tab->SetItem(index, &item);
}

void SetControlText(CWnd* dialog, int control, UINT id, int size) {
    dialog->SetDlgItemText(control, PanelText(id, size));
}

void SetBrandedControlText(CWnd* dialog, int control, UINT id) {
    char text[500];
    LoadBrandedText(id, text, sizeof text);
    dialog->SetDlgItemText(control, text);
}

void ShowRangeMessage(const char* format, int a, int b, int c) {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b, c);
    PanelMessageBox(text, MB_ICONEXCLAMATION);
}

void PostToClient(UINT message, WPARAM wParam) {
    HWND client = FindWindowA(nullptr, "hvclient");
    if (client != 0) PostMessageA(client, message, wParam, 0);
}

void ReadClientInt(LPCSTR valueName, int& value) {
    DWORD read = 0;
    if (ReadClientDword(valueName, &read)) value = static_cast<int>(read);
}

void ReadClientTrimmed(LPCSTR valueName, CString& value) {
    ReadClientString(valueName, value);
    value.Trim();
}

void ChangedValueWriter::Text(LPCSTR valueName, const CString& value, const CString& snapshot) {
    // Once a write fails, ok_ stays false and later calls stop at the first test. If the second of
    // three changed values fails, the third is not attempted and Result answers 0.
    if (ok_ && value != snapshot) ok_ = WriteClientString(valueName, value) != 0;
}

void ChangedValueWriter::Number(LPCSTR valueName, int value, int snapshot) {
    if (ok_ && value != snapshot) ok_ = WriteClientDword(valueName, static_cast<DWORD>(value)) != 0;
}
