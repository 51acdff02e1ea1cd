// Dialog data exchange: DoDataExchange moves values between a window's members and its
// controls, in both directions, through the DDX_ functions, and validates them with DDV_.
//
// Taking the values (UpdateData(TRUE)) stops at the first field that does not parse or is out
// of range: the framework's prompt is shown in a message box owned by the dialog, the focus
// goes to the field (an edit's text selected), and UpdateData answers FALSE, so the dialog or
// page stays open. The prompts are the framework's own:
//     "Please enter an integer."
//     "Please enter a positive integer."
//     "Please enter an integer between <min> and <max>."
#pragma once

#include "afx/afxwin.h"

AFX_BEGIN_NAMESPACE

class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate);

    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;

    // The control of the field being exchanged, remembered for the focus after a failure.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Gives the focus to the last prepared control and abandons the exchange (UpdateData then
    // answers FALSE). Call it after the prompt.
    [[noreturn]] void Fail();

private:
    HWND m_lastControl = 0;
    bool m_lastIsEdit = false;
};

// Binds the control object to the dialog's control (subclassing it) the first time.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
// Decimal with an optional sign and blanks around it; no other characters.
void DDX_Text(CDataExchange* dx, int id, int& value);
// Decimal without a sign.
void DDX_Text(CDataExchange* dx, int id, UINT& value);
// The check state: 0 clear, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange* dx, int id, int& value);
// A combo box's selected index, -1 for none.
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue);

AFX_END_NAMESPACE
