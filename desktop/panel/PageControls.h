// Small control operations the settings pages share: enabling, hiding and focusing a control of
// a page by its id, and the page's tab title and control texts from the text library.
#pragma once

#include "afx/afxdlgs.h"

// When the control exists: a control being disabled that has the focus first passes it to the
// next control; then it is enabled or disabled.
void EnableControl(CWnd* dialog, int control, BOOL enable);
// When the control exists: a control that has the focus passes it on; then it is hidden.
void HideControl(CWnd* dialog, int control);
// Gives the control the focus as the dialog's current control.
void FocusControl(CWnd* dialog, int control);

// Text `id` of the text library, at most size-1 characters.
CString PanelText(UINT id, int size = 256);
// The page's tab in its sheet shows text `id`.
void SetPageTitle(CPropertyPage* page, UINT id);
// Control `control` of the dialog shows text `id` (cut to size-1 characters).
void SetControlText(CWnd* dialog, int control, UINT id, int size = 256);
// The same with the branded text `id` (LoadBrandedText, at most 499 characters).
void SetBrandedControlText(CWnd* dialog, int control, UINT id);

// A value brought back into its range, said in a box: `format` with its three numbers.
void ShowRangeMessage(const char* format, int a, int b, int c);

// Posts `message` (lParam 0) to the desktop client's window "hvclient" when there is
// one; nothing happens otherwise.
void PostToClient(UINT message, WPARAM wParam = 0);

// Client values into page members: each member changes only when its value could be read (a
// number as a 32-bit integer; a text trimmed at both ends).
void ReadClientInt(LPCSTR valueName, int& value);
void ReadClientTrimmed(LPCSTR valueName, CString& value);

// A page's save: each value is written only when it differs from its snapshot and every
// earlier write of this save succeeded.
class ChangedValueWriter {
public:
    void Text(LPCSTR valueName, const CString& value, const CString& snapshot);
    void Number(LPCSTR valueName, int value, int snapshot);
    // 1 when every write made succeeded.
    BOOL Result() const { return ok_ ? TRUE : FALSE; }

private:
    bool ok_ = true;
};
