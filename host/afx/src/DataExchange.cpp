// Dialog data exchange and validation, and the framework's prompts when a field fails.
#include <climits>

#include "afx/afxdd.h"
#include "afxos.h"

// Copies values between a dialog's controls and variables, in the direction that
// m_bSaveAndValidate gives. The functions that exchange values first record their control through
// PrepareCtrl or PrepareEditCtrl, and Fail uses that record to put the focus back. A range check
// therefore has to come straight after the exchange of its own field. Fail ends by throwing, so
// the first bad field stops the exchange, while fields before it keep their new values.
AFX_BEGIN_NAMESPACE

namespace afxos {

namespace {

bool Blank(TCHAR c) {
    return c == ' ' || c == '\t';
}

// Digits between blanks into a magnitude; false on anything else or past `limit`.
bool Digits(LPCTSTR p, unsigned long long limit, unsigned long long& magnitude) {
    // At least one digit is required, so an empty field or a lone sign fails.
    if (*p < '0' || *p > '9') return false;
    magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
        // Testing after each digit keeps long input from overflowing: the magnitude never gets
        // past ten times the limit plus nine.
        if (magnitude > limit) return false;
    }
    while (Blank(*p)) ++p;
    // Only blanks may follow, so "12 " passes but "12 3" and "12a" fail.
    return *p == 0;
}

}  // namespace

bool ParseInt(LPCTSTR text, int& value) {
    if (text == nullptr) return false;
    while (Blank(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    unsigned long long magnitude = 0;
    // The negative side reaches one further: -2147483648 is accepted, 2147483648 is not.
    unsigned long long limit = negative ? 0x80000000ull : static_cast<unsigned long long>(INT_MAX);
    if (!Digits(text, limit, magnitude)) return false;
    // Negated in 64 bits, because 2147483648 does not fit an int before the sign is applied.
    value = negative ? static_cast<int>(-static_cast<long long>(magnitude))
                     : static_cast<int>(magnitude);
    return true;
}

bool ParseUInt(LPCTSTR text, UINT& value) {
    if (text == nullptr) return false;
    while (Blank(*text)) ++text;
    unsigned long long magnitude = 0;
    // No sign is skipped here, so both "-1" and "+5" fail.
    if (!Digits(text, UINT_MAX, magnitude)) return false;
    value = static_cast<UINT>(magnitude);
    return true;
}

}  // namespace afxos

namespace {

// The framework's prompt, owned by the dialog (or the page's sheet) whose field failed.
void Prompt(CDataExchange* dx, LPCTSTR text) {
    HWND owner = afxos::TopLevel(dx->m_pDlgWnd->m_hWnd);
    afxos::Box(owner, text, afxos::AppCaption().c_str(), MB_ICONEXCLAMATION | MB_OK);
}

CString TextOf(HWND control) {
    CString text;
    CWnd::FromHandle(control)->GetWindowText(text);
    return text;
}

}  // namespace

CDataExchange::CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate)
    : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}

HWND CDataExchange::PrepareCtrl(int id) {
    // Stored even when it is 0, so that Fail can't move the focus to the control of an earlier
    // field.
    m_lastControl = ::GetDlgItem(m_pDlgWnd->m_hWnd, id);
    m_lastIsEdit = false;
    if (m_lastControl == 0)
        fprintf(stderr, "afx: data exchange: the window has no control %d\n", id);
    return m_lastControl;
}

HWND CDataExchange::PrepareEditCtrl(int id) {
    HWND control = PrepareCtrl(id);
    // Has to follow PrepareCtrl, which clears the flag.
    m_lastIsEdit = true;
    return control;
}

void CDataExchange::Fail() {
    if (m_bSaveAndValidate && m_lastControl != 0) {
        ::SetFocus(m_lastControl);
        // Selects the whole text, so that typing replaces the bad entry.
        if (m_lastIsEdit) SendMessageW(m_lastControl, EM_SETSEL, 0, -1);
    }
    throw afxos::DataExchangeFailure{};
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // The exchange runs more than once in a dialog's life, at the start and again on OK; a control
    // bound earlier is left alone.
    if (control.m_hWnd != 0) return;
    HWND hwnd = dx->PrepareCtrl(id);
    if (hwnd != 0 && !control.SubclassWindow(hwnd))
        fprintf(stderr, "afx: data exchange: control %d is bound to another object\n", id);
}

void DDX_Text(CDataExchange* dx, int id, CString& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = TextOf(control);
    } else {
        afxos::SetText(control, value);
    }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        int parsed = 0;
        if (!afxos::ParseInt(TextOf(control), parsed)) {
            Prompt(dx, _T("Please enter an integer."));
            dx->Fail();
        }
        // Reached only after a good parse, since Fail throws; bad input leaves the variable as it
        // was.
        value = parsed;
    } else {
        CString text;
        text.Format(_T("%d"), value);
        afxos::SetText(control, text);
    }
}

void DDX_Text(CDataExchange* dx, int id, UINT& value) {
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        UINT parsed = 0;
        if (!afxos::ParseUInt(TextOf(control), parsed)) {
            Prompt(dx, _T("Please enter a positive integer."));
            dx->Fail();
        }
        value = parsed;
    } else {
        CString text;
        text.Format(_T("%u"), value);
        afxos::SetText(control, text);
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        value = static_cast<int>(SendMessageW(control, BM_GETCHECK, 0, 0));
    } else {
        SendMessageW(control, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    }
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) {
    HWND control = dx->PrepareCtrl(id);
    if (dx->m_bSaveAndValidate) {
        // No selection is -1, and sending -1 back clears the selection.
        index = static_cast<int>(SendMessageW(control, CB_GETCURSEL, 0, 0));
    } else {
        SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int minValue, int maxValue) {
    // Both bounds are allowed. The exchange has already stored the value: with a range of 1 to 10,
    // an entry of 11 is in the variable when the prompt appears.
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue)) return;
    CString text;
    text.Format(_T("Please enter an integer between %d and %d."), minValue, maxValue);
    Prompt(dx, text);
    dx->Fail();
}

AFX_END_NAMESPACE
