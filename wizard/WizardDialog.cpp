/*
 * Drives a nine-page wizard from one dialog: a table gives each page its controls, buttons and
 * focus, and the button handlers choose the next page number. Once the dialog is up, page changes
 * go through GoToPage, which stores the number, refreshes the page's texts and then shows its
 * controls. The digits typed on page 4 wait in m_newNumber and reach the modem only after page 6
 * repeats them. m_savedPage is where Back on the status page returns.
 */
#include "WizardDialog.h"

#include <initializer_list>

#include "LockCodeDialog.h"
#include "WizardRes.h"

namespace {

constexpr int kStatusPage = 9;
constexpr int kDonePage = 8;
// Pages whose Cancel asks first.
constexpr int kLastAskingPage = 7;

// Bits, so that a row can combine them: kBack | kCancel | kNext is 1 + 4 + 2 = 7.
enum Buttons : unsigned { kBack = 1, kNext = 2, kCancel = 4, kFinish = 8 };

struct Page {
    std::initializer_list<int> controls;
    unsigned buttons;  // the status page's depend on the modem
    int focus;         // 0: none
};

// Indexed by page number less one, so the order of the rows matters: the status page, 9, is
// kPages[8].
const Page kPages[] = {
    {{IDC_WELCOME_TEXT, IDC_WELCOME_NEEDS}, kCancel | kNext, 0},
    {{IDC_PREPARE_TEXT, IDC_PREPARE_NEXT}, kBack | kCancel | kNext, 0},
    {{IDC_ESN_PROMPT, IDC_ESN}, kBack | kCancel | kNext, 0},
    {{IDC_NUMBER_PROMPT, IDC_NEW_NUMBER, IDC_CURRENT_NUMBER_LABEL, IDC_CURRENT_NUMBER},
     kBack | kCancel | kNext,
     IDC_NEW_NUMBER},
    {{IDC_NUMBER_ERROR, IDC_NUMBER_ERROR_BACK}, kBack | kCancel, 0},
    {{IDC_CONFIRM_PROMPT, IDC_CONFIRM_NUMBER}, kBack | kCancel | kNext, IDC_CONFIRM_NUMBER},
    {{IDC_CONFIRM_ERROR}, kBack | kCancel, 0},
    {{IDC_DONE_TEXT}, kFinish, 0},
    {{IDC_STATUS, IDC_STATUS_INFO}, 0, 0},
};

// The controls of all pages together. LayOutPage hides these before it shows one page's, so a
// control listed in kPages but not here would stay visible on later pages.
const int kPageControls[] = {
    IDC_WELCOME_TEXT,   IDC_WELCOME_NEEDS,  IDC_PREPARE_TEXT,
    IDC_PREPARE_NEXT,   IDC_ESN_PROMPT,     IDC_ESN,
    IDC_NUMBER_PROMPT,  IDC_NEW_NUMBER,     IDC_CURRENT_NUMBER_LABEL,
    IDC_CURRENT_NUMBER, IDC_NUMBER_ERROR,   IDC_NUMBER_ERROR_BACK,
    IDC_CONFIRM_PROMPT, IDC_CONFIRM_NUMBER, IDC_CONFIRM_ERROR,
    IDC_DONE_TEXT,      IDC_STATUS,         IDC_STATUS_INFO,
};

struct ButtonId {
    unsigned bit;
    int id;
};
const ButtonId kButtons[] = {
    {kBack, IDC_BACK}, {kNext, IDC_NEXT}, {kCancel, IDC_CANCEL}, {kFinish, IDC_FINISH}};

}  // namespace

CWizardDialog::CWizardDialog() : CDialog(IDD_WIZARD) {}

// clang-format off
BEGIN_MESSAGE_MAP(CWizardDialog, CDialog)
ON_COMMAND(IDC_BACK, OnBack)
ON_COMMAND(IDC_NEXT, OnNext)
ON_COMMAND(IDC_CANCEL, OnCancel)
ON_COMMAND(IDC_FINISH, OnCancel)
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()
// clang-format on

