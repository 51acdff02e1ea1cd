// Property sheets over the host's: CPropertySheet is the sheet's window, CPropertyPage a page
// (a dialog of its template).
//
// The sheet's window is subclassed as soon as the host has made it, before any page, so that
// every message to it reaches the sheet's message map first: commands the map does not take go
// on to the host's sheet, which gives the ones it has no button for to the shown page. A page's
// window is subclassed at its WM_INITDIALOG, like a dialog's; the sheet's notifications reach
// its virtual functions:
//
// | notification   | page's function                                                      |
// |----------------|----------------------------------------------------------------------|
// | PSN_SETACTIVE  | OnSetActive: the controls from the members, from the second time on |
// | PSN_KILLACTIVE | OnKillActive: UpdateData(TRUE); FALSE keeps the page                 |
// | PSN_APPLY      | OnApply: OnOK, TRUE; FALSE keeps the sheet open, on this page        |
// | PSN_RESET      | OnReset: OnCancel                                                     |
// | PSN_HELP       | OnHelp: the command ID_HELP, routed on to the application            |
//
// OnOK and OnCancel of a page end nothing: the sheet ends.
#pragma once

#include <vector>

#include "afx/afxcmn.h"
#include "afx/afxwin.h"

AFX_BEGIN_NAMESPACE

#ifdef UNICODE
typedef PROPSHEETPAGEW PROPSHEETPAGE;
typedef PROPSHEETHEADERW PROPSHEETHEADER;
#else
typedef PROPSHEETPAGEA PROPSHEETPAGE;
typedef PROPSHEETHEADERA PROPSHEETHEADER;
#endif

class CPropertySheet;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)

public:
    CPropertyPage();
    // The tab shows string captionId when it is not 0, else the template's caption.
    explicit CPropertyPage(UINT templateId, UINT captionId = 0);
    ~CPropertyPage() override;

    // The page's record; the sheet fills in the module, the procedure and the object when it
    // runs. A program may set flags and the title before.
    PROPSHEETPAGE m_psp;

    // Apply becomes available (changed) or not, as far as this page goes.
    void SetModified(BOOL changed = TRUE);
    void CancelToClose();
    // PSM_QUERYSIBLINGS through the sheet.
    LRESULT QuerySiblings(WPARAM wParam, LPARAM lParam);

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual void OnHelp();
    void OnOK() override;
    void OnCancel() override;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    friend class CPropertySheet;
    CString caption_;
    bool firstSetActive_ = true;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)

public:
    CPropertySheet();
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    // Flags (PSH_NOAPPLYNOW, PSH_HASHELP, ...) and the start page; the caption, the pages and
    // the callback are filled in when the sheet runs.
    PROPSHEETHEADER m_psh;

    // Pages are added or removed before the sheet runs; the sheet does not own them.
    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const;
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(const CPropertyPage* page) const;
    // The page shown (the start page before the sheet runs).
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    // While the sheet runs; null before.
    CTabCtrl* GetTabControl() const;
    void SetTitle(LPCTSTR text, UINT style = 0);
    void PressButton(int button);

    // Runs the sheet modally: IDOK or IDCANCEL, -1 when it could not be made.
    virtual INT_PTR DoModal();
    // Once the sheet's window and buttons are made, before the first page.
    virtual BOOL OnInitDialog();

protected:
    CWnd* m_pParentWnd = nullptr;

private:
    friend int CALLBACK AfxPropertySheetCallback(HWND, UINT, LPARAM);
    std::vector<CPropertyPage*> pages_;
    CString caption_;
    CTabCtrl tab_;
};

AFX_END_NAMESPACE
