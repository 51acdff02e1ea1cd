// The control classes: thin wrappers that send a control's own messages to the window they are
// attached to (by DDX_Control, SubclassDlgItem or Attach). Results are the controls' answers.
#pragma once

#include "afx/afxwin.h"
#include "host/win32.h"

AFX_BEGIN_NAMESPACE

class CStatic : public CWnd {
public:
    HBITMAP SetBitmap(HBITMAP bitmap);
    HBITMAP GetBitmap() const;
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;
};

class CButton : public CWnd {
public:
    // An owner-drawn button (BS_OWNERDRAW) is drawn here: its parent's framework object passes
    // the control's WM_DRAWITEM on to it. The default draws nothing.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    int GetCheck() const;
    void SetCheck(int check);
    UINT GetState() const;
    void SetState(BOOL highlight);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT style, BOOL redraw = TRUE);
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// An owner-drawn button that shows one of four bitmaps of the current resource module: up,
// down (pressed), focus and disabled; a state whose bitmap is not loaded shows the up one.
// LoadBitmaps again replaces all four. The object owns the bitmaps it loaded.
class CBitmapButton : public CButton {
public:
    CBitmapButton();
    ~CBitmapButton() override;

    // FALSE when the up bitmap (or another one named) cannot be loaded; the up bitmap must be
    // there for anything to show.
    BOOL LoadBitmaps(LPCTSTR up, LPCTSTR down = nullptr, LPCTSTR focus = nullptr,
                     LPCTSTR disabled = nullptr);
    BOOL LoadBitmaps(UINT up, UINT down = 0, UINT focus = 0, UINT disabled = 0);
    // Subclasses the dialog's button `id` and loads the bitmaps named after its text with
    // "U", "D", "F" and "X" appended (up, down, focus, disabled), then sizes it to them. FALSE
    // when there is no such button or no up bitmap; the others may be missing.
    BOOL AutoLoad(UINT id, CWnd* parent);
    // Makes the button the size of its up bitmap.
    void SizeToContent();
    void DrawItem(LPDRAWITEMSTRUCT item) override;

    HBITMAP m_bitmap = 0;
    HBITMAP m_bitmapSel = 0;
    HBITMAP m_bitmapFocus = 0;
    HBITMAP m_bitmapDisabled = 0;

private:
    void Free();
};

class CEdit : public CWnd {
public:
    void LimitText(int max = 0);
    void SetLimitText(UINT max) { LimitText(static_cast<int>(max)); }
    UINT GetLimitText() const;
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void GetSel(int& start, int& end) const;
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
    BOOL SetReadOnly(BOOL readOnly = TRUE);
    void SetPasswordChar(TCHAR ch);
};

class CComboBox : public CWnd {
public:
    // Indexes are the control's; CB_ERR (-1) for none or a failure.
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBTextLen(int index) const;
    void GetLBText(int index, CString& text) const;
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    BOOL SetEditSel(int start, int end);
    BOOL LimitText(int max);
};

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    BOOL SetColumnWidth(int column, int width);
    int InsertItem(int item, LPCTSTR text);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemState(int item, UINT state, UINT mask);
    int GetNextItem(int item, int flags) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    BOOL SortItems(PFNLVCOMPARE compare, DWORD_PTR data);
};

class CProgressCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    int SetPos(int pos);
    int GetPos() const;
    int OffsetPos(int delta);
    int SetStep(int step);
    int StepIt();
};

class CSpinButtonCtrl : public CWnd {
public:
    void SetRange(short lower, short upper);
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
};

// Tool tips for the controls of a window: the tip texts are kept by the host's tool tip
// control (which has no pointer motion to show them by, so RelayEvent is taken and Activate
// kept without anything showing).
class CToolTipCtrl : public CWnd {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    // A tool for a whole control (rect null, toolId 0: the control is the tool) or for a
    // rectangle of a window with its id. LPSTR_TEXTCALLBACK asks the window for the text.
    BOOL AddTool(CWnd* wnd, LPCTSTR text = LPSTR_TEXTCALLBACK, LPCRECT rect = nullptr,
                 UINT_PTR toolId = 0);
    // The text is string textId of the current resource module.
    BOOL AddTool(CWnd* wnd, UINT textId, LPCRECT rect = nullptr, UINT_PTR toolId = 0);
    void DelTool(CWnd* wnd, UINT_PTR toolId = 0);
    void UpdateTipText(LPCTSTR text, CWnd* wnd, UINT_PTR toolId = 0);
    void GetText(CString& text, CWnd* wnd, UINT_PTR toolId = 0) const;
    int GetToolCount() const;
    void Activate(BOOL activate);
    void RelayEvent(LPMSG msg);
};

AFX_END_NAMESPACE
