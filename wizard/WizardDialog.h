// CWizardDialog: the wizard's one dialog (template 102), whose pages show and hide its
// controls. Pages: 1 welcome, 2 preparation, 3 serial number, 4 new number, 5 number error,
// 6 confirm number, 7 confirm error, 8 done, 9 status. A tap on the dialog itself opens the
// status page, whose Back returns to the page the tap left.
#pragma once

#include "ModemAccess.h"
#include "afx/afxwin.h"

class CWizardDialog : public CDialog {
public:
    CWizardDialog();

    int GetPage() const { return m_page; }

    // The digits of a text, in order; every other character dropped.
    static CString DigitsOf(const CString& text);
    // A number of exactly 10 characters as "(123) 555-1212"; any other text as it is.
    static CString FormatNumber(const CString& number);

    // A number has this many digits.
    static constexpr int kNumberDigits = 10;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnBack();
    void OnNext();
    void OnLButtonUp(UINT flags, CPoint point);

    DECLARE_MESSAGE_MAP()

private:
    // Why page 7 is shown: its text.
    enum class ConfirmError { Mismatch, NotTaken, ResetFailed };

    void GoToPage(int page);
    void RefreshPage();
    void LayOutPage();
    void RefreshStatus();
    CString LoadText(UINT id, int maxChars) const;

    int m_page = 1;
    int m_savedPage = 0;
    CString m_newNumber;
    HINSTANCE m_stringModule = 0;
    CModemAccess m_modem;
    CStatic m_welcomeText, m_welcomeNeeds, m_prepareText, m_prepareNext, m_esnPrompt, m_esn;
    CStatic m_numberPrompt, m_currentNumberLabel, m_currentNumber;
    CStatic m_numberError, m_numberErrorBack, m_confirmPrompt, m_confirmErrorText, m_doneText;
    CStatic m_status, m_statusInfo;
    CEdit m_newNumberEdit, m_confirmNumberEdit;
    CButton m_back, m_next, m_cancel, m_finish;
    ConfirmError m_confirmError = ConfirmError::Mismatch;
    CString m_mismatchText;
};