void CWizardDialog::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    struct Binding {
        int id;
        CWnd& control;
    };
    const Binding bindings[] = {
        {IDC_WELCOME_TEXT, m_welcomeText},
        {IDC_WELCOME_NEEDS, m_welcomeNeeds},
        {IDC_PREPARE_TEXT, m_prepareText},
        {IDC_PREPARE_NEXT, m_prepareNext},
        {IDC_ESN_PROMPT, m_esnPrompt},
        {IDC_ESN, m_esn},
        {IDC_NUMBER_PROMPT, m_numberPrompt},
        {IDC_NEW_NUMBER, m_newNumberEdit},
        {IDC_CURRENT_NUMBER_LABEL, m_currentNumberLabel},
        {IDC_CURRENT_NUMBER, m_currentNumber},
        {IDC_NUMBER_ERROR, m_numberError},
        {IDC_NUMBER_ERROR_BACK, m_numberErrorBack},
        {IDC_CONFIRM_PROMPT, m_confirmPrompt},
        {IDC_CONFIRM_NUMBER, m_confirmNumberEdit},
        {IDC_CONFIRM_ERROR, m_confirmErrorText},
        {IDC_DONE_TEXT, m_doneText},
        {IDC_STATUS, m_status},
        {IDC_STATUS_INFO, m_statusInfo},
        {IDC_BACK, m_back},
        {IDC_NEXT, m_next},
        {IDC_CANCEL, m_cancel},
        {IDC_FINISH, m_finish},
    };
    for (const Binding& binding : bindings) DDX_Control(dx, binding.id, binding.control);
}

BOOL CWizardDialog::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the control members used below.
    CDialog::OnInitDialog();
    SetWindowPos(&wndTop, 50, 1, 0, 0, SWP_NOSIZE);
    m_stringModule = AfxGetResourceHandle();
    // The template's own text is the mismatch message. It is kept because RefreshPage overwrites
    // the control with the other two error texts.
    m_confirmErrorText.GetWindowText(m_mismatchText);
    if (m_modem.Open()) {
        if (m_modem.IsLocked()) {
            CLockCodeDialog lock(this);
            lock.m_modem = &m_modem;
            if (lock.DoModal() != IDOK) {
                // Page 8 lies past kLastAskingPage, so OnCancel closes without asking.
                m_page = kDonePage;
                OnCancel();
            }
        }
        CString serialNumber;
        m_modem.GetSerialNumber(serialNumber);
        SetDlgItemText(IDC_ESN, serialNumber);
    } else {
        // Back from the status page then leads to page 1; the initial 0 has no row in kPages.
        m_savedPage = 1;
        m_page = kStatusPage;
        RefreshStatus();
    }
    LayOutPage();
    return TRUE;
}

void CWizardDialog::GoToPage(int page) {
    m_page = page;
    RefreshPage();
    LayOutPage();
}

void CWizardDialog::RefreshPage() {
    switch (m_page) {
        case 3: {
            CString serialNumber;
            m_modem.GetSerialNumber(serialNumber);
            SetDlgItemText(IDC_ESN, serialNumber);
            break;
        }
        case 4: {
            CString number;
            // Without a number from the modem the control keeps the text it had.
            if (m_modem.GetPhoneNumber(number) && !number.IsEmpty())
                SetDlgItemText(IDC_CURRENT_NUMBER, FormatNumber(number));
            break;
        }
        case 7:
            if (m_confirmError == ConfirmError::Mismatch)
                m_confirmErrorText.SetWindowText(m_mismatchText);
            else
                m_confirmErrorText.SetWindowText(LoadText(m_confirmError == ConfirmError::NotTaken
                                                              ? IDS_NUMBER_NOT_TAKEN
                                                              : IDS_RESET_FAILED,
                                                          255));
            break;
        case kStatusPage:
            RefreshStatus();
            break;
        default:
            break;
    }
}

void CWizardDialog::LayOutPage() {
    if (m_page < 1 || m_page > kStatusPage) return;
    const Page& page = kPages[m_page - 1];
    for (int id : kPageControls) GetDlgItem(id)->ShowWindow(SW_HIDE);
    for (int id : page.controls) GetDlgItem(id)->ShowWindow(SW_SHOW);
    unsigned buttons = page.buttons;
    // The status row's own buttons are 0: a ready modem gets Back alone, any other state Cancel
    // alone.
    if (m_page == kStatusPage)
        buttons = m_modem.GetState() == CModemAccess::kReady ? kBack : kCancel;
    for (const ButtonId& button : kButtons)
        GetDlgItem(button.id)->ShowWindow((buttons & button.bit) ? SW_SHOW : SW_HIDE);
    if (page.focus != 0) GotoDlgCtrl(GetDlgItem(page.focus));
}

