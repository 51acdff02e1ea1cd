// CTabCtrl: the tab control's messages on the window it is attached to (by DDX_Control,
// SubclassDlgItem, Attach or a property sheet). Items are records of the build's text width;
// indexes and answers are the control's.
#pragma once

#include "afx/afxwin.h"

AFX_BEGIN_NAMESPACE

#ifdef UNICODE
typedef TCITEMW TCITEM;
#else
typedef TCITEMA TCITEM;
#endif

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)

public:
    // The new tab's index, -1 on failure.
    LONG InsertItem(int item, LPCTSTR text);
    LONG InsertItem(int item, TCITEM* tabItem);
    BOOL SetItem(int item, TCITEM* tabItem);
    BOOL GetItem(int item, TCITEM* tabItem) const;
    int GetItemCount() const;
    int GetCurSel() const;
    // The tab selected before, -1 on failure; tells no one, as the control's own message.
    int SetCurSel(int item);
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    BOOL GetItemRect(int item, LPRECT rect) const;
    // Between the control's rectangle (larger TRUE) and its display area.
    void AdjustRect(BOOL larger, LPRECT rect);
};

AFX_END_NAMESPACE