void CWizardDialog::RefreshStatus() {
    if (m_modem.GetState() != CModemAccess::kReady) {
        SetDlgItemText(IDC_STATUS, LoadText(IDS_MODEM_ERROR, 255));
        SetDlgItemText(IDC_STATUS_INFO, LoadText(IDS_MODEM_ADVICE, 255));
        return;
    }
    SetDlgItemText(IDC_STATUS, LoadText(IDS_MODEM_ACTIVE, 255));
    // A failed read of the serial number or a version drops its line, while a failed read of the
    // phone number leaves a line saying so.
    CString info, text;
    if (m_modem.GetSerialNumber(text)) info += _T("ESN: ") + text + _T("\r\n");
    if (m_modem.GetPhoneNumber(text))
        info += _T("Phone #: ") + FormatNumber(text) + _T("\r\n");
    else
        info += _T("Unable to retrieve phone number.\r\n");
    if (m_modem.GetFirmwareVersion(text)) info += _T("Firmware Version: ") + text + _T("\r\n");
    if (m_modem.GetHardwareVersion(text)) info += _T("Hardware Version: ") + text + _T("\r\n");
    SetDlgItemText(IDC_STATUS_INFO, info);
}

CString CWizardDialog::LoadText(UINT id, int maxChars) const {
    CString text;
    TCHAR buffer[256] = {};
    if (maxChars > 255) maxChars = 255;
    // LoadString's size includes the terminating null, hence the + 1: 127 asks for 128, and the
    // cap of 255 just fills the 256-element buffer. A string that is not found gives an empty
    // text.
    if (LoadString(m_stringModule, id, buffer, maxChars + 1) > 0) text = buffer;
    return text;
}

void CWizardDialog::OnNext() {
    switch (m_page) {
        case 1:
        case 2:
        case 3:
            GoToPage(m_page + 1);
            break;
        case 4: {
            CString typed;
            m_newNumberEdit.GetWindowText(typed);
            m_newNumber = DigitsOf(typed);
            // Only the count of digits matters: "(123) 555-1212" gives 10 and goes on to page 6,
            // while a leading 1 makes 11 and leads to page 5.
            GoToPage(m_newNumber.GetLength() == kNumberDigits ? 6 : 5);
            break;
        }
        case 6: {
            CString typed;
            m_confirmNumberEdit.GetWindowText(typed);
            const CString digits = DigitsOf(typed);
            // The tests stop at the first failure, so the modem is written only when both entries
            // match and reset only when it took the number. The reason is stored before GoToPage
            // because RefreshPage picks page 7's text from it.
            if (digits.GetLength() != kNumberDigits || digits != m_newNumber) {
                m_confirmError = ConfirmError::Mismatch;
                GoToPage(7);
            } else if (!m_modem.SetPhoneNumber(m_newNumber)) {
                m_confirmError = ConfirmError::NotTaken;
                GoToPage(7);
            } else if (!m_modem.Reset()) {
                m_confirmError = ConfirmError::ResetFailed;
                GoToPage(7);
            } else {
                GoToPage(kDonePage);
            }
            break;
        }
        default:
            break;
    }
}

void CWizardDialog::OnBack() {
    switch (m_page) {
        case kStatusPage:
            GoToPage(m_savedPage);
            break;
        // Page 5 is the number error, so Back from 6 skips it and returns to the entry on page 4.
        case 6:
            GoToPage(4);
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
            GoToPage(m_page - 1);
            break;
        default:
            break;
    }
}

void CWizardDialog::OnLButtonUp(UINT, CPoint) {
    // Saving page 9 here would make Back lead to the status page itself.
    if (m_page == kStatusPage) return;
    m_savedPage = m_page;
    GoToPage(kStatusPage);
}

void CWizardDialog::OnCancel() {
    // Pages 8 and 9 close at once. Finish is routed here as well and is shown only on page 8, so
    // it does not ask and also ends the dialog with IDCANCEL.
    if (m_page >= 1 && m_page <= kLastAskingPage) {
        const CString question = LoadText(IDS_CANCEL_QUESTION, 127);
        const CString caption = LoadText(IDS_CANCEL_CAPTION, 127);
        if (MessageBox(question, caption, MB_YESNO | MB_ICONQUESTION) != IDYES) return;
    }
    m_modem.Close();
    EndDialog(IDCANCEL);
}

CString CWizardDialog::DigitsOf(const CString& text) {
    CString digits;
    for (int i = 0; i < text.GetLength(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    }
    return digits;
}

CString CWizardDialog::FormatNumber(const CString& number) {
    if (number.GetLength() != kNumberDigits) return number;
    // For 1235551212 the parts are 123, 555 and 1212.
    return _T("(") + number.Left(3) + _T(") ") + number.Mid(3, 3) + _T("-") + number.Mid(6);
}
